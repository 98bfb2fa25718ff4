# Copy and Paste of entries through the desktop's clipboard, which xclip reads and sets as any other
# program does: rows copied in one window are the lines a save writes for them; pasted into another
# window they become its entries, replacing and adding; a text that another program put on the
# clipboard, with a comment in it, pastes as well.
source "$(dirname "$0")/lib.sh" "$@"
printf 'alpha = "1"\nbravo = "2"\ncharlie = "3"\n' >"$work/source.vmx"
printf 'bravo = "old"\nzulu = "26"\n' >"$work/target.vmx"
printf 'alpha = "1"\nbravo = "2"\n' >"$work/copied.txt"
header='# Edited with Trellwick 0.2007.07.04\n\n'
printf "$header"'alpha = "1"\nbravo = "2"\nzulu = "26"\n' >"$work/pasted.vmx"
printf "$header"'alpha = "1"\nbravo = "2"\nmemsize = "4096"\nzulu = "26"\n' >"$work/pasted-from-xclip.vmx"

# Waits until the clipboard holds the bytes of file $1.
wait_for_clipboard() {
  local deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)); do
    xclip -out -selection clipboard >"$work/clipboard" 2>/dev/null || true
    cmp -s "$work/clipboard" "$1" && return 0
    sleep 0.1
  done
  fail "the clipboard holds '$(cat "$work/clipboard")', not '$(cat "$1")'"
}

start_display
start_editor "$work/source.vmx" "$work/target.vmx"
source_window=$(wait_for_window '^source\.vmx')
target_window=$(wait_for_window '^target\.vmx')

# Tab takes the keyboard from the tabs to the filter field, a second Tab to the table; Home selects
# the first row and Shift+Down adds the second.
press "$source_window" alt+n Tab Tab Home shift+Down ctrl+c
wait_for_clipboard "$work/copied.txt"

press "$target_window" alt+n Tab Tab ctrl+v
wait_for_name "$target_window" '^target\.vmx\*'
press "$target_window" ctrl+s
wait_for_name "$target_window" '^target\.vmx([^*]|$)'
expect_same_bytes "$work/target.vmx" "$work/pasted.vmx"

# xclip keeps serving the text it was given until another program takes the clipboard; it ends with
# the display.
printf '# from a text editor\n\nmemsize = "4096"\n' | xclip -in -selection clipboard
press "$target_window" ctrl+v
wait_for_name "$target_window" '^target\.vmx\*'
press "$target_window" ctrl+s
wait_for_name "$target_window" '^target\.vmx([^*]|$)'
expect_same_bytes "$work/target.vmx" "$work/pasted-from-xclip.vmx"
expect_running
echo "PASS"
