#pragma once

// The builder of a form that Qt's uic compiled from a .ui file, for the table of compiled nibs
// (setCompiledNibs): included where the forms are compiled (resources/compiled_nibs.cpp).

#include <QMainWindow>
#include <QWidget>
#include <functional>
#include <type_traits>

#include "platform/appkit/nib_loading.h"

namespace trellwick {
namespace compiled_nib {

// The class of a form's top level: what its setupUi takes.
template <class Setup>
struct TopLevelOf;
template <class Form, class Top>
struct TopLevelOf<void (Form::*)(Top*)> {
  using type = Top;
};

}  // namespace compiled_nib

// Makes the widgets of the uic form `Form` (a Ui:: class) as loadNib makes them of its .ui file: a
// QMainWindow top level by `makeMainWindow` when it is given.
template <class Form>
QWidget* buildCompiledNib(const std::function<QMainWindow*()>& makeMainWindow) {
  using Top = typename compiled_nib::TopLevelOf<decltype(&Form::setupUi)>::type;
  Top* top = nullptr;
  if constexpr (std::is_same_v<Top, QMainWindow>)
    top = makeMainWindow ? makeMainWindow() : new QMainWindow;
  else
    top = new Top;
  Form form;
  form.setupUi(top);
  return top;
}

}  // namespace trellwick
