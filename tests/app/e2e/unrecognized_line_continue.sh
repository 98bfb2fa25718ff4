# A file with an unrecognized line: Return answers the question with its default button, "Ignore and
# Continue"; the window opens, and quitting without a change leaves the file as it was.
source "$(dirname "$0")/lib.sh" "$@"
start_display
start_editor_on_copy unrecognized-line.vmx odd.vmx
question=$(wait_for_first_question 'odd\.vmx')
press "$question" Return
window=$(wait_for_window '^odd\.vmx')
wait_for_name "$window" '^odd\.vmx([^*]|$)'
press "$window" ctrl+q
expect_exit 0
expect_same_bytes "$work/odd.vmx" "$fixtures/unrecognized-line.vmx"
echo "PASS"
