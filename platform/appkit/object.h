#pragma once

namespace trellwick {

// The root of the classes that the class registry makes by name (application delegates, documents,
// document controllers): polymorphic, so that a made object can be checked for the class expected.
class Object {
 public:
  virtual ~Object() = default;
};

}  // namespace trellwick
