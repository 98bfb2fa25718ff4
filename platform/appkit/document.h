#pragma once

// The document: one file in memory with one window. A document class derives from Document and
// overrides readFromData, dataOfType and windowNibName; the platform opens, saves, closes and frees it.
//
// Saving goes through saveFile (platform/foundation/file_saving.h), which never leaves the file
// damaged and keeps what the file had. A failed write shows an alert with the system's reason and
// leaves the document edited and the file intact. A file changed on disk since it was read or saved is
// not overwritten without asking.
//
// While its window is open, the document watches its file (FileChangeNotifier) and tells the document class
// what each look at it finds (didLookAtFile): the file as last read or saved, changed by another
// program, or gone. What the window shows of that is the document class's to decide. The document's
// own reads and saves are no change.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/appkit/error.h"
#include "platform/appkit/file_change_notifier.h"
#include "platform/appkit/responder.h"
#include "platform/foundation/disk_state.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/memory_limits.h"
#include "platform/foundation/text.h"

namespace trellwick {

class FileBytes;

class Control;
class DocumentController;
class ProgressPanel;
class SavePanel;
class WindowController;

enum ChangeType { NSChangeDone = 0, NSChangeUndone = 1, NSChangeCleared = 2, NSChangeRedone = 5 };

class Document : public Responder {
 public:
  // Whether an operation that needs about `need` bytes of memory more fits in what the limits on the
  // process leave it (memoryForWork of memorySources()); when it does not, runs the not-enough-memory
  // alert for `operation` ("paste into"), saying how much it needs and how much is there, and answers
  // false. A need of 0, or limits that cannot be read, fit.
  bool hasMemoryFor(std::uint64_t need, TextView operation);

  Document();
  ~Document() override;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Overridden by document classes:

  // Fills the document from the file's bytes. On failure returns false and sets *error; an error with
  // isUserCancelled() makes the platform show nothing more (the document has told the user itself).
  virtual bool readFromData(std::string_view data, const std::string& typeName, Error* error);
  // The most bytes readFromData can take for `typeName`. readFromFile refuses a larger file by its size,
  // without reading a byte of it, through refuseTooBigFile. The base sets no limit.
  virtual std::uint64_t largestFileSize(const std::string& typeName) const;
  // Sets *error for a file of `size` bytes that cannot be read for its size: above largestFileSize.
  // The base's error says the file is too big; a document class that tells the user itself gives the
  // user-cancelled error. (A file that memory cannot hold is no such file: its error is
  // Error::outOfMemory().)
  virtual void refuseTooBigFile(std::uint64_t size, const std::string& typeName, Error* error);
  // Asked by readFromFile before it reads a byte of a regular file of `size` bytes, within
  // largestFileSize, when the system tells how much more memory the process can have (`available`,
  // memoryForWork of memorySources()): whether opening the file fits in it. False refuses the file,
  // with *error set to Error::outOfMemory() and a description that says why. The base opens any file.
  // Asked, with memorySources, on the thread that reads the bytes: it looks at nothing the window shows.
  virtual bool canOpenWithMemory(std::uint64_t size, std::uint64_t available, const std::string& typeName,
                                 Error* error) const;
  // Where readFromFile learns how much memory the process can still have: the base, this process's own.
  virtual MemorySources memorySources() const;
  // About how many bytes of memory a save in `typeName` takes beyond what the document holds: the
  // bytes made and, for a save in place, the file's old bytes. A save that does not fit is not begun
  // (hasMemoryFor). The base answers 0, no check.
  virtual std::uint64_t memoryNeedOfSaving(const std::string& typeName) const;
  // The file as the document last read or saved it.
  const DiskState& fileDiskState() const { return diskState_; }
  // Runs once a save is sure to write, before dataOfType is asked for the bytes: a document class makes
  // here, as changes of its own, what the saved file needs, so that the document does not change
  // while it is written. The base does nothing.
  virtual void prepareToSave(const std::string& typeName);
  // The bytes to save, or nothing with *error set.
  virtual std::optional<std::string> dataOfType(const std::string& typeName, Error* error);
  // How the bar of a save's progress panel is shared between the save's two stages, in parts: making
  // the bytes (dataOfType, which tells how far it has got through reportProgress) and writing them.
  // The base gives all of it to the writing.
  struct SaveProgressShares {
    std::uint64_t makingBytes = 0;
    std::uint64_t writing = 1;
  };
  virtual SaveProgressShares saveProgressShares(const std::string& typeName) const;
  // The window resource: a bare name "VMXEditor" stands for ":/resources/VMXEditor.ui" (compiled in
  // with the Qt resource system); a name holding '/' is taken as a path, ":/..." or on disk.
  virtual std::string windowNibName() const;
  // Runs once the window resource has loaded and the outlets are set. The base does nothing.
  virtual void windowControllerDidLoadNib(WindowController& windowController);
  // Runs before the save panel shows; false stops the save. The base answers true.
  virtual bool prepareSavePanel(SavePanel& savePanel);

