# A file with one value of 50,000,000 characters: its window opens, the tabs switch and an edit saves
# with the keyboard, each well within the time a user waits (the waits give up after 20 s); the table
# shows the value's beginning, while the saved file holds it whole.
source "$(dirname "$0")/lib.sh" "$@"
python3 - "$work" "$header" <<'PYTHON'
import sys
work, header = sys.argv[1:]
value = '"' + 'v' * 50_000_000 + '"'
open(work + '/long.vmx', 'w').write('annotation = ' + value + '\nmemsize = "4096"\n')
open(work + '/expected.vmx', 'w').write(header + 'annotation = ' + value + '\nguestOS = "other"\nmemsize = "4096"\n')
PYTHON
start_display
start_editor "$work/long.vmx"
window=$(wait_for_window '^long\.vmx')

press "$window" alt+p
press "$window" alt+n
add_entry "$window" 'guestOS' '"other"'
wait_for_name "$window" '^long\.vmx\*'
press "$window" ctrl+s
wait_for_name "$window" '^long\.vmx([^*]|$)'
expect_running
expect_same_bytes "$work/long.vmx" "$work/expected.vmx"
echo "PASS"
