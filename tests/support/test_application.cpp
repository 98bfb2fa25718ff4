#include "tests/support/test_application.h"

#include <QApplication>

namespace trellwick::testing {

QApplication& testApplication() {
  static int argc = 1;
  static char name[] = "trellwick-test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    auto* app = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
  }();
  return *application;
}

}  // namespace trellwick::testing
