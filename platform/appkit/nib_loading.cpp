#include "platform/appkit/nib_loading.h"

#include <QAction>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QStringList>
#include <QUiLoader>
#include <cstddef>
#include <utility>
#include <vector>

namespace trellwick {
namespace {

// Until restored, Qt looks for plugins in no folder. A form loader, as it is made, loads every plugin
// of the designer's that it finds in the library paths, each with the libraries it needs (one brings
// the whole of Qt Quick), which takes longer than the rest of the window; the resources name only Qt's
// own widgets and the classes the loader below makes. Made before the loader and restored once it is
// made, so that the widgets it makes find Qt's other plugins (image formats, say) as ever.
class NoPluginFoldersYet {
 protected:
  NoPluginFoldersYet() : paths_(QCoreApplication::libraryPaths()) { QCoreApplication::setLibraryPaths({}); }
  void restorePluginFolders() { QCoreApplication::setLibraryPaths(paths_); }

 private:
  QStringList paths_;
};

// Makes the form's widgets and layouts, and notes the first class it names that Qt cannot make: Qt
// would leave that part out and load the rest.
class Loader : private NoPluginFoldersYet, public QUiLoader {
 public:
  explicit Loader(const std::function<QMainWindow*()>& makeMainWindow) : makeMainWindow_(makeMainWindow) {
    restorePluginFolders();
  }
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    if (!parent && className == QLatin1String("QMainWindow") && makeMainWindow_) {
      QMainWindow* window = makeMainWindow_();
      window->setObjectName(name);
      return window;
    }
    QWidget* widget = QUiLoader::createWidget(className, parent, name);
    if (!widget) noteUnknownClass(className);
    return widget;
  }

  QLayout* createLayout(const QString& className, QObject* parent, const QString& name) override {
    QLayout* layout = QUiLoader::createLayout(className, parent, name);
    if (!layout) noteUnknownClass(className);
    return layout;
  }

  // The first class the form named that Qt has not; empty when it has them all.
  const std::string& unknownClass() const { return unknownClass_; }

 private:
  void noteUnknownClass(const QString& className) {
    if (unknownClass_.empty()) unknownClass_ = className.toStdString();
  }

  const std::function<QMainWindow*()>& makeMainWindow_;
  std::string unknownClass_;
};

std::vector<CompiledNib>& compiledNibs() {
  static std::vector<CompiledNib> nibs;
  return nibs;
}

}  // namespace

void setCompiledNibs(std::vector<CompiledNib> nibs) { compiledNibs() = std::move(nibs); }

bool readNib(const std::string& path, Nib* nib, Error* error) {
  for (const CompiledNib& compiled : compiledNibs()) {
    if (compiled.path != path) continue;
    nib->path = path;
    nib->bytes.clear();
    nib->compiled = compiled.build;
    return true;
  }
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    return failWith(error, "The resource " + path + " cannot be read: " + file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return failWith(error, "The resource " + path + " cannot be read: " + file.errorString().toStdString());
  nib->path = path;
  nib->bytes.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  nib->compiled = nullptr;
  return true;
}

QWidget* loadNib(const Nib& nib, const std::function<QMainWindow*()>& makeMainWindow, Error* error) {
  // The build checked what a compiled form names: it makes only classes that the program has.
  if (nib.compiled) return nib.compiled(makeMainWindow);
  const std::string& path = nib.path;
  // Read in place: the buffer only reads the bytes, which outlive it.
  QByteArray bytes = QByteArray::fromRawData(nib.bytes.data(), static_cast<qsizetype>(nib.bytes.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  Loader loader(makeMainWindow);
  QWidget* widget = loader.load(&buffer);
  if (!widget) {
    failWith(error, "The resource " + path + " cannot be loaded: " + loader.errorString().toStdString());
    return nullptr;
  }
  if (!loader.unknownClass().empty()) {
    delete widget;
    failWith(error, "The resource " + path + " names the class " + loader.unknownClass() +
                        ", which the application does not have.");
    return nullptr;
  }
  return widget;
}

QWidget* loadNib(const std::string& path, const std::function<QMainWindow*()>& makeMainWindow, Error* error) {
  Nib nib;
  if (!readNib(path, &nib, error)) return nullptr;
  return loadNib(nib, makeMainWindow, error);
}

QMenuBar* loadMenuBar(const Nib& nib, std::string* delegateClass, Error* error) {
  const std::string& path = nib.path;
  QWidget* form = loadNib(nib, {}, error);
  if (!form) return nullptr;
  if (delegateClass) *delegateClass = form->property("delegateClass").toString().toStdString();
  QMenuBar* bar = qobject_cast<QMenuBar*>(form);
  if (!bar) bar = form->findChild<QMenuBar*>();
  if (!bar) {
    delete form;
    failWith(error, "The resource " + path + " has no menu bar.");
    return nullptr;
  }
  if (bar != form) {
    // The form's actions belong to its top level; they go with the menu bar.
    for (QAction* action : form->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) action->setParent(bar);
    bar->setParent(nullptr);
    delete form;
  }
  return bar;
}

}  // namespace trellwick
