#include "platform/appkit/document.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "platform/appkit/alert.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/save_panel.h"
#include "platform/appkit/text_conversion.h"
#include "platform/appkit/window_controller.h"

namespace trellwick {
namespace {

void showAlert(const QString& message, const QString& informative) {
  Alert alert;
  alert.setMessageText(toText(message));
  alert.setInformativeText(toText(informative));
  alert.runModal();
}

// The errors of reading a file: codes are QFileDevice::FileError values, the description Qt's reason.
constexpr const char* kFileErrorDomain = "QFileDevice";

QString quoted(const std::string& name) {
  return QStringLiteral("\u201C%1\u201D").arg(QString::fromStdString(name));
}

// Where the folder is not writable but the file is, the file is written in place: truncated first,
// so that a write cut short (full disk, file size limit) would leave it damaged. Before that, make sure
// the whole text fits: within the file size limit, and with the space reserved on the disk (beyond
// the file's end, which keeps its size and its bytes). False, with the system's reason, when it does not.
bool roomToWriteInPlace(const std::string& path, std::size_t size, std::string* reason) {
  QString target = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
  if (target.isEmpty()) return true;  // no file yet: nothing to damage
  QByteArray file = target.toLocal8Bit();
  QByteArray folder = QFileInfo(target).absolutePath().toLocal8Bit();
  if (::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) == 0 ||
      ::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) != 0)
    return true;  // a temporary file can be made beside it, or the file cannot be written at all
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
    *reason = std::strerror(EFBIG);
    return false;
  }
  int fd = ::open(file.constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return true;  // the save reports why
  bool room = true;
  if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    *reason = std::strerror(errno);
    room = false;
  }
  ::close(fd);
  return room;
}

}  // namespace

Document::Document() {
  registerAction("saveDocument:", &Document::saveDocumentAction);
  registerAction("saveDocumentAs:", &Document::saveDocumentAsAction);
}

Document::~Document() = default;

bool Document::readFromData(std::string_view, const std::string&, Error* error) {
  if (error) *error = Error{NSCocoaErrorDomain, 259, "This kind of document cannot be read."};
  return false;
}

std::optional<std::string> Document::dataOfType(const std::string&, Error* error) {
  if (error) *error = Error{NSCocoaErrorDomain, 513, "This kind of document cannot be saved."};
  return std::nullopt;
}

std::string Document::windowNibName() const { return {}; }

void Document::windowControllerDidLoadNib(WindowController&) {}

bool Document::prepareSavePanel(SavePanel&) { return true; }

void Document::updateChangeCount(ChangeType change) {
  switch (change) {
    case NSChangeDone:
      ++changeCount_;
      break;
    case NSChangeUndone:
      --changeCount_;
      break;
    case NSChangeCleared:
      changeCount_ = 0;
      break;
  }
  synchronizeWindowTitle();
}

std::string Document::displayName() const {
  if (fileName_.empty()) return "Untitled";
  return QFileInfo(QString::fromStdString(fileName_)).fileName().toStdString();
}

void Document::synchronizeWindowTitle() {
  if (windowController_) windowController_->synchronizeWindowTitleWithDocumentName();
}

Document::DiskState Document::diskStateOf(const std::string& path) {
  DiskState state;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return state;
  state.exists = true;
  state.device = info.st_dev;
  state.inode = info.st_ino;
  state.size = info.st_size;
  state.modifiedSeconds = info.st_mtim.tv_sec;
  state.modifiedNanoseconds = info.st_mtim.tv_nsec;
  return state;
}

bool Document::readFromFile(const std::string& path, const std::string& typeName, Error* error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    if (error)
      *error = Error{kFileErrorDomain, static_cast<int>(file.error()), file.errorString().toStdString()};
    return false;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (error)
      *error = Error{kFileErrorDomain, static_cast<int>(file.error()), file.errorString().toStdString()};
    return false;
  }
  DiskState state = diskStateOf(path);
  fileName_ = path;
  fileType_ = typeName;
  if (!readFromData(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), typeName,
                    error))
    return false;
  diskState_ = state;
  changeCount_ = 0;
  synchronizeWindowTitle();
  return true;
}

bool Document::saveDocument() {
  if (fileName_.empty()) return saveDocumentAs();
  return saveToFile(fileName_);
}

bool Document::saveDocumentAs() {
  SavePanel panel;
  if (!fileName_.empty()) {
    QFileInfo info(QString::fromStdString(fileName_));
    panel.setDirectory(info.absolutePath().toStdString());
    panel.setNameFieldStringValue(info.fileName().toStdString());
  }
  if (!prepareSavePanel(panel)) return false;
  std::vector<std::string> types;
  if (documentController_) types = documentController_->fileExtensions();
  if (panel.runModalForTypes(types) != NSOKButton) return false;
  return saveToFile(panel.filename());
}

