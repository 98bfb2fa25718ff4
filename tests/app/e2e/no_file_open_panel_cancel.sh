# Started with no file, the editor shows the open panel and no document window; cancelling the panel
# ends it.
source "$(dirname "$0")/lib.sh" "$@"
start_display
cd "$work"
start_editor
panel=$(wait_for_editor_window)
wait_for_name "$panel" '^Open( |$)'
shown=$(xdotool search --onlyvisible --pid "$(editor_pid_now)" | wc -l)
[[ "$shown" == 1 ]] || fail "$shown windows are shown, not the open panel alone"
press "$panel" Escape
expect_exit 0
echo "PASS"
