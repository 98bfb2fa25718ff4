#include "platform/appkit/save_panel.h"

#include <QApplication>
#include <QFileDialog>

#include "platform/appkit/open_panel.h"

namespace trellwick {

int SavePanel::runModalForTypes(const std::vector<std::string>& types) { return runDialog(types, false); }

int OpenPanel::runModalForTypes(const std::vector<std::string>& types) { return runDialog(types, true); }

int SavePanel::runDialog(const std::vector<std::string>& types, bool open) {
  // Qt's own dialog, not the desktop's, so that it behaves the same everywhere and tests can drive it.
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
  QStringList patterns;
  for (const std::string& type : types) patterns << QStringLiteral("*.") + QString::fromStdString(type);
  QStringList filters;
  if (!patterns.isEmpty()) filters << QStringLiteral("Documents (%1)").arg(patterns.join(QLatin1Char(' ')));
  filters << QStringLiteral("All files (*)");
  dialog.setNameFilters(filters);
  if (!open && !types.empty()) dialog.setDefaultSuffix(QString::fromStdString(types.front()));
  if (!directory_.empty()) dialog.setDirectory(QString::fromStdString(directory_));
  if (!nameField_.empty()) dialog.selectFile(QString::fromStdString(nameField_));

  filenames_.clear();
  if (dialog.exec() != QDialog::Accepted) return NSCancelButton;
  for (const QString& file : dialog.selectedFiles()) filenames_.push_back(file.toStdString());
  return filenames_.empty() ? NSCancelButton : NSOKButton;
}

}  // namespace trellwick
