// The entry point: the platform learns the classes that the resources name, then takes the arguments
// unchanged (it opens the files they name) and its result is the exit status. The shell gives no
// argument a meaning of its own.

#include "app/application_classes.h"
#include "platform/appkit/application.h"

int main(int argc, char** argv) {
  trellwick::setResourceClasses(trellwick::applicationClasses());
  return trellwick::ApplicationMain(argc, argv);
}
