# A file removed while it is open: Ctrl+S writes it again at its name, as a desktop editor does, and
# the window goes on without a question. Opening and saving put the file in the desktop's list of
# recently used files, registered by this program's name and command, beside another program's entry,
# which stays as it was.
source "$(dirname "$0")/lib.sh" "$@"
start_display
mkdir -p "$XDG_DATA_HOME"
others='<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/u/notes.txt" added="2026-01-02T10:00:00Z" modified="2026-01-02T10:00:00Z" visited="2026-01-02T10:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="Text Editor" exec="&apos;text-editor %u&apos;" modified="2026-01-02T10:00:00Z" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
'
printf '%s</xbel>\n' "$others" >"$XDG_DATA_HOME/recently-used.xbel"
start_editor_on_copy machine.vmx machine.vmx
window=$(wait_for_window '^machine\.vmx')

rm "$work/machine.vmx"
press "$window" ctrl+s
deadline=$((SECONDS + limit))
until [[ -f "$work/machine.vmx" ]]; do
  ((SECONDS < deadline)) || fail "the removed file was not written again in ${limit}s"
  sleep "$poll"
done
wait_for_name "$window" '^machine\.vmx([^*]|$)'
press "$window" ctrl+q
expect_exit 0
expect_same_bytes "$work/machine.vmx" "$(saved_fixture machine-resaved.vmx)"

list=$(cat "$XDG_DATA_HOME/recently-used.xbel")
[[ "$list" == "$others"* ]] || fail "the other program's entry changed: $list"
uri="file://$work/machine.vmx"
grep -qF "<bookmark href=\"$uri\"" <<<"$list" || fail "the file is not in the list: $list"
grep -qF '<bookmark:application name="Trellwick" exec="trellwick %u"' <<<"$list" ||
  fail "the file is not registered as Trellwick's: $list"
grep -qF 'count="2"' <<<"$list" || fail "the open and the save are not both counted: $list"
echo "PASS"
