#include "tests/support/test_application.h"

#include <QApplication>

#include "platform/appkit/application.h"

namespace trellwick::testing {

using trellwick::GuardedApplication;

QApplication& testApplication() {
  static int argc = 1;
  static char name[] = "trellwick-test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    // The answerer drives Qt's own file dialog: the desktop's, where a platform theme offers one, is
    // another program's window.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    auto* app = new GuardedApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
  }();
  return *application;
}

}  // namespace trellwick::testing
