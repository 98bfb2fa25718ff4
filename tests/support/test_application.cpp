#include "tests/support/test_application.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/appkit/application.h"
#include "platform/appkit/nib_file_loading.h"

namespace trellwick::testing {

using trellwick::GuardedApplication;

QApplication& testApplication() {
  static int argc = 1;
  static char name[] = "trellwick-test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    // Opening and saving register files in the desktop's list of recently used files: the tests'
    // go to a list of their own, never the user's. A test of the list names a folder of its own.
    static QTemporaryDir dataHome;
    if (dataHome.isValid()) setenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit().constData(), 1);
    // The answerer drives Qt's own file dialog: the desktop's, where a platform theme offers one, is
    // another program's window.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // The tests load changed copies of the forms, and forms of their own, from .ui files.
    useNibFiles();
    auto* app = new GuardedApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
  }();
  return *application;
}

}  // namespace trellwick::testing
