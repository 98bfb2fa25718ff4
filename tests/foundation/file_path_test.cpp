// Paths as bytes: made absolute, resolved and taken apart without decoding, so that a name that is not
// UTF-8 (a Latin-1 "caf\xE9.vmx") keeps every byte.

#include "platform/foundation/file_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace trellwick {
namespace {

// A folder of the test's own, the current folder while it lives.
class FilePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/trellwick-path.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    before = previous;
    std::free(previous);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(before.c_str()), 0);
    std::filesystem::remove_all(folder);
  }
  std::string folder;
  std::string before;
};

TEST_F(FilePathTest, AbsolutePathsAreCleanedByTheirSpellingAndKeepEveryByte) {
  struct Case {
    std::string path;
    std::string absolute;
  };
  const Case cases[] = {
      {"/a//b/./c/../d/", "/a/b/d"},
      {"/", "/"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"/a/caf\xE9.vmx", "/a/caf\xE9.vmx"},
      {"caf\xE9.vmx", folder + "/caf\xE9.vmx"},
      {"./sub/../caf\xE9.vmx", folder + "/caf\xE9.vmx"},
      {"..", folderOfPath(folder)},
      {"", ""},  // names no file
  };
  for (const Case& c : cases) EXPECT_EQ(absolutePath(c.path), c.absolute) << c.path;
}

TEST_F(FilePathTest, CanonicalPathsFollowLinksToTheFileAndFallBackToTheAbsolutePath) {
  std::ofstream(folder + "/caf\xE9.vmx") << "a = 1\n";
  ASSERT_EQ(::mkdir((folder + "/d\xE9j\xE0").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((folder + "/caf\xE9.vmx").c_str(), (folder + "/d\xE9j\xE0/link.vmx").c_str()), 0);
  // The test's folder may itself be reached through a link (/tmp on some systems).
  char* real = ::realpath(folder.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string realFolder = real;
  std::free(real);

  EXPECT_EQ(canonicalPath("d\xE9j\xE0/link.vmx"), realFolder + "/caf\xE9.vmx");
  EXPECT_EQ(canonicalPath(folder + "/d\xE9j\xE0/../caf\xE9.vmx"), realFolder + "/caf\xE9.vmx");
  EXPECT_EQ(canonicalPath("missing/../gone\xE9.vmx"), folder + "/gone\xE9.vmx");

  // Whether the path led to a file: a link to nowhere is no file, and stays as it is spelt.
  ASSERT_EQ(::symlink("nowhere.vmx", (folder + "/dangling.vmx").c_str()), 0);
  struct Case {
    std::string path;
    std::string canonical;
    bool found;
  };
  const Case cases[] = {
      {"d\xE9j\xE0/link.vmx", realFolder + "/caf\xE9.vmx", true},
      {"missing/../gone\xE9.vmx", folder + "/gone\xE9.vmx", false},
      {"./dangling.vmx", folder + "/dangling.vmx", false},
  };
  for (const Case& c : cases) {
    bool found = !c.found;
    EXPECT_EQ(canonicalPath(c.path, systemFileSystem(), &found), c.canonical) << c.path;
    EXPECT_EQ(found, c.found) << c.path;
  }
}

TEST(FilePath, ComponentsFolderAndExtensionAreTakenFromTheBytes) {
  struct Case {
    std::string path;
    std::string last;
    std::string folder;
    std::string extension;
  };
  const Case cases[] = {
      {"/a/caf\xE9.vmx", "caf\xE9.vmx", "/a", "vmx"},
      {"/caf\xE9.VMX", "caf\xE9.VMX", "/", "VMX"},
      {"/a/x.tar.gz", "x.tar.gz", "/a", "gz"},
      {"/a.d/plain", "plain", "/a.d", ""},  // a '.' of the folder is no extension
      {"/a/.vmx", ".vmx", "/a", "vmx"},
      {"/a/", "", "/a", ""},
      {"caf\xE9.vmx", "caf\xE9.vmx", ".", "vmx"},  // a name alone is in the current folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(folderOfPath(c.path), c.folder) << c.path;
    EXPECT_EQ(pathExtension(c.path), c.extension) << c.path;
  }
}

}  // namespace
}  // namespace trellwick