bool Document::saveToFile(const std::string& path) {
  std::string target = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
  if (target == fileName_) {
    // Another program may have changed the file since it was read or saved; a deleted file is simply
    // written again.
    DiskState now = diskStateOf(target);
    if (now.exists && now != diskState_) {
      Alert alert;
      alert.setMessageText(toText(
          QStringLiteral("The file %1 has been changed by another application since you opened or saved it.")
              .arg(quoted(displayName()))));
      alert.setInformativeText(u"Do you want to save it anyway and replace the changes made on disk?");
      alert.addButtonWithTitle(u"Save Anyway");
      alert.addButtonWithTitle(u"Cancel");
      if (alert.runModal() != NSAlertFirstButtonReturn) return false;
    }
  }
  QString name = QFileInfo(QString::fromStdString(target)).fileName();
  Error error;
  std::optional<std::string> data = dataOfType(fileType_, &error);
  if (!data) {
    if (!error.isUserCancelled())
      showAlert(QStringLiteral("The document %1 could not be saved.").arg(quoted(name.toStdString())),
                QString::fromStdString(error.description));
    return false;
  }
  std::string reason;
  if (!writeToFile(target, *data, &reason)) {
    showAlert(QStringLiteral("The document %1 could not be saved.").arg(quoted(name.toStdString())),
              QString::fromStdString(reason));
    return false;
  }
  fileName_ = target;
  diskState_ = diskStateOf(target);
  changeCount_ = 0;
  synchronizeWindowTitle();
  return true;
}

namespace {

// Writing past the file size limit raises SIGXFSZ, which ends the process with the user's changes.
// While it is ignored the write fails with EFBIG instead, which the save reports.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = ::sigaction(SIGXFSZ, &ignore, &old_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (restore_) ::sigaction(SIGXFSZ, &old_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
  bool restore_ = false;
};

}  // namespace

bool Document::writeToFile(const std::string& path, const std::string& data, std::string* reason) {
  FileSizeSignalIgnored fileSizeSignalIgnored;
  struct stat before {};
  bool existed = ::stat(path.c_str(), &before) == 0;
  if (existed && !roomToWriteInPlace(path, data.size(), reason)) return false;
  // QSaveFile writes a temporary file beside the target (through a symbolic link, beside its target)
  // and renames it over the target only after every byte is written; the permission bits are kept.
  QSaveFile file(QString::fromStdString(path));
  // Where the folder is not writable but the file is, no temporary file can be made: write in place.
  file.setDirectWriteFallback(true);
  // Unbuffered, so that a short write (file size limit, full disk) is seen here: buffered, Qt's flush
  // at commit takes a short write for success and would put a truncated file in place of the original.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    *reason = file.errorString().toStdString();
    return false;
  }
  qint64 written = 0;
  const auto size = static_cast<qint64>(data.size());
  while (written < size) {
    qint64 chunk = file.write(data.data() + written, size - written);
    if (chunk <= 0) {
      *reason = file.errorString().toStdString();
      file.cancelWriting();
      return false;
    }
    written += chunk;
  }
  if (!file.commit()) {
    *reason = file.errorString().toStdString();
    return false;
  }
  if (existed) {
    // The new file belongs to whoever saved it; give it back to the old owner where the process may.
    struct stat after {};
    if (::stat(path.c_str(), &after) == 0 &&
        (after.st_uid != before.st_uid || after.st_gid != before.st_gid)) {
      [[maybe_unused]] int ignored = ::chown(path.c_str(), before.st_uid, before.st_gid);
    }
  }
  return true;
}

bool Document::canCloseDocument() {
  if (!isDocumentEdited()) return true;
  if (windowController_) windowController_->showWindow();
  Alert alert;
  alert.setMessageText(toText(QStringLiteral("Do you want to save the changes you made in the document %1?")
                                  .arg(quoted(displayName()))));
  alert.setInformativeText(u"Your changes will be lost if you don't save them.");
  alert.addButtonWithTitle(u"Save");
  alert.addButtonWithTitle(u"Don't Save");
  alert.addButtonWithTitle(u"Cancel");
  switch (alert.runModal()) {
    case NSAlertFirstButtonReturn:
      return saveDocument();
    case NSAlertSecondButtonReturn:
      return true;
    default:
      return false;
  }
}

void Document::close() {
  if (windowController_) windowController_->closeWindow();
  if (documentController_) documentController_->removeDocument(this);
}

bool Document::makeWindowControllers(Error* error) {
  if (windowController_) return true;
  auto controller = std::make_unique<WindowController>(*this);
  windowController_ = std::move(controller);
  if (!windowController_->loadWindow(WindowController::nibPath(windowNibName()), error)) {
    windowController_.reset();
    return false;
  }
  return true;
}

void Document::showWindows() {
  if (windowController_) windowController_->showWindow();
}

}  // namespace trellwick
