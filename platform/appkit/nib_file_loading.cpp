// Forms read from their .ui files as the program runs, with Qt's form loader. The program itself
// makes only the forms compiled into it (setCompiledNibs), and so does without the loader and the
// libraries that it brings (OpenGL among them), which every start would load. The tests link this
// library: they load changed copies of the forms, and forms of their own, once useNibFiles has made it
// the loader of nib files.

#include "platform/appkit/nib_file_loading.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QLayout>
#include <QMainWindow>
#include <QStringList>
#include <QUiLoader>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/appkit/nib_loading.h"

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

QWidget* loadNibFile(const Nib& nib, const std::function<QMainWindow*()>& makeMainWindow, Error* error) {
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

}  // namespace

void useNibFiles() { setNibFileLoader(&loadNibFile); }

}  // namespace trellwick
