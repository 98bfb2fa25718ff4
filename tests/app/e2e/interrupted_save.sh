# A file whose save in place was cut short: the file holds the start of a new text over the old one,
# and its previous version is in the hidden copy beside it. Opening it asks first. Return restores the
# previous version, which the window then shows (a save writes its settings); "Keep File as It Is"
# (Alt+K) opens the file as it is, after Escape, which answers nothing. Either answer removes the copy.
source "$(dirname "$0")/lib.sh" "$@"
file="$work/machine.vmx"
copy="$work/.machine.vmx.trellwick-saving"

# The new text got as far as the middle of its second setting: the seam is a line of bogus value.
make_cut_short() {
  cp "$fixtures/machine.vmx" "$copy"
  printf '%s' "$header" >"$file"
  printf 'bios.bootDelay = "5000"\ndisplayName = "Test mach' >>"$file"
  tail -c +76 "$fixtures/machine.vmx" >>"$file"
  cp "$file" "$work/cut-short.vmx"
}

# Checks that the copy is gone.
expect_no_copy() {
  [[ ! -e "$copy" ]] || fail "the copy $(basename "$copy") is still there"
}

start_display

make_cut_short
start_editor "$file"
question=$(wait_for_first_question 'machine\.vmx')
press "$question" Return
wait_for_unmapped "$question"
window=$(wait_for_window '^machine\.vmx')
expect_same_bytes "$file" "$fixtures/machine.vmx"
expect_no_copy
mkdir -p "$work/expected"
{
  printf '%s' "$header"
  printf 'bios.bootDelay = "2000"\ndisplayName = "Test machine"\nFloppy0.present = "FALSE"\nmemsize = "2048"\n'
} >"$work/expected/restored.vmx"
press "$window" ctrl+s
expect_same_bytes "$file" "$work/expected/restored.vmx"
press "$window" ctrl+q
expect_exit 0

make_cut_short
start_editor "$file"
question=$(wait_for_first_question 'machine\.vmx')
press "$question" Escape
sleep 0.5
xdotool search --onlyvisible --pid "$(editor_pid_now)" 2>/dev/null | grep -qx "$question" ||
  fail "Escape answered the question"
press "$question" alt+k
wait_for_unmapped "$question"
window=$(wait_for_window '^machine\.vmx')
expect_same_bytes "$file" "$work/cut-short.vmx"
expect_no_copy
press "$window" ctrl+q
expect_exit 0
expect_same_bytes "$file" "$work/cut-short.vmx"
echo "PASS"
