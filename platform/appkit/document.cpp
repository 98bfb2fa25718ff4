#include "platform/appkit/document.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "platform/appkit/alert.h"
#include "platform/appkit/application_description.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/progress_panel.h"
#include "platform/appkit/save_panel.h"
#include "platform/appkit/text_conversion.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "platform/foundation/file_path.h"
#include "platform/foundation/file_reading.h"
#include "platform/foundation/file_saving.h"
#include "platform/foundation/file_system.h"

namespace trellwick {
namespace {

// A message about `document` and the file at `path`, with OK.
void showAlert(Document* document, const std::string& path, const QString& message,
               const QString& informative) {
  Alert alert;
  alert.setDocument(document);
  alert.setFileName(path);
  alert.setMessageText(toText(message));
  alert.setInformativeText(toText(informative));
  alert.runModal();
}

QString quotedName(const std::string& path) { return toQString(quotedFileName(path)); }

// The bar of a panel counts to this; the document class shares it between a save's stages.
constexpr std::uint64_t kProgressWhole = 1000;

// Files this large or larger are read aside (runAside); smaller ones take a few milliseconds.
constexpr std::uint64_t kReadAsideFrom = 4 << 20;

// The panel of one read or save of `document`, with the part of the bar it gives reportProgress.
class ProgressScope {
 public:
  ProgressScope(ProgressPanel*& slot, std::uint64_t& from, std::uint64_t& span, ProgressPanel& panel,
                std::uint64_t share)
      : slot_(slot) {
    slot = &panel;
    from = 0;
    span = share;
  }
  ~ProgressScope() { slot_ = nullptr; }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  ProgressPanel*& slot_;
};

}  // namespace

Document::Document() {
  registerAction("saveDocument:", &Document::saveDocumentAction, u"save");
  registerAction("saveDocumentAs:", &Document::saveDocumentAsAction, u"save");
  registerAction("revertDocumentToSaved:", &Document::revertDocumentToSavedAction, u"revert");
  registerAction("reloadDocument:", &Document::reloadDocumentAction, u"reload");
}

Document::~Document() = default;

bool Document::readFromData(std::string_view, const std::string&, Error* error) {
  if (error) *error = Error::withDescription("This kind of document cannot be read.");
  return false;
}

std::uint64_t Document::largestFileSize(const std::string&) const {
  return std::numeric_limits<std::uint64_t>::max();
}

void Document::refuseTooBigFile(std::uint64_t, const std::string&, Error* error) {
  if (error) *error = Error::withDescription("The file is too big to be read.");
}

bool Document::canOpenWithMemory(std::uint64_t, std::uint64_t, const std::string&, Error*) const {
  return true;
}

MemorySources Document::memorySources() const { return MemorySources::ofThisProcess(); }

std::uint64_t Document::memoryNeedOfSaving(const std::string&) const { return 0; }

bool Document::hasMemoryFor(std::uint64_t need, TextView operation) {
  if (need == 0) return true;
  const std::optional<std::uint64_t> available = memoryForWork(memorySources());
  if (!available || need <= *available) return true;
  // The need rounded up and what is available rounded down: never shown as fitting.
  const std::string counts = "It needs about " + byteCountText(need, Rounding::kUp) + "; " +
                             byteCountText(*available, Rounding::kDown) + " " +
                             (*available == 1 ? "is" : "are") + " available.";
  runNotEnoughMemoryAlert(this, fileName_, operation, fromUTF8(counts) + u" " + Text(kFreeMemoryChangesKept));
  return false;
}

std::optional<std::string> Document::dataOfType(const std::string&, Error* error) {
  if (error) *error = Error::withDescription("This kind of document cannot be saved.");
  return std::nullopt;
}

void Document::prepareToSave(const std::string&) {}

Document::SaveProgressShares Document::saveProgressShares(const std::string&) const { return {}; }

std::string Document::windowNibName() const { return {}; }

void Document::windowControllerDidLoadNib(WindowController&) {}

bool Document::prepareSavePanel(SavePanel&) { return true; }

void Document::updateChangeCount(ChangeType change, int changes) {
  switch (change) {
    case NSChangeDone:
      // Undone past the saved state, the steps back to it are redone no more once a new change is made.
      if (changeCount_ < 0 && changes > 0) savedStateUnreachable_ = true;
      changeCount_ += changes;
      break;
    case NSChangeRedone:
      changeCount_ += changes;
      break;
    case NSChangeUndone:
      changeCount_ -= changes;
      break;
    case NSChangeCleared:
      changeCount_ = 0;
      savedStateUnreachable_ = false;
      synchronizeWindowTitle();
      return;
  }
  editedStateDidChange();
}

void Document::editedStateDidChange() {
  closeApproved_ = false;
  synchronizeWindowTitle();
}

std::string Document::displayName() const { return lastPathComponent(fileName_); }

void Document::synchronizeWindowTitle() {
  if (windowController_) windowController_->synchronizeWindowTitleWithDocumentName();
  documentStateDidChange();
}

void Document::documentStateDidChange() {}

bool Document::shouldSaveToFile(const std::string&) { return true; }

void Document::watchFile() {
  if (!windowController_ || fileName_.empty()) return;
  // A file that cannot be watched is still looked at after each read and save, and asked about at
  // the next save.
  watcher_.watch(fileName_);
  presentedItemDidChange();
}

void Document::fileDidChange() {
  if (progressPanel_) {
    watcher_.changedAgainLater();
    return;
  }
  presentedItemDidChange();
}

void Document::presentedItemDidChange() {
  if (fileName_.empty()) return;
  noteFileOnDisk(diskStateOf(fileName_, fileSystem()));
}

void Document::noteWhetherWritable(bool exists) {
  int refusal = exists && !fileName_.empty() ? fileSystem().faccessat(fileName_, W_OK) : 0;
  // Only what says the file is not to be written marks it; a file gone meanwhile is written again.
  if (refusal != EACCES && refusal != EPERM && refusal != EROFS) refusal = 0;
  if (refusal == writeRefusal_) return;
  writeRefusal_ = refusal;
  if (windowController_) windowController_->synchronizeWindowTitleWithDocumentName();
}

void Document::noteFileOnDisk(const DiskState& seen) {
  noteWhetherWritable(seen.exists);
  fileOnDisk_ = seen == diskState_ ? FileOnDisk::kAsRead
                : seen.exists      ? FileOnDisk::kChanged
                                   : FileOnDisk::kGone;
  didLookAtFile(fileOnDisk_, seen);
  documentStateDidChange();
}

void Document::didLookAtFile(FileOnDisk, const DiskState&) {}

void Document::reloadDocument() {
  reloading_ = true;
  readFileAgain(u"reload", "reloaded");
  reloading_ = false;
}

bool Document::readFileAgain(TextView operation, const char* could) {
  Error error;
  const bool read = revertToContentsOfFile(fileName_, fileType_, &error);
  if (!read) showReadAgainFailure(error, operation, could);
  return read;
}

void Document::didSaveToFile(const std::string&) {}

bool Document::readFromFile(const std::string& path, const std::string& typeName, Error* error) {
  // The panel is there from the start: the bytes of a large file take seconds to come from the disk
  // before the reader can tell how far it has got. They are read aside, so that the event loop runs
  // and the panel shows once the read has taken the panel's delay.
  ProgressPanel panel(toText(QStringLiteral("Opening %1\u2026").arg(quotedName(path))), /*cancellable=*/true);
  panel.setFileName(path);
  panel.standOver(windowController_ ? windowController_->window() : nullptr);
  const ProgressScope scope(progressPanel_, progressFrom_, progressSpan_, panel, kProgressWhole);
  FileBytes file;
  FileReadFailure failure;
  bool read = false;
  // The memory check takes the file's size from the read's own look at the opened file.
  const OpenedFileCheck fits = [this, &typeName, error](const struct stat& info) {
    return fitsInMemory(static_cast<std::uint64_t>(info.st_size), typeName, error);
  };
  const std::uint64_t largest = largestFileSize(typeName);
  // A small file is read on this thread, as quick work is: a thread of its own would take longer to
  // start than its read. The size is only a hint: the read looks at the file again, by its path and by
  // what it opens, and goes by that. A path that cannot be looked at is read aside, to be safe.
  struct stat seen {};
  readsAside_ =
      fileSystem().stat(path, &seen) != 0 || static_cast<std::uint64_t>(seen.st_size) >= kReadAsideFrom;
  const auto readBytes = [&] { read = file.read(path, largest, &failure, fileSystem(), fits); };
  if (readsAside_)
    panel.runAside(readBytes);
  else
    readBytes();
  if (!read && failure.kind == FileReadFailure::kDeclined) return false;  // *error says why
  if (!read && failure.kind == FileReadFailure::kOutOfMemory) {
    if (error) *error = Error::outOfMemory();
    return false;
  }
  if (!read && failure.kind != FileReadFailure::kTooBig) {
    if (error) *error = Error::withDescription(failure.reason);
    return false;
  }
  fileName_ = path;
  fileType_ = typeName;
  if (!read) {
    refuseTooBigFile(failure.size, typeName, error);
    return false;
  }
  // While readFromData reads the bytes, it may have them freed once it needs them no more.
  struct Reading {
    FileBytes*& being;
    ~Reading() { being = nullptr; }
  } reading{dataBeingRead_ = &file};
  try {
    if (!readFromData(file.bytes(), typeName, error)) return false;
  } catch (const std::bad_alloc&) {
    // What was built of the file so far has been freed on the way here; the document is as it was.
    if (error) *error = Error::outOfMemory();
    return false;
  }
  diskState_ = DiskState::of(file.info());
  updateChangeCount(NSChangeCleared);
  // The read's own look at the file is the look after it: the file is as just read.
  noteFileOnDisk(diskState_);
  return true;
}

void Document::runAside(const std::function<void()>& work) {
  if (progressPanel_ && readsAside_)
    progressPanel_->runAside(work);
  else
    work();
}

bool Document::askOnMainThread(const std::function<bool()>& ask) {
  return progressPanel_ ? progressPanel_->onPanelThread(ask) : ask();
}

void Document::releaseDataBeingRead() noexcept {
  if (dataBeingRead_) dataBeingRead_->release();
}

bool Document::reportProgress(std::uint64_t done, std::uint64_t total) {
  if (!progressPanel_) return true;
  const std::uint64_t part = total == 0 ? progressSpan_ : progressSpan_ * std::min(done, total) / total;
  return progressPanel_->update(progressFrom_ + part, kProgressWhole);
}

bool Document::fitsInMemory(std::uint64_t size, const std::string& typeName, Error* error) const {
  const std::optional<std::uint64_t> available = memoryForWork(memorySources());
  return !available || canOpenWithMemory(size, *available, typeName, error);
}

bool Document::saveDocument() {
  // Looked at again: its permissions may have changed since the last look.
  struct stat info {};
  noteWhetherWritable(fileSystem().stat(fileName_, &info) == 0);
  if (writeRefusal_ != 0) {
    documentStateDidChange();
    return saveDocumentAs();
  }
  // A file gone is written again at its name; where its folder has gone with it, there is no name
  // to write it at.
  const std::string folder = folderOfPath(fileName_);
  int folderError = fileSystem().stat(folder, &info);
  if (folderError == 0 && !S_ISDIR(info.st_mode)) folderError = ENOTDIR;
  if (folderError == ENOENT || folderError == ENOTDIR) {
    std::unique_ptr<Alert> alert = Alert::alertWithMessageText(
        toText(QStringLiteral("The document %1 cannot be saved where it was.").arg(quotedName(fileName_))),
        u"Save &As\u2026", u"&Cancel", TextView(),
        toText(QStringLiteral("Its folder %1 was deleted or moved. Choose another place to save it.")
                   .arg(quotedName(folder))));
    alert->setDocument(this);
    if (alert->runModal() != NSAlertDefaultReturn) return false;
    return saveDocumentAs();
  }
  return saveToFile(fileName_);
}

bool Document::saveDocumentAs() {
  SavePanel panel;
  panel.setDirectory(folderOfPath(fileName_));
  panel.setNameFieldStringValue(lastPathComponent(fileName_));
  if (!prepareSavePanel(panel)) return false;
  std::vector<std::string> types;
  if (documentController_) {
    types = documentController_->fileExtensions();
    panel.setDocumentTypes(documentController_->documentTypes());
  }
  if (panel.runModalForTypes(types) != NSOKButton) return false;
  return saveToFile(panel.filename());
}

bool Document::saveToFile(const std::string& path) {
  const std::string target = absolutePath(path);
  // The subclass's questions come first: while one is open another program may still change the
  // file, and the look below must see that.
  if (!shouldSaveToFile(target)) return false;
  if (target == fileName_) {
    // Another program may have changed the file since it was read or saved; a deleted file is simply
    // written again.
    DiskState now = diskStateOf(target, fileSystem());
    if (now.exists && now != diskState_) {
      std::unique_ptr<Alert> alert = Alert::alertWithMessageText(
          toText(QStringLiteral(
                     "The file %1 has been changed by another application since you opened or saved it.")
                     .arg(quotedName(fileName_))),
          u"Save &Anyway", u"&Cancel", TextView(),
          u"Do you want to save it anyway and replace the changes made on disk?");
      alert->setDocument(this);
      if (alert->runModal() != NSAlertDefaultReturn) return false;
      // While that question was open the subclass may have come to have one of its own (a lock
      // beside the file that came meanwhile); one it has had answered already it does not ask again.
      if (!shouldSaveToFile(target)) return false;
    }
  }
  if (!hasMemoryFor(memoryNeedOfSaving(fileType_), u"save")) return false;
  Error error;
  std::optional<std::string> data;
  std::string reason;
  DiskState saved;
  bool written = false;
  try {
    ProgressPanel panel(toText(QStringLiteral("Saving %1\u2026").arg(quotedName(target))),
                        /*cancellable=*/false);
    panel.setFileName(target);
    const SaveProgressShares shares = saveProgressShares(fileType_);
    const std::uint64_t parts = shares.makingBytes + shares.writing;
    const std::uint64_t making = parts == 0 ? 0 : kProgressWhole * shares.makingBytes / parts;
    const ProgressScope scope(progressPanel_, progressFrom_, progressSpan_, panel, making);
    prepareToSave(fileType_);
    data = dataOfType(fileType_, &error);
    if (data) {
      // The rest of the bar follows the writing.
      progressFrom_ = making;
      progressSpan_ = kProgressWhole - making;
      panel.update(making, kProgressWhole);
      written = saveFile(
          target, *data, &saved, &reason,
          [this](std::uint64_t done, std::uint64_t total) { reportProgress(done, total); }, fileSystem());
    }
  } catch (const std::bad_alloc&) {
    // The text of a large document did not fit, or a copy the save needed did not: the document
    // keeps its edits, so that the user can free memory and save again; the file is as it was.
    runNotEnoughMemoryAlert(this, target, u"save", kFreeMemoryChangesKept);
    return false;
  }
  if (!data) {
    if (!error.isUserCancelled())
      showAlert(this, target, QStringLiteral("The document %1 could not be saved.").arg(quotedName(target)),
                QString::fromStdString(error.description));
    return false;
  }
  data.reset();  // the bytes are on disk; what follows needs none of their memory
  if (!written) {
    // A failed save in place may have touched the file on its way, putting its bytes back: its own
    // change is not another program's at the next save.
    if (saved.exists && target == fileName_) diskState_ = saved;
    showAlert(this, target, QStringLiteral("The document %1 could not be saved.").arg(quotedName(target)),
              QString::fromStdString(reason));
    return false;
  }
  const bool moved = target != fileName_;
  fileName_ = target;
  if (moved) resolvedFileName_ = canonicalPath(target, fileSystem());
  diskState_ = saved;
  if (documentController_) documentController_->noteNewRecentDocument(target, fileType_);
  didSaveToFile(target);
  updateChangeCount(NSChangeCleared);
  // The save's own changes of the file come to the watch after this: the file is then as saved.
  if (moved)
    watchFile();
  else
    presentedItemDidChange();
  return true;
}

void Document::revertDocumentToSaved() {
  std::unique_ptr<Alert> alert = Alert::alertWithMessageText(
      toText(QStringLiteral("Revert to the saved version of %1?").arg(quotedName(fileName_))), u"&Revert",
      u"&Cancel", u"", u"Your changes will be lost.");
  alert->setDocument(this);
  if (alert->runModal() != NSAlertDefaultReturn) return;
  readFileAgain(u"revert", "reverted");
}

void Document::showReadAgainFailure(const Error& error, TextView operation, const char* could) {
  if (error.isOutOfMemory())
    runNotEnoughMemoryAlert(this, fileName_, operation, notEnoughMemoryText(error, kFreeMemoryChangesKept));
  else if (!error.isUserCancelled())
    showAlert(
        this, fileName_,
        QStringLiteral("The document %1 could not be %2.").arg(quotedName(fileName_), QLatin1String(could)),
        QString::fromStdString(error.description.empty() ? "The file could not be read."
                                                         : error.description));
}

bool Document::revertToContentsOfFile(const std::string& path, const std::string& typeName, Error* error) {
  return readFromFile(path, typeName, error);
}

bool Document::validateUserInterfaceItem(UserInterfaceItem& item) {
  if (item.action() == "revertDocumentToSaved:") return !fileName_.empty() && isDocumentEdited();
  return true;
}

bool Document::canCloseDocument() {
  // A read or save under way ends first; its panel stands over the window.
  if (alertsShowing_ || progressPanel_) return false;
  if (!isDocumentEdited()) return true;
  if (windowController_) windowController_->showWindow();
  std::unique_ptr<Alert> alert = Alert::alertWithMessageText(
      toText(QStringLiteral("Do you want to save the changes you made in the document %1?")
                 .arg(quotedName(fileName_))),
      u"&Save", u"&Cancel", u"Do&n't Save", u"Your changes will be lost if you don't save them.");
  alert->setDocument(this);
  switch (alert->runModal()) {
    case NSAlertDefaultReturn:
      return saveDocument();
    case NSAlertOtherReturn:
      return true;
    default:
      return false;
  }
}

void Document::close() {
  watcher_.stop();
  if (windowController_) windowController_->closeWindow();
  if (documentController_) documentController_->removeDocument(this);
}

bool Document::makeWindowControllers(Error* error) {
  auto controller = std::make_unique<WindowController>(*this);
  windowController_ = std::move(controller);
  bool loaded = false;
  try {
    loaded = windowController_->loadWindow(WindowController::nibPath(windowNibName()), error);
  } catch (const std::bad_alloc&) {
    windowController_.reset();  // no window that shows part of the document
    throw;
  }
  if (!loaded) windowController_.reset();
  if (loaded) watchFile();
  return loaded;
}

void Document::showWindows() {
  if (windowController_) windowController_->showWindow();
}

}  // namespace trellwick
