# A file with an unrecognized line: Escape answers the question with "Cancel"; the read fails, no
# window opens, and with no window open the editor ends by itself.
source "$(dirname "$0")/lib.sh" "$@"
start_display
start_editor_on_copy unrecognized-line.vmx odd.vmx
question=$(wait_for_first_question)
press "$question" Escape
expect_exit 0
expect_same_bytes "$work/odd.vmx" "$fixtures/unrecognized-line.vmx"
echo "PASS"
