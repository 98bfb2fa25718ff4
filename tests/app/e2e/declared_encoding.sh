# A file from a host that writes windows-1252 and says so in its `.encoding` setting: it opens with its
# characters right, Ctrl+S writes UTF-8 that declares UTF-8, and that file opens again the same.
source "$(dirname "$0")/lib.sh" "$@"
saved=$(saved_fixture windows-1252-saved.vmx)
start_display
start_editor_on_copy windows-1252.vmx cafe.vmx
window=$(wait_for_window '^cafe\.vmx')
press "$window" ctrl+s
wait_for_name "$window" '^cafe\.vmx([^*]|$)'
expect_same_bytes "$work/cafe.vmx" "$saved"
press "$window" ctrl+q
expect_exit 0

start_editor "$work/cafe.vmx"
window=$(wait_for_window '^cafe\.vmx')
press "$window" ctrl+s
wait_for_name "$window" '^cafe\.vmx([^*]|$)'
expect_same_bytes "$work/cafe.vmx" "$saved"
echo "PASS"
