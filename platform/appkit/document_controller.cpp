#include "platform/appkit/document_controller.h"

#include <cxxabi.h>

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/appkit/alert.h"
#include "platform/appkit/application.h"
#include "platform/appkit/document.h"
#include "platform/appkit/error.h"
#include "platform/appkit/open_panel.h"
#include "platform/appkit/resource_classes.h"
#include "platform/appkit/save_panel.h"
#include "platform/appkit/text_conversion.h"
#include "platform/foundation/file_path.h"
#include "platform/foundation/file_saving.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/text.h"

namespace trellwick {
namespace {

Q_LOGGING_CATEGORY(recentLog, "trellwick.recent")

// The menu shows this many of the list's files.
constexpr std::size_t kRecentDocumentsShown = 10;

// An alert about the file at `path`, with OK; `message` holds %1 for the file's quoted name.
void showFileAlert(const std::string& path, const QString& message, const std::string& reason) {
  Alert alert;
  alert.setFileName(path);
  alert.setMessageText(toText(message.arg(toQString(quotedFileName(path)))));
  alert.setInformativeText(toText(QString::fromStdString(reason)));
  alert.runModal();
}

void showOpenFailure(const std::string& path, const std::string& reason) {
  showFileAlert(path, QStringLiteral("The document %1 could not be opened."), reason);
}

QString applicationName() {
  const Application* application = Application::sharedApplication();
  if (application && !application->description().name.empty())
    return QString::fromStdString(application->description().name);
  return QApplication::applicationDisplayName();
}

// A save in place of the file at `path` that was cut short left the file's previous version in a
// hidden copy beside it: asks whether to put that back (the default) or to keep the file as it is.
// Either answer changes what is on disk, so the alert has no button that Escape presses: the user
// picks one. True when the file is to be opened now: restored, or kept (the copy removed, or, where it
// cannot be, said so). A restore that fails keeps both, says why, and opens nothing. `resolved` is
// `path` resolved (canonicalPath), `found` whether that led to the file: then the copy is looked for
// beside it without resolving the path again.
bool settleInterruptedSave(const std::string& path, const std::string& resolved, bool found,
                           FileSystem& fileSystem) {
  if (found ? !findInterruptedSaveOfResolvedPath(resolved, fileSystem)
            : !findInterruptedSave(path, fileSystem))
    return true;
  std::unique_ptr<Alert> alert = Alert::alertWithMessageText(
      toText(QStringLiteral("%1 was not saved completely.").arg(toQString(quotedFileName(path)))),
      u"&Restore Previous Version", TextView(), u"&Keep File as It Is",
      toText(QStringLiteral("A save of this file was cut short. %1 kept the previous version beside it.")
                 .arg(applicationName())));
  alert->setFileName(path);
  std::string reason;
  if (alert->runModal() == NSAlertDefaultReturn) {
    if (restoreInterruptedSave(path, &reason, fileSystem)) return true;
    showFileAlert(path, QStringLiteral("The previous version of %1 could not be restored."), reason);
    return false;
  }
  if (!discardInterruptedSave(path, &reason, fileSystem))
    showFileAlert(path, QStringLiteral("The previous version of %1 could not be removed."), reason);
  return true;
}

// Extensions are ASCII ("vmx"); a file's may be in any letter case.
bool sameExtension(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The name of the class of `type`, as the source spells it.
std::string className(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? name.get() : type.name();
}

}  // namespace

std::unique_ptr<DocumentController> DocumentController::shared_;

DocumentController::DocumentController() : purgeContext_(std::make_unique<QObject>()) {
  registerAction("openDocument:", &DocumentController::openDocumentAction);
  registerAction("openRecentDocument:", &DocumentController::openRecentDocumentAction);
  registerAction("clearRecentDocuments:", &DocumentController::clearRecentDocumentsAction);
}

namespace {

RecentDocumentKind recentKindOf(const std::vector<DocumentType>& types) {
  RecentDocumentKind kind;
  for (const DocumentType& type : types) {
    kind.mimeTypes.insert(kind.mimeTypes.end(), type.mimeTypes.begin(), type.mimeTypes.end());
    kind.extensions.insert(kind.extensions.end(), type.extensions.begin(), type.extensions.end());
  }
  return kind;
}

}  // namespace

std::vector<std::string> DocumentController::recentDocumentPaths() const {
  std::vector<std::string> paths;
  std::string reason;
  // A list that cannot be read shows as an empty one; it is left as it is.
  if (!readRecentDocuments(recentDocumentsListPath(), recentKindOf(documentTypes_), kRecentDocumentsShown,
                           &paths, &reason))
    qCInfo(recentLog, "%s", reason.c_str());
  return paths;
}

void DocumentController::noteNewRecentDocument(const std::string& path, const std::string& typeName) {
  std::string mimeType;
  for (const DocumentType& type : documentTypes_)
    if (type.name == typeName && !type.mimeTypes.empty()) mimeType = type.mimeTypes.front();
  // The command the list's readers start to open a file with this program again, by the name it was
  // started with.
  const std::string program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
  const RecentApplication application{applicationName().toStdString(), program + " %u"};
  std::string reason;
  if (!noteRecentDocument(recentDocumentsListPath(), path, mimeType, application, &reason))
    qCInfo(recentLog, "The file was not added to the recently used files: %s", reason.c_str());
}

void DocumentController::clearRecentDocuments() {
  std::string reason;
  if (!trellwick::clearRecentDocuments(recentDocumentsListPath(), recentKindOf(documentTypes_), &reason))
    qCInfo(recentLog, "The recently used files were not cleared: %s", reason.c_str());
}

bool DocumentController::validateUserInterfaceItem(UserInterfaceItem& item) {
  if (item.action() == "clearRecentDocuments:") return !recentDocumentPaths().empty();
  return Responder::validateUserInterfaceItem(item);
}

DocumentController::~DocumentController() {
  closed_.clear();
  owned_.clear();
}

void DocumentController::releaseSharedDocumentController() { shared_.reset(); }

void DocumentController::sharedControllerIsNotA(const std::type_info& requested) {
  qFatal("The shared document controller was asked for as a %s, but it is a %s.",
         className(requested).c_str(), className(typeid(*shared_)).c_str());
}

std::vector<std::string> DocumentController::fileExtensions() const {
  std::vector<std::string> extensions;
  for (const DocumentType& type : documentTypes_)
    for (const std::string& extension : type.extensions)
      if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
        extensions.push_back(extension);
  return extensions;
}

const DocumentType* DocumentController::typeForFile(const std::string& path) const {
  if (documentTypes_.empty()) return nullptr;
  const std::string suffix = pathExtension(path);
  for (const DocumentType& type : documentTypes_)
    for (const std::string& extension : type.extensions)
      if (sameExtension(suffix, extension)) return &type;
  return &documentTypes_.front();
}

std::unique_ptr<Document> DocumentController::makeDocumentOfType(const DocumentType& type) {
  const auto& documents = resourceClasses().documents;
  const auto make = documents.find(type.className);
  std::unique_ptr<Document> document = make == documents.end() ? nullptr : make->second();
  if (document) document->fileSystem_ = fileSystem_;
  return document;
}

std::vector<Document*> DocumentController::documents() const {
  std::vector<Document*> documents;
  for (const auto& document : owned_) documents.push_back(document.get());
  return documents;
}

Document* DocumentController::documentForFileName(const std::string& path) const {
  const std::string absolute = absolutePath(path);
  return documentOfFile(absolute, canonicalPath(absolute, *fileSystem_));
}

Document* DocumentController::documentOfFile(const std::string& absolute, const std::string& resolved) const {
  // One spelling per file: symbolic links and ".." resolved where the file exists. Each document's was
  // resolved when it opened its file or saved as another; its name as it stands matches too, for a
  // file that has since gone.
  for (const auto& document : owned_)
    if (!document->fileName().empty() &&
        (document->fileName() == absolute || document->resolvedFileName_ == resolved))
      return document.get();
  return nullptr;
}

Document* DocumentController::openDocumentWithContentsOfFile(const std::string& path) {
  const std::string absolute = absolutePath(path);
  // Resolved once, for the open documents' files, the look for an interrupted save and the document.
  bool found = false;
  const std::string resolved = canonicalPath(absolute, *fileSystem_, &found);
  if (Document* open = documentOfFile(absolute, resolved)) {
    open->showWindows();
    noteNewRecentDocument(open->fileName(), open->fileType_);
    return open;
  }
  const DocumentType* type = typeForFile(absolute);
  std::unique_ptr<Document> document = type ? makeDocumentOfType(*type) : nullptr;
  if (!document) {
    showOpenFailure(absolute, "The application knows no document class for this file.");
    return nullptr;
  }
  // The other windows take input while a long read runs: the same file asked for again meanwhile is
  // left to the read that has it.
  if (std::find(opening_.begin(), opening_.end(), resolved) != opening_.end()) return nullptr;
  opening_.push_back(resolved);
  struct Opened {
    std::vector<std::string>& opening;
    const std::string& file;
    ~Opened() { opening.erase(std::find(opening.begin(), opening.end(), file)); }
  } opened{opening_, resolved};
  if (!settleInterruptedSave(absolute, resolved, found, *fileSystem_)) return nullptr;
  Error error;
  if (!document->readFromFile(absolute, type->name, &error)) {
    // The document has told the user already when it answers the user-cancelled error.
    if (error.isOutOfMemory())
      runNotEnoughMemoryAlert(nullptr, absolute, u"open", notEnoughMemoryText(error, kFreeMemoryAndRetry));
    else if (!error.isUserCancelled())
      showOpenFailure(absolute,
                      error.description.empty() ? "The file could not be read." : error.description);
    return nullptr;
  }
  document->resolvedFileName_ = resolved;
  const std::string typeName = type->name;
  Document* shown = addAndShow(std::move(document), absolute);
  if (shown) noteNewRecentDocument(absolute, typeName);
  return shown;
}

Document* DocumentController::addAndShow(std::unique_ptr<Document> document, const std::string& name) {
  Document* opened = document.get();
  addDocument(std::move(document));
  Error error;
  bool loaded = false;
  try {
    loaded = opened->makeWindowControllers(&error);
  } catch (const std::bad_alloc&) {
    // Filling the window (the table's first sort of a large file) did not fit: the file opens not at
    // all rather than in a window that shows part of it.
    removeDocument(opened);
    runNotEnoughMemoryAlert(nullptr, name, u"open", kFreeMemoryAndRetry);
    return nullptr;
  }
  if (!loaded) {
    removeDocument(opened);
    showOpenFailure(name, error.description);
    return nullptr;
  }
  opened->showWindows();
  return opened;
}

int DocumentController::openDocument() {
  OpenPanel panel;
  panel.setDocumentTypes(documentTypes_);
  int answer = runModalOpenPanel(panel, fileExtensions());
  if (answer == NSOKButton)
    for (const std::string& file : panel.filenames()) openDocumentWithContentsOfFile(file);
  return answer;
}

int DocumentController::runModalOpenPanel(OpenPanel& openPanel, const std::vector<std::string>& types) {
  Application::giveWindowsTheIcon();
  return openPanel.runModalForTypes(types);
}

bool DocumentController::closeAllDocuments() {
  // A question is modal to its document's window only. While it waits, the other windows can close
  // their documents, open new ones or change theirs (which withdraws their approval), or Quit again,
  // which is declined: so the list is looked at afresh after each answer.
  if (closingAll_ || !opening_.empty()) return false;
  closingAll_ = true;
  for (const auto& document : owned_) document->closeApproved_ = false;
  bool approved = true;
  while (approved) {
    const auto next =
        std::find_if(owned_.begin(), owned_.end(), [](auto& item) { return !item->closeApproved_; });
    if (next == owned_.end()) break;
    Document* document = next->get();
    approved = document->canCloseDocument();
    // The answer may have closed it (the user closed it from its window meanwhile).
    if (approved && documentIsOpen(document)) document->closeApproved_ = true;
  }
  closingAll_ = false;
  if (!approved) return false;
  for (Document* document : documents()) document->close();
  return true;
}

bool DocumentController::documentIsOpen(const Document* document) const {
  return std::any_of(owned_.begin(), owned_.end(), [document](auto& item) { return item.get() == document; });
}

void DocumentController::addDocument(std::unique_ptr<Document> document) {
  document->documentController_ = this;
  if (document->resolvedFileName_.empty() && !document->fileName_.empty())
    document->resolvedFileName_ = canonicalPath(document->fileName_, document->fileSystem());
  owned_.push_back(std::move(document));
}

void DocumentController::removeDocument(Document* document) {
  auto owned =
      std::find_if(owned_.begin(), owned_.end(), [document](auto& item) { return item.get() == document; });
  if (owned == owned_.end()) return;
  // The document may be in the middle of its own call (its window's close event): free it once
  // control is back in the event loop.
  closed_.push_back(std::move(*owned));
  owned_.erase(owned);
  QTimer::singleShot(0, purgeContext_.get(), [this] { closed_.clear(); });
  if (owned_.empty())
    if (Application* application = Application::sharedApplication()) application->documentWindowsDidClose();
}

}  // namespace trellwick
