#include "files/atomic_file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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
