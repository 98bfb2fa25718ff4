// Faults while saving through the real window, in this process: the file changed, replaced or deleted
// by another program since it was opened, a symbolic link to the file, and a full disk (a small
// filesystem of the test's own). Unless the save completed, the file keeps its bytes, the user is told
// why, and the document stays edited with the user's change.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/trust/trust_fixture.h"

namespace trellwick {
namespace {

const std::string kOriginal = "# written by hand\na = \"1\"\n";
const std::string kSaved = kSavedHeader + "a = \"1\"\nedited = yes\n";

class SaveFaultsTest : public TrustTest {
 protected:
  // Opens `file`, adds the entry edited = yes through the fields.
  void openAndEdit(const std::string& file) {
    ASSERT_NE(openFile(file), nullptr);
    add("edited", "yes");
    ASSERT_TRUE(document->isDocumentEdited());
  }

  bool tableShowsTheEdit() const {
    QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row)
      if (model->index(row, 0).data().toString() == "edited") return true;
    return false;
  }

  static ino_t inodeOf(const std::string& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 ? info.st_ino : 0;
  }
};

TEST_F(SaveFaultsTest, AFileChangedOrReplacedOnDiskIsOverwrittenOnlyWhenTheUserSaysSo) {
  struct Case {
    const char* how;
    std::function<void(const std::string& file)> otherProgram;
  };
  const std::string theirs = "other = \"program\"\n";
  const std::vector<Case> cases = {
      {"changed in place", [&](const std::string& file) { writeFile(file, theirs); }},
      {"replaced by a new file",
       [&](const std::string& file) {
         writeFile(file + ".new", theirs);
         ASSERT_EQ(::rename((file + ".new").c_str(), file.c_str()), 0);
       }},
      // Same size and modification time as the original: only the inode tells.
      {"replaced keeping its size and time",
       [&](const std::string& file) {
         std::string same = kOriginal;
         same[same.size() - 3] = '2';
         struct stat before {};
         ASSERT_EQ(::stat(file.c_str(), &before), 0);
         writeFile(file + ".new", same);
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, (file + ".new").c_str(), times, 0), 0);
         ASSERT_EQ(::rename((file + ".new").c_str(), file.c_str()), 0);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    QString name = QString("changed%1.vmx").arg(n++);
    const std::string file = path(name);
    writeFile(file, kOriginal);
    openAndEdit(file);
    c.otherProgram(file);
    const std::string onDisk = readFile(file);
    const std::size_t first = answerer.shown().size();

    answerer.pressButton("Cancel");
    pressSave();
    ASSERT_EQ(answerer.shown().size(), first + 1) << "the user is asked first";
    EXPECT_EQ(answerer.shown()[first].text, "The file \u201C" + name +
                                                "\u201D has been changed by another application since you "
                                                "opened or saved it.");
    EXPECT_EQ(answerer.shown()[first].buttons, (QStringList{"Save Anyway", "Cancel"}));
    // No: both versions stay as they were.
    EXPECT_TRUE(readFile(file) == onDisk) << "the other program's version was touched";
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(tableShowsTheEdit());

    // Yes: the document's version replaces it, and the next save asks nothing.
    answerer.pressButton("Save Anyway");
    pressSave();
    EXPECT_EQ(readFile(file), kSaved);
    EXPECT_FALSE(document->isDocumentEdited());
    pressSave();
    EXPECT_EQ(answerer.shown().size(), first + 2);

    document->close();
    QApplication::processEvents();
  }
}

TEST_F(SaveFaultsTest, AFileDeletedMeanwhileIsWrittenAgain) {
  const std::string file = path("deleted.vmx");
  writeFile(file, kOriginal);
  openAndEdit(file);
  ASSERT_EQ(::unlink(file.c_str()), 0);
  pressSave();
  EXPECT_TRUE(answerer.shown().empty()) << "nothing to ask about: there is no other version";
  EXPECT_EQ(readFile(file), kSaved);
  EXPECT_FALSE(document->isDocumentEdited());

  // Its folder deleted too: the save says why it cannot write it there and offers Save As; cancelled,
  // the document keeps its change.
  add("later", "change");
  ASSERT_EQ(::unlink(file.c_str()), 0);
  const QString folderName = QFileInfo(folder.path()).fileName();
  ASSERT_TRUE(QDir(folder.path()).removeRecursively());
  answerer.pressButton("Cancel");
  pressSave();
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].text,
            "The document \u201C"
            "deleted.vmx\u201D cannot be saved where it was.");
  EXPECT_EQ(
      answerer.shown()[0].informativeText,
      "Its folder \u201C" + folderName + "\u201D was deleted or moved. Choose another place to save it.");
  EXPECT_EQ(answerer.shown()[0].buttons, (QStringList{"Save As…", "Cancel"}));
  EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(SaveFaultsTest, ASymbolicLinkStaysALinkAndItsTargetGetsTheNewText) {
  ASSERT_TRUE(QDir(folder.path()).mkdir("real"));
  const std::string target = path("real/target.vmx");
  writeFile(target, kOriginal);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const std::string link = path("link.vmx");
  ASSERT_EQ(::symlink("real/target.vmx", link.c_str()), 0);  // relative, as people make them
  const ino_t targetInode = inodeOf(target);

  openAndEdit(link);
  pressSave();
  EXPECT_TRUE(answerer.shown().empty());
  EXPECT_FALSE(document->isDocumentEdited());

  struct stat info {};
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
  char pointsTo[256] = {};
  ASSERT_GT(::readlink(link.c_str(), pointsTo, sizeof pointsTo - 1), 0);
  EXPECT_STREQ(pointsTo, "real/target.vmx");
  EXPECT_EQ(readFile(target), kSaved);
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the target keeps its permissions";
  EXPECT_NE(inodeOf(target), targetInode) << "the target was replaced whole, not written in place";
  EXPECT_EQ(QDir(folder.filePath("real")).entryList(QDir::Files), QStringList{"target.vmx"});

  // Another program changing the target is seen through the link.
  writeFile(target, kOriginal);
  answerer.pressButton("Cancel");
  add("second", "edit");
  pressSave();
  EXPECT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(readFile(target), kOriginal);
  EXPECT_TRUE(document->isDocumentEdited());
}

