#pragma once

// Paths as bytes. A file's name on Linux is any bytes but '/' and NUL, in no encoding the system
// knows of, so a path stays the bytes that the user gave (the command line, a drop, a panel) all the
// way to the system calls: these work on the bytes alone, and a name is decoded only to be shown
// (platform/appkit/file_name_conversion.h).

#include <string>
#include <string_view>

#include "platform/foundation/file_system.h"

namespace trellwick {

// `path` made absolute against the current folder, with repeated and trailing slashes, "." and ".."
// taken out by their spelling alone (a symbolic link is not followed). Empty stays empty: it names no
// file.
std::string absolutePath(std::string_view path);

// The path of the file that `path` leads to, every symbolic link and ".." resolved (realpath(3), one call
// of `fileSystem`): one spelling per file. absolutePath(path) when it leads to no file, and then *found,
// when asked for, is false; when it is true, the answer has no symbolic link left in it.
std::string canonicalPath(std::string_view path, FileSystem& fileSystem = systemFileSystem(),
                          bool* found = nullptr);

// The name after the last '/': "b.vmx" of "/a/b.vmx", empty for "/a/".
std::string lastPathComponent(std::string_view path);

// The folder that holds the file at `path`: "/a" of "/a/b.vmx", "/" of "/b.vmx", and "." of a name
// alone, "b.vmx", which is in the current folder.
std::string folderOfPath(std::string_view path);

// What follows the last '.' of the last component: "vmx" of "/a/b.vmx" and of "/a/.vmx", "gz" of
// "x.tar.gz"; empty when it has no '.'.
std::string pathExtension(std::string_view path);

}  // namespace trellwick
