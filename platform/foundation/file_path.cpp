#include "platform/foundation/file_path.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace trellwick {
namespace {

// The current folder, however long; empty when it cannot be told (it was removed).
std::string currentFolder() {
  std::vector<char> buffer(PATH_MAX);
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

std::string absolutePath(std::string_view path) {
  if (path.empty()) return {};
  std::string whole = path.front() == '/' ? std::string(path) : currentFolder() + "/" + std::string(path);
  std::vector<std::string_view> parts;
  std::string_view rest = whole;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." of the root is the root
      continue;
    }
    parts.push_back(part);
  }
  std::string absolute;
  for (const std::string_view part : parts) {
    absolute += '/';
    absolute += part;
  }
  return absolute.empty() ? "/" : absolute;
}

std::string canonicalPath(std::string_view path, FileSystem& fileSystem, bool* found) {
  std::string resolved;
  const bool led = fileSystem.realpath(std::string(path), &resolved) == 0;
  if (found) *found = led;
  return led ? resolved : absolutePath(path);
}

std::string lastPathComponent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folderOfPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string pathExtension(std::string_view path) {
  const std::string name = lastPathComponent(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace trellwick
