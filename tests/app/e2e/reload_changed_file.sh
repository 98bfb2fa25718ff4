# Another program appends a setting to the open file: the window's bar offers to read it again, and
# with no unsaved changes Return takes Reload, its default. Ctrl+S then saves the file as reloaded,
# the appended value in place of the one before.
source "$(dirname "$0")/lib.sh" "$@"
printf 'displayName = "Lab machine"\nmemsize = "2048"\n' >"$work/lab.vmx"
mkdir -p "$work/expected"
printf '%sdisplayName = "Lab machine"\nmemsize = "8192"\n' "$header" >"$work/expected/reloaded.vmx"
start_display
start_editor "$work/lab.vmx"
window=$(wait_for_window '^lab\.vmx')

echo 'memsize = "8192"' >>"$work/lab.vmx"

# The bar comes once the file has been still for a moment. Until then Return does nothing, and the
# save asks whether to replace the file that another program changed: Escape answers Cancel, and the
# next round tries again. Once Return has reloaded the file, the save asks nothing.
deadline=$((SECONDS + limit))
until cmp -s "$work/lab.vmx" "$work/expected/reloaded.vmx"; do
  ((SECONDS < deadline)) || fail "the file was not reloaded and saved in ${limit}s"
  press "$window" Return ctrl+s
  asked=""
  until [[ -n "$asked" ]] || cmp -s "$work/lab.vmx" "$work/expected/reloaded.vmx"; do
    ((SECONDS < deadline)) || fail "the save neither asked nor wrote the reloaded file in ${limit}s"
    for id in $(xdotool search --onlyvisible --pid "$(editor_pid_now)" 2>/dev/null || true); do
      if [[ "$id" != "$window" && "$(xdotool getwindowname "$id" 2>/dev/null)" =~ $(alert_title 'lab\.vmx') ]]; then
        asked=$id
      fi
    done
    sleep "$poll"
  done
  if [[ -n "$asked" ]]; then
    press "$asked" Escape
    wait_for_unmapped "$asked"
  fi
done
wait_for_name "$window" '^lab\.vmx([^*]|$)'
expect_same_bytes "$work/lab.vmx" "$work/expected/reloaded.vmx"
press "$window" ctrl+q
expect_exit 0
echo "PASS"
