#include "files/atomic_file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "files/binary_file.h"
#include "files/file_errors.h"
#include "files/intel_hex_file.h"
#include "temp_dir.h"

namespace zembrix {
namespace {

TEST(AtomicFileWriter, ReplacesOnlyOnCommitAndLeavesNoTemporaryFile) {
  testing::TempDir dir;
  const std::string path = dir.Write("settings.ini", "old");
  {
    AtomicFileWriter writer(path);
    writer.Write("new");
    EXPECT_EQ(testing::TempDir::Read(path), "old");
    EXPECT_EQ(dir.EntryCount(), 2u);
  }  // abandoned
  EXPECT_EQ(testing::TempDir::Read(path), "old");
  EXPECT_EQ(dir.EntryCount(), 1u);

  WriteFileAtomically(path, "new");
  EXPECT_EQ(testing::TempDir::Read(path), "new");
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(AtomicFileWriter, KeepsPermissionsAndWritesThroughALink) {
  testing::TempDir dir;
  const std::string real = dir.Write("real.bin", "old");
  ::chmod(real.c_str(), 0640);
  const std::string link = dir.File("link.bin");
  std::filesystem::create_symlink(real, link);
  WriteFileAtomically(link, "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(testing::TempDir::Read(real), "new");
  struct stat info {};
  ::stat(real.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Run as root, a replaced file keeps its owner (a root-run save must not take a user's file away).
TEST(AtomicFileWriter, KeepsTheOwnerWhenRunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  testing::TempDir dir;
  const std::string path = dir.Write("user.hex", "old");
  ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
  WriteFileAtomically(path, "new");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 4322u);
  EXPECT_EQ(testing::TempDir::Read(path), "new");
}

// What is not a regular file is written in place: a FIFO stays a FIFO and its reader gets the bytes, a
// link to a character device leaves the device (and the link) as they were.
TEST(AtomicFileWriter, WritesFifosAndDevicesInPlace) {
  testing::TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = testing::TempDir::Read(fifo); });
  WriteFileAtomically(fifo, "through the pipe");
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  const std::string null_link = dir.File("null");
  std::filesystem::create_symlink("/dev/null", null_link);
  {
    AtomicFileWriter writer(null_link);
    EXPECT_TRUE(writer.InPlace());
    writer.Write("gone");
    writer.Commit();
  }
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink(null_link));
  EXPECT_EQ(dir.EntryCount(), 2u);
}

// Several saves as one: a later one that fails replaces none, and no temporary file stays.
TEST(AtomicFileWriter, ASaveGroupReplacesAllOrNothing) {
  testing::TempDir dir;
  const std::string first = dir.Write("code.bin", "old code");
  const std::string second = dir.Write("eeprom.bin", "old eeprom");
  {
    SaveGroup group;
    WriteFileAtomically(first, "new code");
    EXPECT_EQ(testing::TempDir::Read(first), "old code");
    EXPECT_THROW(WriteFileAtomically(dir.File("missing/eeprom.bin"), "x"), EFileError);
  }
  EXPECT_EQ(testing::TempDir::Read(first), "old code");
  EXPECT_EQ(dir.EntryCount(), 2u);
  {
    SaveGroup group;
    WriteFileAtomically(first, "new code");
    WriteFileAtomically(second, "new eeprom");
    EXPECT_EQ(dir.EntryCount(), 4u);
    group.CommitAll();
  }
  EXPECT_EQ(testing::TempDir::Read(first), "new code");
  EXPECT_EQ(testing::TempDir::Read(second), "new eeprom");
  EXPECT_EQ(dir.EntryCount(), 2u);
}

// A save cut short by a signal that ends the program leaves the old file and no temporary one.
TEST(AtomicFileWriter, AnInterruptedSaveRemovesItsTemporaryFile) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    testing::TempDir dir;
    const std::string path = dir.Write("image.hex", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(signal_number, SIG_DFL);
      AtomicFileWriter writer(path);
      writer.Write("half of the new");
      ::raise(signal_number);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
    EXPECT_EQ(testing::TempDir::Read(path), "old");
    EXPECT_EQ(dir.EntryCount(), 1u) << signal_number;
  }
}

// Under nohup or in a script's background job the signal is ignored: it must not cost the save its file.
TEST(AtomicFileWriter, AnIgnoredSignalLeavesTheSaveAlone) {
  for (int signal_number : {SIGINT, SIGHUP}) {
    testing::TempDir dir;
    const std::string path = dir.Write("image.hex", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(signal_number, SIG_IGN);
      try {
        AtomicFileWriter writer(path);
        writer.Write("new");
        ::raise(signal_number);
        writer.Commit();
      } catch (...) {
        ::_exit(1);
      }
      struct sigaction now {};
      ::sigaction(signal_number, nullptr, &now);
      ::_exit(now.sa_handler == SIG_IGN ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal_number << " " << status;
    EXPECT_EQ(testing::TempDir::Read(path), "new");
  }
}

// A save that runs out of room half-way: the file size limit makes the kernel refuse the writes.
class FailingSave : public ::testing::Test {
 protected:
  void SetUp() override {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  void TearDown() override {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_handler_);
  }
  void LimitFileSize(rlim_t bytes) {
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  rlimit saved_{};
  sighandler_t previous_handler_ = nullptr;
};

TEST_F(FailingSave, LeavesThePreviousFileUntouched) {
  testing::TempDir dir;
  MemoryImage image;
  image.SetDataCount(4 << 20);
  const std::string bin = dir.Write("image.bin", "previous binary");
  const std::string hex = dir.Write("image.hex", "previous hex");
  LimitFileSize(1 << 20);
  EXPECT_THROW(SaveBinFile(bin, image), EFileError);
  EXPECT_THROW(SaveHexFile(hex, image, false), EFileError);
  TearDown();
  EXPECT_EQ(testing::TempDir::Read(bin), "previous binary");
  EXPECT_EQ(testing::TempDir::Read(hex), "previous hex");
  EXPECT_EQ(dir.EntryCount(), 2u);
}

}  // namespace
}  // namespace zembrix
