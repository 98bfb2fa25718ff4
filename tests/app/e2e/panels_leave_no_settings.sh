# The open and save panels, opened and cancelled, leave no file in the user's home or configuration
# folder (Qt's file dialog would keep its history and last folder in QtProject.conf there).
source "$(dirname "$0")/lib.sh" "$@"
start_display
export HOME="$work/home"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
start_editor_on_copy machine.vmx machine.vmx
window=$(wait_for_window '^machine\.vmx')
for keys in ctrl+o ctrl+shift+s; do
  press "$window" "$keys"
  panel=$(wait_for_dialog '^(Open|Save As)' "$window")
  press "$panel" Escape
  wait_for_unmapped "$panel"
done
press "$window" ctrl+q
expect_exit 0
left=$(find "$HOME" "$XDG_CONFIG_HOME" -mindepth 1)
[[ -z "$left" ]] || fail "the panels left files behind: $left"
echo "PASS"
