#pragma once

// Loading Qt Designer files (the platform's window and menu resources). Used inside platform/appkit.

#include <functional>
#include <string>

#include "platform/appkit/error.h"

class QMainWindow;
class QMenuBar;
class QWidget;

namespace trellwick {

// A .ui file read into memory, so that its widgets can be made as often as they are needed without
// reading it again.
struct Nib {
  std::string path;  // where it was read from, for the messages about it
  std::string bytes;
};

// Reads the .ui file at `path` (":/..." or on disk) into *nib; false with *error set when it cannot be
// read.
bool readNib(const std::string& path, Nib* nib, Error* error);

// The widget tree of `nib`, or null with *error set, also when the file names a widget or layout class
// that Qt has not. When the form's top level is a QMainWindow it is made by `makeMainWindow`, so that
// it can be a subclass.
QWidget* loadNib(const Nib& nib, const std::function<QMainWindow*()>& makeMainWindow, Error* error);
// loadNib of the .ui file at `path`, read for this once.
QWidget* loadNib(const std::string& path, const std::function<QMainWindow*()>& makeMainWindow, Error* error);

// The menu bar of the main menu resource `nib` (a QMainWindow form with a menu bar, or a form that is a
// QMenuBar), with the form's actions moved into it; `delegateClass` gets the form's `delegateClass`
// property. Null with *error set when the file has no menu bar.
QMenuBar* loadMenuBar(const Nib& nib, std::string* delegateClass, Error* error);

}  // namespace trellwick
