#include "app/application_classes.h"

#include <functional>
#include <string>

#include "app/app_controller.h"
#include "document/vmx_editor.h"

namespace trellwick {

ResourceClasses applicationClasses() {
  return {.delegates = {{"AppController", makeInstance<AppController>}},
          .documents = {{"VMXEditor", makeInstance<VMXEditor>}}};
}

}  // namespace trellwick
