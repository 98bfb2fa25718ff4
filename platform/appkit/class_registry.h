#pragma once

// Classes by name, so that resources can name the classes the platform makes: the main menu
// resource names the application delegate class, the application description the document class.

#include <functional>
#include <memory>
#include <string>

#include "platform/appkit/object.h"

namespace trellwick {

class ClassRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Object>()>;

  // Registers (or replaces) the factory for `className`.
  static void registerClass(const std::string& className, Factory factory);
  static bool isRegistered(const std::string& className);

  // A new instance of `className`, or null when the name is unknown.
  static std::unique_ptr<Object> makeObject(const std::string& className);

  // A new instance of `className` as a T, or null when the name is unknown or the class is no T.
  template <class T>
  static std::unique_ptr<T> make(const std::string& className) {
    std::unique_ptr<Object> object = makeObject(className);
    if (auto* typed = dynamic_cast<T*>(object.get())) {
      object.release();
      return std::unique_ptr<T>(typed);
    }
    return nullptr;
  }
};

// Registers T under `className` when constructed; used at namespace scope through the macro below.
template <class T>
struct ClassRegistration {
  explicit ClassRegistration(const char* className) {
    ClassRegistry::registerClass(className, [] { return std::unique_ptr<Object>(new T()); });
  }
};

}  // namespace trellwick

// Registers Class under its own name, at static initialisation. The registration lives in the object
// file that uses the macro: link that file into the executable (not through a static library that
// the linker may drop, unless it is linked whole), or call ClassRegistry::registerClass yourself.
#define TRELLWICK_REGISTER_CLASS(Class) \
  static const ::trellwick::ClassRegistration<Class> trellwickClassRegistration_##Class(#Class)
