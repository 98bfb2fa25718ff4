# A file with a second hard link, mode 2640 and a user.* extended attribute: Ctrl+S writes it in place,
# so both names hold the new bytes and the same inode, and mode and attribute stay; a second edit saves
# without asking, as nothing but the editor changed the file. Then another program rewrites it with the
# same size and puts its modification time back; Ctrl+S asks before overwriting, and Escape (Cancel)
# leaves the other program's bytes.
source "$(dirname "$0")/lib.sh" "$@"
file="$work/machine.vmx"
other="$work/other-name.vmx"

cp "$fixtures/machine.vmx" "$file"
chmod 2640 "$file"
ln "$file" "$other"
attribute=yes
set_attribute='import os, sys; os.setxattr(sys.argv[1], "user.trellwick.test", b"kept")'
if ! python3 -c "$set_attribute" "$file" 2>"$work/xattr.log"; then
  attribute=no
  echo "note: no user.* extended attributes in $work ($(cat "$work/xattr.log")); that check is skipped"
fi
inode=$(stat -c %i "$file")

start_display
start_editor "$file"
window=$(wait_for_window '^machine\.vmx')

# Checks that both names hold the bytes of file $1, with the first inode, mode 2640 and the attribute.
expect_kept() {
  expect_same_bytes "$file" "$1"
  expect_same_bytes "$other" "$1"
  [[ "$(stat -c %i "$file")" == "$inode" && "$(stat -c %i "$other")" == "$inode" ]] ||
    fail "the file was replaced: inodes $(stat -c %i "$file") and $(stat -c %i "$other"), not $inode"
  [[ "$(stat -c %a "$file")" == 2640 ]] || fail "the mode is $(stat -c %a "$file"), not 2640"
  if [[ "$attribute" == yes ]]; then
    local value
    value=$(python3 -c 'import os, sys; print(os.getxattr(sys.argv[1], "user.trellwick.test").decode())' \
      "$file" 2>&1) || fail "the attribute is gone: $value"
    [[ "$value" == kept ]] || fail "the attribute holds '$value', not 'kept'"
  fi
}

# Adds the entry key $1, value $2, and saves; the window is no longer marked as edited only once the
# save went through without a question.
add_and_save() {
  add_entry "$window" "$1" "$2"
  wait_for_name "$window" '^machine\.vmx\*'
  press "$window" ctrl+s
  wait_for_name "$window" '^machine\.vmx([^*]|$)'
}

add_and_save 'bios.bootDelay' '"5000"'
grep -qx 'bios.bootDelay = "5000"' "$file" || fail "the save did not write the new entry"
cp "$file" "$work/first-save.vmx"
expect_kept "$work/first-save.vmx"

# The first save's own changes of the file do not count as another program's.
add_and_save 'ethernet0.present' '"TRUE"'
expect_kept "$(saved_fixture machine-saved.vmx)"

# Another program changes one character and puts the modification time back.
python3 - "$file" <<'PYTHON'
import os, sys
path = sys.argv[1]
before = os.stat(path)
with open(path, "r+b") as f:
    text = f.read()
    f.seek(0)
    f.write(text.replace(b"2048", b"4096"))
os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
after = os.stat(path)
assert after.st_size == before.st_size and after.st_mtime_ns == before.st_mtime_ns
PYTHON
cp "$file" "$work/changed-by-another.vmx"

press "$window" ctrl+s
question=$(wait_for_dialog "$(alert_title 'machine\.vmx')" "$window")
press "$question" Escape
wait_for_unmapped "$question"
expect_running
expect_same_bytes "$file" "$work/changed-by-another.vmx"

press "$window" ctrl+q
expect_exit 0
expect_same_bytes "$file" "$work/changed-by-another.vmx"
echo "PASS"