// A filesystem of 256 KiB of the test's own, filled up by another file.
class FullDiskTest : public SaveFaultsTest {
 protected:
  void SetUp() override {
    SaveFaultsTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
    mountPoint = path("small");
    ASSERT_TRUE(QDir(folder.path()).mkdir("small"));
    if (::mount("trellwick-test", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
      GTEST_SKIP() << "cannot mount a small filesystem here (" << std::strerror(errno)
                   << "); the file size limit case of the platform's document tests stands in";
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
    SaveFaultsTest::TearDown();
  }

  // Fills the filesystem but for `spare` bytes.
  void fillUpBut(std::size_t spare) {
    const std::string filler = mountPoint + "/filler";
    QFile out(QString::fromStdString(filler));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const std::string block(4096, '.');
    while (out.write(block.data(), static_cast<qint64>(block.size())) == static_cast<qint64>(block.size())) {
    }
    out.close();
    ASSERT_TRUE(out.resize(out.size() - static_cast<qint64>(spare)));
  }

  std::string mountPoint;
  bool mounted = false;
};

TEST_F(FullDiskTest, AFullDiskFailsTheSaveWithTheReasonAndKeepsTheFile) {
  // About 60 KB of settings, so that the new text cannot fit beside the old.
  std::string original;
  for (int i = 0; i < 1500; ++i)
    original += "setting" + std::to_string(i) + " = \"some value of the file\"\n";
  const std::string file = mountPoint + "/full.vmx";
  writeFile(file, original);
  openAndEdit(file);
  fillUpBut(16 * 1024);

  answerer.pressButton("OK");
  pressSave();
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].text,
            "The document \u201C"
            "full.vmx\u201D could not be saved.");
  EXPECT_EQ(answerer.shown()[0].informativeText, "No space left on device");
  EXPECT_TRUE(readFile(file) == original) << "the original was damaged";
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_TRUE(tableShowsTheEdit());
  EXPECT_EQ(QDir(QString::fromStdString(mountPoint)).entryList(QDir::Files),
            (QStringList{"filler", "full.vmx"}))
      << "no temporary file left";

  // Once there is room again, the same save completes.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(mountPoint + "/filler")));
  pressSave();
  EXPECT_FALSE(document->isDocumentEdited());
  const std::string saved = readFile(file);
  EXPECT_EQ(saved.rfind(kSavedHeader, 0), 0u);
  EXPECT_NE(saved.find("edited = yes\n"), std::string::npos);
}

}  // namespace
}  // namespace trellwick
