#include "platform/appkit/resource_classes.h"

#include <utility>

#include "platform/appkit/application.h"
#include "platform/appkit/document.h"

namespace trellwick {
namespace {

ResourceClasses& table() {
  static ResourceClasses classes;
  return classes;
}

}  // namespace

void setResourceClasses(ResourceClasses classes) { table() = std::move(classes); }

const ResourceClasses& resourceClasses() { return table(); }

}  // namespace trellwick
