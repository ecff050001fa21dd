// XMSSORT's temporary file on the host: where it is made, under which name,
// what it holds after writes past its end, and that it goes away.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "dos_runtime.h"
#include "temporary_file.h"

namespace {

class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/xmssort-temp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        unsetenv("TEMP");
        unsetenv("TMP");
    }
    void TearDown() override
    {
        unsetenv("TEMP");
        unsetenv("TMP");
        std::system(("rm -rf " + folder).c_str());
    }

    static bool Exists(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder;
};

TEST_F(TemporaryFileTest, TheFolderIsTempsThenTmpsThenTheCurrentOne)
{
    const std::string other = folder + "/other";
    const std::string otherWithSeparator = other + "/";
    const std::string colon = folder + "/c:";   // a folder's name, not a DOS drive
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(colon.c_str(), 0700), 0);
    struct Case {
        const char* temp;   // null: not set
        const char* tmp;
        std::string path;   // of the file made
    };
    const Case cases[] = {
        {folder.c_str(), other.c_str(), folder + "/XMSS0001.TMP"},
        {nullptr, other.c_str(), other + "/XMSS0001.TMP"},
        {"", other.c_str(), other + "/XMSS0001.TMP"},   // set but empty: as if not set
        {otherWithSeparator.c_str(), nullptr, other + "/XMSS0001.TMP"},
        {colon.c_str(), nullptr, colon + "/XMSS0001.TMP"},
        {nullptr, nullptr, "XMSS0001.TMP"},
    };
    char* const previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        c.temp != nullptr ? setenv("TEMP", c.temp, 1) : unsetenv("TEMP");
        c.tmp != nullptr ? setenv("TMP", c.tmp, 1) : unsetenv("TMP");
        TemporaryFile file;
        ASSERT_EQ(file.create(), 0);
        EXPECT_TRUE(file.made());
        EXPECT_EQ(file.path(), c.path);
        EXPECT_TRUE(Exists(c.path));
        file.remove();
        EXPECT_FALSE(file.made());
        EXPECT_FALSE(Exists(c.path));
    }
    ASSERT_EQ(chdir(previous), 0);
    free(previous);
}

TEST_F(TemporaryFileTest, TakesTheFirstFreeNameAndLeavesTheUsersFilesAlone)
{
    setenv("TEMP", folder.c_str(), 1);
    for (const char* name : {"/XMSS0001.TMP", "/XMSS0002.TMP"})
        std::ofstream(folder + name) << "the user's";
    ASSERT_EQ(mkdir((folder + "/XMSS0003.TMP").c_str(), 0700), 0);   // a folder's name is taken too
    {
        TemporaryFile file;
        EXPECT_STREQ(file.folderNamed(), folder.c_str());
        ASSERT_EQ(file.create(), 0);
        EXPECT_EQ(file.path(), folder + "/XMSS0004.TMP");
        EXPECT_EQ(file.create(), 0);   // made already: the same file
        EXPECT_EQ(file.path(), folder + "/XMSS0004.TMP");
        const uint8_t bytes[] = {1, 2};
        EXPECT_EQ(file.write(0, bytes, 2), 0);
        EXPECT_TRUE(Exists(folder + "/XMSS0004.TMP"));
    }   // the destructor removes it
    EXPECT_FALSE(Exists(folder + "/XMSS0004.TMP"));
    EXPECT_TRUE(Exists(folder + "/XMSS0003.TMP"));
    EXPECT_EQ(Contents(folder + "/XMSS0001.TMP"), "the user's");
    EXPECT_EQ(Contents(folder + "/XMSS0002.TMP"), "the user's");
}

TEST_F(TemporaryFileTest, AWritePastTheEndFillsTheGapAndAReadPastItFails)
{
    setenv("TEMP", folder.c_str(), 1);
    TemporaryFile file;
    ASSERT_EQ(file.create(), 0);
    const uint8_t last[] = {'w', 'x', 'y', 'z'};
    const uint8_t first[] = {'a', 'b'};
    ASSERT_EQ(file.write(1000, last, 4), 0);   // a gap of 1000 bytes first
    ASSERT_EQ(file.write(10, first, 2), 0);    // into the gap
    std::string expected(1004, '\0');
    expected.replace(10, 2, "ab");
    expected.replace(1000, 4, "wxyz");
    EXPECT_EQ(Contents(file.path()), expected);
    uint8_t read[6] = {};
    ASSERT_EQ(file.read(998, read, 6), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 6), std::string("\0\0wxyz", 6));
    ASSERT_EQ(file.read(9, read, 3), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 3), std::string("\0ab", 3));
    EXPECT_EQ(file.read(1002, read, 4), kDosReadFault);   // only 2 bytes there
    // The gap is written, not left to the file system: on the host a hole
    // would read as zeros too, but it would take no disk blocks.
    constexpr uint32_t kFar = 1u << 20;
    ASSERT_EQ(file.write(kFar, last, 4), 0);
    struct stat info;
    ASSERT_EQ(stat(file.path(), &info), 0);
    EXPECT_EQ(info.st_size, kFar + 4);
    EXPECT_GE(static_cast<uint64_t>(info.st_blocks) * 512, kFar) << "the gap is a hole";
}

TEST_F(TemporaryFileTest, AFolderItCannotBeMadeInIsAnError)
{
    setenv("TEMP", (folder + "/nowhere").c_str(), 1);
    TemporaryFile missing;
    EXPECT_EQ(missing.create(), kDosPathNotFound);
    EXPECT_FALSE(missing.made());
    const uint8_t byte[] = {0, 0};
    EXPECT_EQ(missing.write(0, byte, 2), kDosInvalidHandle);

    // A folder too long for a name after it: named as the variable.
    setenv("TEMP", ("/" + std::string(200, 'x')).c_str(), 1);
    TemporaryFile tooLong;
    EXPECT_STREQ(tooLong.folderNamed(), "%TEMP%");
    EXPECT_EQ(tooLong.create(), kDosPathNotFound);
}

// The path is kept in 128 bytes: a folder of 114 characters, a separator and
// XMSS0001.TMP with its NUL just fit them; one character more does not.
TEST_F(TemporaryFileTest, AFolderOf114CharactersJustFits)
{
    const std::string fits = folder + "/" + std::string(114 - folder.size() - 1, 'f');
    ASSERT_EQ(fits.size(), 114u);
    const std::string over = fits + "g";
    ASSERT_EQ(mkdir(fits.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(over.c_str(), 0700), 0);
    setenv("TEMP", fits.c_str(), 1);
    TemporaryFile file;
    ASSERT_EQ(file.create(), 0);
    EXPECT_EQ(file.path(), fits + "/XMSS0001.TMP");
    EXPECT_EQ(std::string(file.path()).size(), 127u);
    EXPECT_TRUE(Exists(fits + "/XMSS0001.TMP"));
    setenv("TEMP", over.c_str(), 1);
    TemporaryFile longer;
    EXPECT_EQ(longer.create(), kDosPathNotFound);
    EXPECT_STREQ(longer.folderNamed(), "%TEMP%");
}

}  // namespace
