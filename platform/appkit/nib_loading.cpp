/*
 * Turns nibs into widget trees by one of two routes: the builder of a compiled form, or the loader
 * set for .ui files. readNib picks the route by filling either the bytes or the builder of the
 * Nib, loadNib follows it, and loadMenuBar takes the menu bar out of the form that loadNib made.
 * The compiled forms and the loader are process-wide and read without a lock. A nib already read
 * keeps its route when setCompiledNibs is called later, while the loader is looked up at each
 * load.
 */
#include "platform/appkit/nib_loading.h"

#include <QAction>
#include <QByteArray>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <cstddef>
#include <utility>

namespace trellwick {
namespace {

// Local to the function, so that the list is constructed at its first use, even from another
// file's static initializer.
std::vector<CompiledNib>& compiledNibs() {
  static std::vector<CompiledNib> nibs;
  return nibs;
}

// Constant-initialized, so that a loader set while the program starts (before main) is kept.
NibFileLoader nibFileLoader = nullptr;

}  // namespace

void setCompiledNibs(std::vector<CompiledNib> nibs) { compiledNibs() = std::move(nibs); }

void setNibFileLoader(NibFileLoader loader) { nibFileLoader = loader; }

bool readNib(const std::string& path, Nib* nib, Error* error) {
  // Paths match only when spelled alike, and the first of two entries with the same path wins.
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
  // A caller may reuse a Nib that held a compiled form; loadNib would build that form again if its
  // builder stayed.
  nib->compiled = nullptr;
  return true;
}

QWidget* loadNib(const Nib& nib, const std::function<QMainWindow*()>& makeMainWindow, Error* error) {
  // The build checked what a compiled form names: it makes only classes that the program has.
  if (nib.compiled) return nib.compiled(makeMainWindow);
  if (!nibFileLoader) {
    failWith(error, "The resource " + nib.path + " cannot be loaded: the application makes only the forms " +
                        "compiled into it.");
    return nullptr;
  }
  return nibFileLoader(nib, makeMainWindow, error);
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
  // Taken while the form still exists, and empty when it lacks the property.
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
    // Deleting a form deletes its children, so the bar leaves it first and passes to the caller
    // without a parent.
    bar->setParent(nullptr);
    delete form;
  }
  return bar;
}

}  // namespace trellwick
