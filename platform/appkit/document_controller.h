#pragma once

// The document controller: opens documents (by path, or through the open panel), keeps the list of
// open documents, and closes them all for Quit. One shared instance exists for the run.

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/appkit/application_description.h"
#include "platform/appkit/responder.h"
#include "platform/foundation/file_system.h"

class QObject;

namespace trellwick {

class Control;
class Document;
class OpenPanel;

class DocumentController : public Responder {
 public:
  DocumentController();
  ~DocumentController() override;
  DocumentController(const DocumentController&) = delete;
  DocumentController& operator=(const DocumentController&) = delete;

  // The shared document controller, as a T. The first request creates it as an instance of T and
  // keeps it for the run; later requests answer that instance, which must be a T (the first request's
  // class or a base of it): a request for another class is a programming error, and ends the program
  // with a message that names both classes.
  template <class T = DocumentController>
  static T& sharedDocumentController() {
    static_assert(std::is_base_of_v<DocumentController, T>);
    if (!shared_) shared_ = std::make_unique<T>();
    auto* shared = dynamic_cast<T*>(shared_.get());
    if (!shared) sharedControllerIsNotA(typeid(T));
    return *shared;
  }
  // Ends the shared controller (closing its documents without asking); the next request makes a new one.
  static void releaseSharedDocumentController();

  // The document types, from the application description. A file opens as the type that lists its
  // extension, else as the first type.
  void setDocumentTypes(std::vector<DocumentType> types) { documentTypes_ = std::move(types); }
  const std::vector<DocumentType>& documentTypes() const { return documentTypes_; }
  // The extensions of every type, for the open panel.
  std::vector<std::string> fileExtensions() const;

  // Opens the file at `path` in a new document with its window, without a panel. An already open file
  // brings its window to the front. A file whose save in place was cut short (its previous version is
  // in a hidden copy beside it, see findInterruptedSave) is opened after a question: restore the
  // previous version, or keep the file as it is. A failure shows an alert (none for a user-cancelled
  // read) and answers null. While a long read runs the other windows take input: an open asked for
  // meanwhile of the file being read answers null and leaves that read to show it.
  Document* openDocumentWithContentsOfFile(const std::string& path);

  // The Open command ("openDocument:"): runs runModalOpenPanel and opens each chosen file.
  // Answers the panel's answer.
  int openDocument();
  // Runs the open panel for `types` (extensions). A subclass may override; the base runs the panel.
  virtual int runModalOpenPanel(OpenPanel& openPanel, const std::vector<std::string>& types);

  // The desktop's list of recently used files (platform/foundation/recent_documents.h), as far as it
  // holds files of the document types: their paths, the most recent first, at most ten.
  std::vector<std::string> recentDocumentPaths() const;
  // Registers the file at `path` (absolute), of the type `typeName`, in that list as opened or saved
  // now by this application. Every open and save that succeeds calls it; a list that cannot be
  // written fails neither, and costs one line in the log ("trellwick.recent").
  void noteNewRecentDocument(const std::string& path, const std::string& typeName);
  // Removes the files of the document types from the list (the action "clearRecentDocuments:"),
  // leaving the other programs' entries in it as they are.
  void clearRecentDocuments();
  // Clear Menu acts while the list shows a file; the base's answer for every other command.
  bool validateUserInterfaceItem(UserInterfaceItem& item) override;

  // The open documents, in the order they opened.
  std::vector<Document*> documents() const;
  // The open document of that file, or null: the path resolved (canonicalPath) against each document's
  // file as it was resolved when the document opened it or saved as it, or the path as given against
  // the document's file name.
  Document* documentForFileName(const std::string& path) const;

  // The file system through which paths are resolved and interrupted saves looked for, and which the
  // documents made from now on read, save and look through: the process's own unless another is given
  // (a test's), which must outlive those documents.
  void setFileSystem(FileSystem& fileSystem) { fileSystem_ = &fileSystem; }
  FileSystem& fileSystem() const { return *fileSystem_; }

  // Asks about each edited document in turn (Save / Don't Save / Cancel); when none is cancelled,
  // closes all and answers true. On Cancel nothing is closed. A call made while one is asking (Quit
  // from another window) answers false and asks nothing, and so does one made while a file is being
  // opened: the open ends first.
  bool closeAllDocuments();

  // Takes ownership of `document` (called for each opened or new document) / lets it go when closed.
  void addDocument(std::unique_ptr<Document> document);
  void removeDocument(Document* document);

 private:
  std::unique_ptr<Document> makeDocumentOfType(const DocumentType& type);
  const DocumentType* typeForFile(const std::string& path) const;
  void openDocumentAction(Control*) { openDocument(); }
  // "openRecentDocument:": opens the file its item represents.
  void openRecentDocumentAction(const UserInterfaceItem& item) {
    openDocumentWithContentsOfFile(item.representedObject());
  }
  void clearRecentDocumentsAction(Control*) { clearRecentDocuments(); }
  bool documentIsOpen(const Document* document) const;
  // documentForFileName of the path made absolute and resolved already.
  Document* documentOfFile(const std::string& absolute, const std::string& resolved) const;
  // Takes `document`, loads its window and shows it; on failure lets it go and says why.
  Document* addAndShow(std::unique_ptr<Document> document, const std::string& name);

  [[noreturn]] static void sharedControllerIsNotA(const std::type_info& requested);

  static std::unique_ptr<DocumentController> shared_;
  std::vector<DocumentType> documentTypes_;
  std::vector<std::unique_ptr<Document>> owned_;   // the open documents
  std::vector<std::unique_ptr<Document>> closed_;  // freed once control returns to the event loop
  std::unique_ptr<QObject> purgeContext_;          // the context of the timer that frees closed documents
  bool closingAll_ = false;                        // closeAllDocuments is asking
  std::vector<std::string> opening_;               // the files being read for a new document, resolved
  FileSystem* fileSystem_ = &systemFileSystem();
};

}  // namespace trellwick
