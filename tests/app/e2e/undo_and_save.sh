# Two entries set with the keyboard; Ctrl+Z in the table takes the second back, Ctrl+S saves the
# first alone. Ctrl+Z past the save marks the window edited, Ctrl+Shift+Z back to it clears the
# mark; Ctrl+Z again and Ctrl+S save the file's own value. The file holds exactly what each save wrote.
source "$(dirname "$0")/lib.sh" "$@"
header='# Edited with Trellwick 0.2007.07.04\n\n'
printf "${header}"'bios.bootDelay = "5000"\ndisplayName = "Test machine"\nFloppy0.present = "FALSE"\nmemsize = "2048"\n' \
  >"$work/expected1.vmx"
printf "${header}"'bios.bootDelay = "2000"\ndisplayName = "Test machine"\nFloppy0.present = "FALSE"\nmemsize = "2048"\n' \
  >"$work/expected2.vmx"
start_display
start_editor_on_copy machine.vmx machine.vmx
window=$(wait_for_window '^machine\.vmx')

# Each entry typed into the fields and set with Return, which acts at once.
for entry in 'bios.bootDelay "5000"' 'ethernet0.present "TRUE"'; do
  press "$window" alt+k ctrl+a
  type_text "$window" "${entry%% *}"
  press "$window" alt+v ctrl+a
  type_text "$window" "${entry#* }"
  press "$window" Return
done
wait_for_name "$window" '^machine\.vmx\*'

# In the Value field Ctrl+Z would undo its typing; from the Key field Shift+Tab goes to the table.
press "$window" alt+k shift+Tab ctrl+z ctrl+s
wait_for_name "$window" '^machine\.vmx([^*]|$)'
expect_same_bytes "$work/machine.vmx" "$work/expected1.vmx"

press "$window" ctrl+z
wait_for_name "$window" '^machine\.vmx\*'
press "$window" ctrl+shift+z
wait_for_name "$window" '^machine\.vmx([^*]|$)'
expect_same_bytes "$work/machine.vmx" "$work/expected1.vmx"

press "$window" ctrl+z
wait_for_name "$window" '^machine\.vmx\*'
press "$window" ctrl+s
wait_for_name "$window" '^machine\.vmx([^*]|$)'
expect_same_bytes "$work/machine.vmx" "$work/expected2.vmx"
press "$window" ctrl+q
expect_exit 0
echo "PASS"
