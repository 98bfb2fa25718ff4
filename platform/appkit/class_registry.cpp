#include "platform/appkit/class_registry.h"

#include <map>

namespace trellwick {
namespace {

// A function-local map, so that registrations made during static initialisation find it ready.
std::map<std::string, ClassRegistry::Factory>& factories() {
  static std::map<std::string, ClassRegistry::Factory> map;
  return map;
}

}  // namespace

void ClassRegistry::registerClass(const std::string& className, Factory factory) {
  factories()[className] = std::move(factory);
}

bool ClassRegistry::isRegistered(const std::string& className) { return factories().count(className) != 0; }

std::unique_ptr<Object> ClassRegistry::makeObject(const std::string& className) {
  auto found = factories().find(className);
  if (found == factories().end()) return nullptr;
  return found->second();
}

}  // namespace trellwick
