# A file whose name is Latin-1, not UTF-8 ("caf\xE9.vmx"), named on the command line: it opens, its
# title shows U+FFFD for the byte that does not decode, and Ctrl+S after each of two entries added
# writes exactly what a save writes to that same file, with no other file made beside it.
source "$(dirname "$0")/lib.sh" "$@"
start_display
name=$'caf\xE9.vmx'
shown=$'caf\xEF\xBF\xBD\\.vmx'  # U+FFFD in UTF-8, as the title's text holds it
start_editor_on_copy machine.vmx "$name"
window=$(wait_for_window '^caf')
wait_for_name "$window" "^$shown — Trellwick\$"

# Each entry is saved on its own: the marker tells when its Add has been clicked.
for entry in 'bios.bootDelay="5000"' 'ethernet0.present="TRUE"'; do
  add_entry "$window" "${entry%%=*}" "${entry#*=}"
  wait_for_name "$window" "^$shown\\*"
  press "$window" ctrl+s
  wait_for_name "$window" "^$shown([^*]|\$)"
done
expect_same_bytes "$work/$name" "$(saved_fixture machine-saved.vmx)"
press "$window" ctrl+q
expect_exit 0

listed=$(cd "$work" && ls -1 -- *.vmx)
[[ "$listed" == "$name" ]] || fail "the folder holds $(printf '%q' "$listed"), not only $(printf '%q' "$name")"
echo "PASS"
