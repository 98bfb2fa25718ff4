#include "platform/appkit/nib_loading.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QUiLoader>

namespace trellwick {
namespace {

class Loader : public QUiLoader {
 public:
  explicit Loader(const std::function<QMainWindow*()>& makeMainWindow) : makeMainWindow_(makeMainWindow) {}

  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    if (!parent && className == QLatin1String("QMainWindow") && makeMainWindow_) {
      QMainWindow* window = makeMainWindow_();
      window->setObjectName(name);
      return window;
    }
    return QUiLoader::createWidget(className, parent, name);
  }

 private:
  const std::function<QMainWindow*()>& makeMainWindow_;
};

bool fail(Error* error, const std::string& description) {
  if (error) *error = Error{"TrellwickResource", 1, description};
  return false;
}

}  // namespace

QWidget* loadNib(const std::string& path, const std::function<QMainWindow*()>& makeMainWindow, Error* error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    fail(error, "The resource " + path + " cannot be read: " + file.errorString().toStdString());
    return nullptr;
  }
  Loader loader(makeMainWindow);
  QWidget* widget = loader.load(&file);
  if (!widget)
    fail(error, "The resource " + path + " cannot be loaded: " + loader.errorString().toStdString());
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
    fail(error, "The resource " + path + " has no menu bar.");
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
