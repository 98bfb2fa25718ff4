# A file with an unrecognized line: Escape answers the question with "Cancel"; the read fails, no
# window opens, and with no window open the editor ends by itself, with status 1 since the one file
# it was given did not open.
source "$(dirname "$0")/lib.sh" "$@"
start_display
start_editor_on_copy unrecognized-line.vmx odd.vmx
question=$(wait_for_first_question 'odd\.vmx')
press "$question" Escape
expect_exit 1
expect_same_bytes "$work/odd.vmx" "$fixtures/unrecognized-line.vmx"
echo "PASS"
