#pragma once

// Loading Qt Designer files (the platform's window and menu resources). Used inside platform/appkit.

#include <functional>
#include <string>
#include <vector>

#include "platform/appkit/error.h"

class QMainWindow;
class QMenuBar;
class QWidget;

namespace trellwick {

// Makes the widget tree of a form compiled into the program; `makeMainWindow` as for loadNib.
using CompiledNibBuilder = QWidget* (*)(const std::function<QMainWindow*()>& makeMainWindow);

// A .ui file compiled into the program as it was built (by Qt's uic, see resources/): its builder
// makes the widget tree that loading the file makes, without reading and parsing the file at run
// time, which would take longer than making the widgets.
struct CompiledNib {
  std::string path;  // the resource it was compiled from, ":/resources/VMXEditor.ui"
  CompiledNibBuilder build = nullptr;
};

// Replaces the forms compiled into the program: a nib read from one of their paths is made by its
// builder from then on. None by default: every nib is then read from its .ui file (setNibFileLoader).
void setCompiledNibs(std::vector<CompiledNib> nibs);

struct Nib;
// Makes the widget tree of a nib read from its .ui file, as loadNib does.
using NibFileLoader = QWidget* (*)(const Nib& nib, const std::function<QMainWindow*()>& makeMainWindow,
                                   Error* error);
// Sets the loader of .ui files read as the program runs. The application has none: it makes only the
// forms compiled into it, and leaves Qt's form loader, and the libraries that loader needs, unloaded.
// The tests, which load changed copies of the forms, link the one that Qt's loader makes
// (trellwick_nib_files, which sets itself as the program starts).
void setNibFileLoader(NibFileLoader loader);

// A .ui file read into memory, so that its widgets can be made as often as they are needed without
// reading it again; or the compiled form of one.
struct Nib {
  std::string path;  // where it was read from, for the messages about it
  std::string bytes;
  CompiledNibBuilder compiled = nullptr;  // set, and no bytes read, for a compiled form
};

// Reads the .ui file at `path` (":/..." or on disk) into *nib, or takes the compiled form of it when
// the program has one (setCompiledNibs); false with *error set when it cannot be read.
bool readNib(const std::string& path, Nib* nib, Error* error);

// The widget tree of `nib`, or null with *error set, also when the file names a widget or layout class
// that Qt has not, and when the nib is not compiled and the program has no loader of .ui files. When the
// form's top level is a QMainWindow it is made by `makeMainWindow`, so that it can be a subclass.
QWidget* loadNib(const Nib& nib, const std::function<QMainWindow*()>& makeMainWindow, Error* error);
// loadNib of the .ui file at `path`, read for this once.
QWidget* loadNib(const std::string& path, const std::function<QMainWindow*()>& makeMainWindow, Error* error);

// The menu bar of the main menu resource `nib` (a QMainWindow form with a menu bar, or a form that is a
// QMenuBar), with the form's actions moved into it; `delegateClass` gets the form's `delegateClass`
// property. Null with *error set when the file has no menu bar.
QMenuBar* loadMenuBar(const Nib& nib, std::string* delegateClass, Error* error);

}  // namespace trellwick
