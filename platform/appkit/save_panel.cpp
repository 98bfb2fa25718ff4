#include "platform/appkit/save_panel.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "platform/appkit/file_name_conversion.h"
#include "platform/appkit/open_panel.h"

namespace trellwick {
namespace {

// Qt's file dialog keeps its history, last folder and layout in QtProject.conf in the user's
// configuration folder (QSettings, user scope), writing it whenever a dialog is destroyed, and has no
// option to stop it. The application keeps no settings of its own, so QSettings' user scope is sent
// where no file can be made: the dialog starts afresh each time and writes nothing.
void keepDialogStateUnwritten() {
  static const bool redirected = [] {
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
    return true;
  }();
  (void)redirected;
}

// The filters for files with `extensions`: a MIME type filter for each document type the MIME
// database knows (empty when one is unknown), else name filters.
struct Filters {
  QStringList mimeTypes;
  QStringList names;
};

Filters filtersFor(const std::vector<DocumentType>& documentTypes,
                   const std::vector<std::string>& extensions) {
  const QMimeDatabase database;
  Filters filters;
  bool allKnown = !extensions.empty();
  std::vector<std::string> left = extensions;
  for (const DocumentType& type : documentTypes) {
    QStringList patterns;
    for (const std::string& extension : type.extensions) {
      auto at = std::find(left.begin(), left.end(), extension);
      if (at == left.end()) continue;
      patterns << QStringLiteral("*.") + QString::fromStdString(extension);
      left.erase(at);
    }
    if (patterns.isEmpty()) continue;
    filters.names << QStringLiteral("%1 (%2)").arg(QString::fromStdString(type.name), patterns.join(' '));
    const QMimeType mime = type.mimeTypes.empty()
                               ? QMimeType()
                               : database.mimeTypeForName(QString::fromStdString(type.mimeTypes.front()));
    if (mime.isValid() && !mime.isDefault())
      filters.mimeTypes << mime.name();
    else
      allKnown = false;
  }
  if (!left.empty()) {
    allKnown = false;
    QStringList patterns;
    for (const std::string& extension : left)
      patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    filters.names << QStringLiteral("Documents (%1)").arg(patterns.join(' '));
  }
  filters.names << QStringLiteral("All files (*)");
  if (allKnown)
    filters.mimeTypes << QStringLiteral("application/octet-stream");  // Qt's "All files (*)"
  else
    filters.mimeTypes.clear();
  return filters;
}

// Qt's own dialog (the desktop's lays itself out) shows its list's columns whole: each column but the
// name's fits its title and contents, the name column takes the rest, and as a folder's files show
// the dialog widens, as far as the screen allows, until the longest name shown fits too. The list of
// its detail mode is the dialog's one tree view.
void showColumnsWhole(QFileDialog& dialog) {
  auto* details = dialog.findChild<QTreeView*>();
  auto* files = dialog.findChild<QFileSystemModel*>();
  if (!details || !files) return;
  QHeaderView* header = details->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < header->count(); ++column)
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  const QFontMetrics metrics = dialog.fontMetrics();
  dialog.resize(std::max(dialog.width(), 56 * metrics.horizontalAdvance(QLatin1Char('M'))),
                std::max(dialog.height(), 30 * metrics.height()));
  auto fit = [&dialog, details, header] {
    const QAbstractItemView* view = details;  // where the width a column's contents need is public
    int needed = 0;
    for (int column = 0; column < header->count(); ++column)
      if (!header->isSectionHidden(column))
        needed += std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
    const int missing = needed - details->viewport()->width();
    if (missing <= 0) return;
    const int widest =
        dialog.screen() ? dialog.screen()->availableGeometry().width() : dialog.width() + missing;
    dialog.resize(std::min(dialog.width() + missing, widest), dialog.height());
  };
  // Files arrive in batches while the folder is read; the list is laid out once control is back in
  // the event loop.
  QObject::connect(files, &QAbstractItemModel::rowsInserted, &dialog,
                   [&dialog, fit] { QTimer::singleShot(0, &dialog, fit); });
}

}  // namespace

int SavePanel::runModalForTypes(const std::vector<std::string>& types) { return runDialog(types, false); }

int OpenPanel::runModalForTypes(const std::vector<std::string>& types) { return runDialog(types, true); }

int SavePanel::runDialog(const std::vector<std::string>& types, bool open) {
  keepDialogStateUnwritten();
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
  const Filters filters = filtersFor(documentTypes_, types);
  if (!filters.mimeTypes.isEmpty())
    dialog.setMimeTypeFilters(filters.mimeTypes);
  else
    dialog.setNameFilters(filters.names);
  if (!open && !types.empty()) dialog.setDefaultSuffix(QString::fromStdString(types.front()));
  if (!directory_.empty()) dialog.setDirectory(decodedFileName(directory_));
  if (!nameField_.empty()) dialog.selectFile(decodedFileName(nameField_));
  showColumnsWhole(dialog);

  filenames_.clear();
  if (dialog.exec() != QDialog::Accepted) return NSCancelButton;
  // The file proposed, as the panel shows it: a name that is not UTF-8 comes back from the panel with
  // U+FFFD in place of its bytes, and is taken as the bytes it was proposed with.
  std::string proposed;
  if (!directory_.empty() && !nameField_.empty())
    proposed = (directory_.back() == '/' ? directory_ : directory_ + "/") + nameField_;
  // The panel names its files by URL: the desktop's panel gives the bytes of a name in its
  // percent-encoding, where the text of the name would have lost them. A file that is not local keeps
  // its URL, which opens nothing and is named in the alert that says so.
  for (const QUrl& url : dialog.selectedUrls()) {
    const std::string file =
        url.isLocalFile() ? localFilePath(url) : encodedFileName(url.toString(QUrl::PreferLocalFile));
    filenames_.push_back(!proposed.empty() && decodedFileName(file) == decodedFileName(proposed) ? proposed
                                                                                                 : file);
  }
  return filenames_.empty() ? NSCancelButton : NSOKButton;
}

}  // namespace trellwick