  // The edited state, from which the window title, the close question and Revert to Saved derive:

  // NSChangeDone adds one change, NSChangeUndone takes one back, NSChangeRedone gives one back again;
  // `changes` times. NSChangeCleared sets the count to zero, as reading and saving the file do. The
  // count is below zero after undoing past the saved state; a new change made then (NSChangeDone)
  // leaves the saved state out of reach of undo and redo, and the document stays edited until the
  // next read or save. A document class that knows its contents against the saved state itself
  // overrides both: its isDocumentEdited answers from that, its updateChangeCount takes
  // NSChangeCleared as the moment its contents are the saved state, and it calls
  // editedStateDidChange whenever its answer may have changed.
  virtual void updateChangeCount(ChangeType change, int changes = 1);
  virtual bool isDocumentEdited() const { return changeCount_ != 0 || savedStateUnreachable_; }

  // The file:

  // The absolute path of the document's file, as the bytes the user gave it with. Every document has
  // one: there are no untitled documents.
  const std::string& fileName() const { return fileName_; }
  // The file's name without its folder, in bytes as fileName is; decoded only to be shown.
  std::string displayName() const;
  // The file system through which the document reads, saves and looks at its file: its document
  // controller's (DocumentController::setFileSystem), or the process's own for a document made
  // elsewhere.
  FileSystem& fileSystem() const { return *fileSystem_; }

  // Reads the file at `path` (absolute) into the document through readFromData and records it as it
  // was when opened. Only a regular file is read, and its bytes are gone from memory when this
  // returns: anything else (a named pipe, a device, a folder, a socket) is refused without being
  // read, and so is a file too big for largestFileSize. Shows no alert of its own; on
  // failure *error tells why: Error::outOfMemory() when the bytes or what readFromData builds of them
  // do not fit in memory (std::bad_alloc), or will not by canOpenWithMemory, which leaves the document as
  // it was.
  bool readFromFile(const std::string& path, const std::string& typeName, Error* error);

  // Why the document's file may not be written, as the last look at it found (after each read and
  // save, each look at the file, and at Save): the error a write would fail with (EACCES, EPERM,
  // EROFS), by the same rule the save follows (faccessat with W_OK for the effective user, so that
  // for root only what stops root counts); 0 when it may be written or is gone.
  int fileWriteRefusal() const { return writeRefusal_; }

  // Commands (also the actions "saveDocument:", "saveDocumentAs:" and "revertDocumentToSaved:"):

  // Saves to the document's file, also when not edited. True when the file was written. A file the
  // user may not write (fileWriteRefusal) is saved through Save As instead. When the file's folder
  // has gone too, an alert says so and offers Save As.
  bool saveDocument();
  // Asks for a file (prepareSavePanel first), then saves there and takes it as the document's file.
  bool saveDocumentAs();
  // Writes to `path` without a panel and takes it as the document's file (asks first only when `path`
  // is the document's file and it changed on disk). Shows an alert when writing fails, and the
  // not-enough-memory alert when the bytes to write do not fit in memory; either way the document
  // stays edited.
  bool saveToFile(const std::string& path);

