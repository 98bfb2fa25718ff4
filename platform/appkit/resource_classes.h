#pragma once

// The classes that resources may name, each with the function that makes an instance: the main menu
// names the application's delegate class, the application description the class of each document
// type. The program hands its table to the platform before ApplicationMain; a resource that names a
// class the table lacks stops the start with an error that says so.

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace trellwick {

class ApplicationDelegate;
class Document;

struct ResourceClasses {
  std::map<std::string, std::function<std::unique_ptr<ApplicationDelegate>()>, std::less<>> delegates;
  std::map<std::string, std::function<std::unique_ptr<Document>()>, std::less<>> documents;
};

// A function that makes a T, for an entry of the table.
template <class T>
std::unique_ptr<T> makeInstance() {
  return std::make_unique<T>();
}

// Replaces the table of the run.
void setResourceClasses(ResourceClasses classes);
const ResourceClasses& resourceClasses();

}  // namespace trellwick
