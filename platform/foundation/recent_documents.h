#pragma once

// The desktop's list of recently used files, which the desktop's programs share (GTK's and KDE's read
// and write the same file): where it is, the files of one kind in it, and the changes this program
// makes to it. It is no setting of this program's own.
//
// Every change reads the list afresh just before it writes, so that what another program wrote
// meanwhile is kept, and writes a new file beside it that is renamed over it only when complete (with
// the old file's mode), never the old file in place. The desktop's own programs take no lock on the
// list, so there is none to share: instead the list is looked at once more just before the rename,
// and a list that changed under the write is read and changed again. A list that cannot be read, or
// is not a bookmark file, is left as it is.

#include <cstdint>
#include <string>
#include <vector>

namespace trellwick {

// The files the list shows of one kind: a bookmark of one of `mimeTypes`, or whose path ends in
// ".EXTENSION" of one of `extensions` (in any letter case).
struct RecentDocumentKind {
  std::vector<std::string> mimeTypes;
  std::vector<std::string> extensions;
};

// The list's path: recently-used.xbel in $XDG_DATA_HOME, else in ~/.local/share; empty where neither
// that variable nor $HOME names a folder.
std::string recentDocumentsListPath();

// The paths of the local files of `kind` in the list at `listPath`, the most recently used first (by
// the later of each bookmark's `modified` and `visited` stamps), each once, at most `limit`. A file
// that is no longer there is left out. No list is an empty one. False, with *reason, when the list is
// there but cannot be read or is not a bookmark file.
bool readRecentDocuments(const std::string& listPath, const RecentDocumentKind& kind, std::size_t limit,
                         std::vector<std::string>* paths, std::string* reason);

// Who registers a file: the program's name and the command that opens a file with it ("trellwick %u").
struct RecentApplication {
  std::string name;
  std::string exec;
};

// Registers the file at `path` (absolute) in the list as used now by `application`, with `mimeType`
// for a bookmark that is new; makes the list (and its folder) where there is none. False, with
// *reason, when the list could not be read or written; it is then as it was.
bool noteRecentDocument(const std::string& listPath, const std::string& path, const std::string& mimeType,
                        const RecentApplication& application, std::string* reason);

// Removes every bookmark of `kind` (what readRecentDocuments would show, gone files too) from the list;
// the other bookmarks stay as they are. False, with *reason, when the list could not be read or written.
bool clearRecentDocuments(const std::string& listPath, const RecentDocumentKind& kind, std::string* reason);

}  // namespace trellwick
