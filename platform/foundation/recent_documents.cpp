#include "platform/foundation/recent_documents.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/foundation/bookmark_file.h"
#include "platform/foundation/file_path.h"
#include "platform/foundation/file_size_signal.h"

namespace trellwick {
namespace {

// A list larger than this is not read: the desktop's programs keep theirs to a few hundred entries.
constexpr off_t kLargestList = off_t(16) << 20;

// The list as read: its bytes and the file they came from, to tell whether it changed since.
struct ReadList {
  bool exists = false;
  std::string bytes;
  struct stat info {};
};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string failure(const std::string& path, int error) { return path + ": " + std::strerror(error); }

bool readList(const std::string& path, ReadList* list, std::string* reason) {
  *list = ReadList{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    *reason = failure(path, errno);
    return false;
  }
  bool read = false;
  if (::fstat(fd, &list->info) != 0) {
    *reason = failure(path, errno);
  } else if (!S_ISREG(list->info.st_mode)) {
    *reason = path + " is not a regular file.";
  } else if (list->info.st_size > kLargestList) {
    *reason = path + " is too large to be the list of recently used files.";
  } else {
    list->bytes.resize(static_cast<std::size_t>(list->info.st_size));
    std::size_t got = 0;
    read = true;
    // The file may grow while it is read: what is read stops at its size when it was looked at, and
    // the look before the rename tells that it changed.
    while (got < list->bytes.size()) {
      const ssize_t n = ::read(fd, list->bytes.data() + got, list->bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *reason = failure(path, errno);
        read = false;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    list->bytes.resize(got);
    list->exists = read;
  }
  ::close(fd);
  return read;
}

// The folder of the list and those above it, made where missing (only the user may look in them, as the
// data folder's convention asks).
int makeFolders(const std::string& folder) {
  if (folder.empty() || folder == "/") return 0;
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  if (const int error = makeFolders(folderOfPath(folder)); error != 0) return error;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

bool writeBeside(const std::string& path, const std::string& bytes, mode_t mode, const struct stat* before,
                 bool* changedMeanwhile, std::string* reason) {
  *changedMeanwhile = false;
  FileSizeSignalIgnored fileSizeSignalIgnored;
  std::string temporary = folderOfPath(path) + "/." + lastPathComponent(path) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *reason = failure(temporary, errno);
    return false;
  }
  int error = 0;
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      error = errno;
    else
      done += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) {
    // Another program's write since the read would be lost by the rename: the change is made again.
    struct stat now {};
    const bool exists = ::stat(path.c_str(), &now) == 0;
    *changedMeanwhile = before ? !exists || !sameFile(now, *before) : exists;
    if (!*changedMeanwhile && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (!*changedMeanwhile && error == 0) return true;
  }
  ::unlink(temporary.c_str());
  if (error != 0) *reason = failure(path, error);
  return false;
}

// Reads the list, lets `change` change it (false: nothing to write) and writes it back. `create` makes a
// list where there is none.
bool changeList(const std::string& listPath, bool create, const std::function<bool(BookmarkFile&)>& change,
                std::string* reason) {
  if (listPath.empty()) {
    *reason = "There is no folder for the list of recently used files.";
    return false;
  }
  // A list that is a symbolic link (to a shared folder, say) stays one: the file it leads to is written.
  std::string path = listPath;
  if (char* resolved = ::realpath(listPath.c_str(), nullptr)) {
    path = resolved;
    std::free(resolved);
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    ReadList list;
    if (!readList(path, &list, reason)) return false;
    std::optional<BookmarkFile> file;
    // Another user's list (this program run as root in a user's session, with that user's home) stays
    // that user's: a new file renamed over it would be root's, and the user's programs could no
    // longer read it.
    const std::string folder = folderOfPath(path);
    struct stat folderInfo {};
    if ((list.exists && list.info.st_uid != ::geteuid()) ||
        (!list.exists && ::stat(folder.c_str(), &folderInfo) == 0 && folderInfo.st_uid != ::geteuid())) {
      *reason = path + " belongs to another user; it was left as it is.";
      return false;
    }
    if (list.exists) {
      file = BookmarkFile::parse(list.bytes);
      if (!file) {
        *reason = path + " is not a list of bookmarks that can be read; it was left as it is.";
        return false;
      }
    } else {
      if (!create) return true;
      if (const int error = makeFolders(folder); error != 0) {
        *reason = failure(folder, error);
        return false;
      }
      file = BookmarkFile::empty();
    }
    if (!change(*file)) return true;
    bool changedMeanwhile = false;
    const mode_t mode = list.exists ? list.info.st_mode & 07777 : 0600;
    if (writeBeside(path, file->text(), mode, list.exists ? &list.info : nullptr, &changedMeanwhile, reason))
      return true;
    if (!changedMeanwhile) return false;
  }
  *reason = path + " kept changing while it was written.";
  return false;
}

bool isOfKind(const Bookmark& bookmark, const std::string& path, const RecentDocumentKind& kind) {
  if (std::find(kind.mimeTypes.begin(), kind.mimeTypes.end(), bookmark.mimeType) != kind.mimeTypes.end() &&
      !bookmark.mimeType.empty())
    return true;
  const std::string extension = pathExtension(path);
  const auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  for (const std::string& wanted : kind.extensions)
    if (lower(extension) == lower(wanted)) return true;
  return false;
}

}  // namespace

std::string recentDocumentsListPath() {
  // The data folder's convention: a relative $XDG_DATA_HOME is to be ignored.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') return std::string(dataHome) + "/recently-used.xbel";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/recently-used.xbel";
  return {};
}

bool readRecentDocuments(const std::string& listPath, const RecentDocumentKind& kind, std::size_t limit,
                         std::vector<std::string>* paths, std::string* reason) {
  paths->clear();
  if (listPath.empty()) return true;
  ReadList list;
  if (!readList(listPath, &list, reason)) return false;
  if (!list.exists) return true;
  std::optional<BookmarkFile> file = BookmarkFile::parse(std::move(list.bytes));
  if (!file) {
    *reason = listPath + " is not a list of bookmarks that can be read.";
    return false;
  }
  struct Found {
    std::string path;
    std::int64_t lastUsed;
  };
  std::vector<Found> found;
  for (const Bookmark& bookmark : file->bookmarks()) {
    std::optional<std::string> path = pathOfFileURI(bookmark.href);
    if (!path || !isOfKind(bookmark, *path, kind)) continue;
    found.push_back({std::move(*path), bookmark.lastUsed});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.lastUsed > b.lastUsed; });
  for (Found& each : found) {
    if (paths->size() >= limit) break;
    if (std::find(paths->begin(), paths->end(), each.path) != paths->end()) continue;
    struct stat info {};
    if (::stat(each.path.c_str(), &info) != 0) continue;
    paths->push_back(std::move(each.path));
  }
  return true;
}

bool noteRecentDocument(const std::string& listPath, const std::string& path, const std::string& mimeType,
                        const RecentApplication& application, std::string* reason) {
  const std::string href = fileURIOfPath(path);
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return changeList(
      listPath, /*create=*/true,
      [&](BookmarkFile& file) {
        // A bookmark written with another spelling of the same path is that file's.
        std::string known = href;
        const auto& bookmarks = file.bookmarks();
        if (std::none_of(bookmarks.begin(), bookmarks.end(),
                         [&](const Bookmark& b) { return b.href == href; }))
          for (const Bookmark& bookmark : bookmarks)
            if (pathOfFileURI(bookmark.href) == path) known = bookmark.href;
        file.registerFile(known, mimeType, {application.name, application.exec, 0}, bookmarkStamp(now));
        return true;
      },
      reason);
}

bool clearRecentDocuments(const std::string& listPath, const RecentDocumentKind& kind, std::string* reason) {
  return changeList(
      listPath, /*create=*/false,
      [&](BookmarkFile& file) {
        std::vector<std::size_t> ours;
        for (std::size_t i = 0; i < file.bookmarks().size(); ++i) {
          const Bookmark& bookmark = file.bookmarks()[i];
          if (std::optional<std::string> path = pathOfFileURI(bookmark.href);
              path && isOfKind(bookmark, *path, kind))
            ours.push_back(i);
        }
        if (ours.empty()) return false;
        file.removeBookmarks(ours);
        return true;
      },
      reason);
}

}  // namespace trellwick
