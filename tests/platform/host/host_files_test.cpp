// The host's side of the runtime's handle calls: where POSIX answers
// differently from DOS, the runtime gives DOS's answer. (What both platforms
// share is checked by RTCHECK on each.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "dos_runtime.h"

namespace {

class HostFiles : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/host-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + directory + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string path(const std::string& name) const { return directory + "/" + name; }

    std::string directory;
};

TEST_F(HostFiles, AFullDeviceIsADiskFullError)
{
    int16_t handle = -2;
    ASSERT_EQ(DosOpen("/dev/full", kDosWriteOnly, handle), 0);
    EXPECT_EQ(DosWrite(handle, "x", 1), kDosDiskFull);
    EXPECT_EQ(DosWriteString(handle, "text"), kDosDiskFull);
    EXPECT_EQ(DosClose(handle), 0);
}

TEST_F(HostFiles, APipeSeeksToZeroAsADosDeviceDoes)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int32_t position = -2;
    EXPECT_EQ(DosSeek(static_cast<int16_t>(fds[0]), 10, kDosSeekStart, position), 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(DosSeek(static_cast<int16_t>(fds[0]), 3, kDosSeekEnd, position), 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(DosSeek(static_cast<int16_t>(fds[1]), -1, kDosSeekCurrent, position), kDosSeekError);
    EXPECT_EQ(position, -1);
    ASSERT_EQ(DosWrite(static_cast<int16_t>(fds[1]), "abc", 3), 0);
    char bytes[4];
    uint16_t got = 0;
    EXPECT_EQ(DosRead(static_cast<int16_t>(fds[0]), bytes, 4, got), 0);
    EXPECT_EQ(std::string(bytes, got), "abc");
    EXPECT_EQ(DosClose(static_cast<int16_t>(fds[0])), 0);
    EXPECT_EQ(DosClose(static_cast<int16_t>(fds[1])), 0);
}

TEST_F(HostFiles, MissingFilesAndDirectoriesHaveTheirDosCodes)
{
    int16_t handle = -2;
    EXPECT_EQ(DosOpen(path("none").c_str(), kDosReadOnly, handle), kDosFileNotFound);
    EXPECT_EQ(DosOpen(path("none/none").c_str(), kDosReadOnly, handle), kDosPathNotFound);
    EXPECT_EQ(DosCreate(path("none/new").c_str(), 0, handle), kDosPathNotFound);
    EXPECT_EQ(DosOpen(directory.c_str(), kDosReadOnly, handle), kDosAccessDenied);
    EXPECT_EQ(DosCreate(directory.c_str(), 0, handle), kDosAccessDenied);
    EXPECT_EQ(handle, -1);

    // A file where a directory should be.
    ASSERT_EQ(DosCreate(path("file").c_str(), 0, handle), 0);
    ASSERT_EQ(DosClose(handle), 0);
    EXPECT_EQ(DosOpen(path("file/x").c_str(), kDosReadOnly, handle), kDosPathNotFound);

    // Directly under the root, whose directory is "/", not "".
    const std::string underRoot = "/" + directory.substr(directory.find_last_of('/') + 1) + "-none";
    EXPECT_EQ(DosOpen(underRoot.c_str(), kDosReadOnly, handle), kDosFileNotFound);
    EXPECT_EQ(DosOpen((underRoot + "/x").c_str(), kDosReadOnly, handle), kDosPathNotFound);
}

TEST_F(HostFiles, AReadOnlyFileCannotBeOpenedForWriting)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    int16_t handle = -2;
    ASSERT_EQ(DosCreate(path("locked").c_str(), 0, handle), 0);
    ASSERT_EQ(DosClose(handle), 0);
    ASSERT_EQ(chmod(path("locked").c_str(), 0444), 0);
    EXPECT_EQ(DosOpen(path("locked").c_str(), kDosWriteOnly, handle), kDosAccessDenied);
    EXPECT_EQ(DosCreate(path("locked").c_str(), 0, handle), kDosAccessDenied);
}

TEST_F(HostFiles, RedirectingToAHandlePastTheLimitIsAnInvalidHandle)
{
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(DosRedirect(kDosStandardError, 0x7FFF), kDosInvalidHandle);
    EXPECT_EQ(DosRedirect(0x7FFF, kDosStandardError), kDosInvalidHandle);
}

}  // namespace