  // Asks whether to go back to the saved version of the file, losing the changes; on Revert reads the
  // file again through revertToContentsOfFile. A failed read leaves the document as it was; unless
  // the document has told the user itself (the user-cancelled error), an alert says why.
  void revertDocumentToSaved();
  // Reads the file at `path` in place of what the document holds: readFromFile, which clears the
  // change count on success. A document class may override it to keep what it needs of the old
  // contents, such as a step that undoes the revert.
  virtual bool revertToContentsOfFile(const std::string& path, const std::string& typeName, Error* error);

  // The file on disk against what the document last read or saved (its device, inode, size and
  // times, as the save's question compares them), as presentedItemDidChange last saw it.
  enum class FileOnDisk { kAsRead, kChanged, kGone };
  FileOnDisk fileOnDisk() const { return fileOnDisk_; }

  // Looks at the file again: when the watch of the file has seen it change and the file has been
  // still for a moment, after each read and save, and once the window has loaded (a change may have
  // come since the read). Notes fileOnDisk, tells didLookAtFile, then documentStateDidChange. Not
  // while a read or save shows its progress panel: the look then comes once that is over.
  void presentedItemDidChange();
  // After each look at the file: what it found, and the state the file was found in, which tells one
  // change by another program from the next. The base does nothing; a document class decides what
  // its window shows of it, and may look at more.
  virtual void didLookAtFile(FileOnDisk found, const DiskState& seen);

  // Runs after each change of what the document is against its file: its change count, a read, a
  // save, what presentedItemDidChange found. The base does nothing.
  virtual void documentStateDidChange();

  // Asked before a save writes to `path`, before the question about a file changed on disk, and once
  // more after that question has been answered, since what it asks about may have come while it was
  // open: false stops the save, leaving the document edited and the file as it is. The base answers
  // true.
  virtual bool shouldSaveToFile(const std::string& path);

  // Reads the file again through revertToContentsOfFile without the question of Revert to Saved, for a
  // document class that has asked in its own way, such as with a bar (also the action
  // "reloadDocument:"). A read that fails leaves the document as it was and says why, as Revert does.
  void reloadDocument();

  // Runs after a save has written the file at `path`, which is the document's file from now on, before
  // the document is marked saved. The base does nothing.
  virtual void didSaveToFile(const std::string& path);

  // Revert to Saved acts on a document that has a file and is edited; any other command can act.
  bool validateUserInterfaceItem(UserInterfaceItem& item) override;

  // While edited, asks Save / Don't Save / Cancel. True when the document may close (saved, or
  // changes discarded); false when cancelled or the save failed, and also while an alert about the
  // document shows (its answer is still to come) or while it is being read or saved.
  bool canCloseDocument();
  // Closes the window and the document without asking; the document controller frees it later.
  void close();

  // Windows:

  // Loads the window resource; false with *error set when it does not load.
  bool makeWindowControllers(Error* error);
  void showWindows();
  WindowController* windowController() const { return windowController_.get(); }

 protected:
  // How far the read of readFromFile, or the making of the bytes of a save, has got: `done` of
  // `total`. Once the work has taken half a second, a panel shows it ("Opening “NAME”…" with Cancel,
  // "Saving “NAME”…" without), and the event loop runs at each call. False when the user cancelled
  // the open: readFromData then stops and fails with the user-cancelled error, leaving the document as
  // it was. A save cannot be cancelled; outside both, this does nothing and answers true.
  // Also called from the work of runAside.
  bool reportProgress(std::uint64_t done, std::uint64_t total);

  // Runs `work` on a thread of its own while the panel of the read or save runs the event loop on this
  // one (ProgressPanel::runAside), so that the panel shows and the other windows keep taking input
  // even where the work tells nothing for seconds; outside the read of a large file (a few megabytes),
  // runs it at once. The work
  // touches nothing that the window shows. What it throws is thrown here again.
  void runAside(const std::function<void()>& work);
  // From the work of runAside: runs `ask` (a question, as an alert) on the thread of the event loop and
  // waits for its answer; elsewhere runs it at once.
  bool askOnMainThread(const std::function<bool()>& ask);
  // Frees the file's bytes that readFromFile is reading, for a readFromData that has built all it needs
  // of them: what it does next (a sort, say) then does not hold both at once. The `data` readFromData
  // was given is gone then. Nothing happens outside readFromFile's read.
  void releaseDataBeingRead() noexcept;

