#pragma once

// What the saving tests share: the texts saved, the selectors of the calls a fault hits, helpers that
// look at files, and a fixture with a folder of the test's own.

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/foundation/faulty_file_system.h"

namespace trellwick::testing {

using Fault = FaultyFileSystem::Fault;
using Names = std::vector<std::string>;

inline const std::string kOriginal = "displayName = \"Old\"\nmemsize = \"512\"\n";
inline const std::string kNew =
    "# Edited\n\ndisplayName = \"New\"\nmemsize = \"1024\"\nnvram = \"vm.nvram\"\n";
inline const std::string kShorter = "a = \"1\"\n";

// Selectors of the calls a fault hits:

inline bool isUnnamedTemporary(const std::string&, int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }
// The new file of a save through a temporary file, unnamed or named; in a save in place, the copy.
inline bool isTemporary(const std::string& path, int flags) {
  return isUnnamedTemporary(path, flags) || (flags & O_CREAT) != 0;
}
// The saved file itself, as the in-place write opens it.
inline bool isTheFile(const std::string& path, int) {
  const std::string name = "/settings.vmx";
  return path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
}
inline bool isAFolder(const std::string& path, int flags) {
  return !isUnnamedTemporary(path, flags) && (flags & O_DIRECTORY) != 0;
}

// The folder lets no file be made in it: neither a new file to replace the file nor a copy of it.
inline const Fault kFolderDenies{"open", EACCES, isTemporary, true};

// Files:

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<unreadable>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// Every name in `folder`, hidden ones too, sorted.
inline Names entries(const std::string& folder) {
  Names names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline struct stat lstatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

class FileSavingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trellwick-saving-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    base = pattern;
  }

  void TearDown() override {
    ::nftw(
        base.c_str(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }

  // A new folder under the test's own, for one case.
  std::string makeFolder(const std::string& name) {
    const std::string folder = base + "/" + name;
    EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
    return folder;
  }

  // `folder`/settings.vmx holding the original bytes, with permissions that no default gives.
  std::string makeOriginal(const std::string& folder) {
    const std::string file = folder + "/settings.vmx";
    writeFile(file, kOriginal);
    EXPECT_EQ(::chmod(file.c_str(), 0640), 0);
    return file;
  }

  // A second name for `file`, beside its folder so that the folder holds only the file.
  std::string linkTo(const std::string& file, const std::string& folder) {
    const std::string other = folder + "-other-name.vmx";
    EXPECT_EQ(::link(file.c_str(), other.c_str()), 0) << std::strerror(errno);
    return other;
  }

  std::string base;
};

}  // namespace trellwick::testing
