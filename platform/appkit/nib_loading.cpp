#include "platform/appkit/nib_loading.h"

#include <QAction>
#include <QFile>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QUiLoader>

namespace trellwick {
namespace {

// Makes the form's widgets and layouts, and notes the first class it names that Qt cannot make: Qt
// would leave that part out and load the rest.
class Loader : public QUiLoader {
 public:
  explicit Loader(const std::function<QMainWindow*()>& makeMainWindow) : makeMainWindow_(makeMainWindow) {}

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

}  // namespace

QWidget* loadNib(const std::string& path, const std::function<QMainWindow*()>& makeMainWindow, Error* error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    failWith(error, "The resource " + path + " cannot be read: " + file.errorString().toStdString());
    return nullptr;
  }
  Loader loader(makeMainWindow);
  QWidget* widget = loader.load(&file);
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

QMenuBar* loadMenuBar(const std::string& path, std::string* delegateClass, Error* error) {
  QWidget* form = loadNib(path, {}, error);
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