  // After a change of what isDocumentEdited answers, or may: the title, documentStateDidChange, and a
  // close approved during Close All asked about again.
  void editedStateDidChange();

  // True while revertToContentsOfFile runs for Reload, rather than for Revert to Saved.
  bool isReloading() const { return reloading_; }

  // Reads the file again through revertToContentsOfFile, for a command of the document class's own
  // that has asked first where it needs to; a read that fails leaves the document as it was and says
  // why, as Revert does, naming what could not be done: `operation` as the not-enough-memory alert
  // words it ("reopen"), `could` as the alert of other failures ("reopened").
  bool readFileAgain(TextView operation, const char* could);

  // Declares an outlet: when the window resource loads, `slot` is set to the control whose objectName
  // is `name`. A missing control, or one of another class, fails the window's loading.
  template <class C>
  void bindOutlet(const std::string& name, C*& slot) {
    outlets_[name] = [&slot](Control* control) {
      slot = dynamic_cast<C*>(control);
      return slot != nullptr;
    };
  }

 private:
  friend class Alert;
  friend class DocumentController;
  friend class WindowController;

  FileBytes* dataBeingRead_ = nullptr;  // the bytes readFromData reads, during readFromFile

  // The title and documentStateDidChange, after a change of the document's state.
  void synchronizeWindowTitle();
  // Watches the document's file while its window is open, and looks at it.
  void watchFile();
  // Notes whether the file may be written (fileWriteRefusal); the title follows a change of it.
  void noteWhetherWritable(bool exists);
  // Notes what a look at the file found, `seen`, against what was last read or saved, and tells the
  // document class (didLookAtFile).
  void noteFileOnDisk(const DiskState& seen);
  // After the watch has seen the file change: presentedItemDidChange, once no read or save runs.
  void fileDidChange();
  // Tells why a read of the file again (Revert, Reload) failed, unless the document has told already.
  void showReadAgainFailure(const Error& error, TextView operation, const char* could);
  // False with *error set when the document cannot open a file of `size` bytes with the memory the
  // process can have (canOpenWithMemory). Asked by the read, from its own look at the opened file.
  bool fitsInMemory(std::uint64_t size, const std::string& typeName, Error* error) const;
  void saveDocumentAction(Control*) { saveDocument(); }
  void saveDocumentAsAction(Control*) { saveDocumentAs(); }
  void revertDocumentToSavedAction(Control*) { revertDocumentToSaved(); }
  void reloadDocumentAction(Control*) { reloadDocument(); }

  int changeCount_ = 0;
  bool savedStateUnreachable_ = false;  // until the count is cleared
  int alertsShowing_ = 0;               // alerts about this document on screen (Alert::setDocument)
  bool closeApproved_ = false;          // by its question during closeAllDocuments, until the next change
  std::string fileName_;
  // fileName_ resolved (canonicalPath) when the document opened it or saved as it, kept as it was: the
  // document controller compares it, as it stands, with the path of a file to open.
  std::string resolvedFileName_;
  std::string fileType_;
  FileSystem* fileSystem_ = &systemFileSystem();
  DiskState diskState_;
  FileOnDisk fileOnDisk_ = FileOnDisk::kAsRead;
  int writeRefusal_ = 0;
  bool reloading_ = false;
  FileChangeNotifier watcher_{[this] { fileDidChange(); }};
  std::map<std::string, std::function<bool(Control*)>> outlets_;
  std::unique_ptr<WindowController> windowController_;
  DocumentController* documentController_ = nullptr;
  // While a read or save runs: its panel, and the part of the panel's bar reportProgress spans.
  ProgressPanel* progressPanel_ = nullptr;
  bool readsAside_ = false;  // the read of readFromFile is of a file large enough to run aside
  std::uint64_t progressFrom_ = 0;
  std::uint64_t progressSpan_ = 0;
};

}  // namespace trellwick
