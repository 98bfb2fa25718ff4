# A file with an unrecognized line: Escape answers the question with "Cancel"; the read fails, no
# window opens, and with no window open the editor ends by itself.
source "$(dirname "$0")/lib.sh" "$@"
start_display
cp "$fixtures/unrecognized-line.vmx" "$work/odd.vmx"
start_editor "$work/odd.vmx"
question=$(wait_for_editor_window)
wait_for_name "$question" '^Trellwick$'  # the question, before any document window
press "$question" Escape
expect_exit 0
expect_same_bytes "$work/odd.vmx" "$fixtures/unrecognized-line.vmx"
echo "PASS"
