// The entry point: the arguments go to the platform unchanged (it opens the files they name) and its
// result is the exit status. The shell gives no argument a meaning of its own.

#include "platform/appkit/application.h"

int main(int argc, char** argv) { return trellwick::ApplicationMain(argc, argv); }
