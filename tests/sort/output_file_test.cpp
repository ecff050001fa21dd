// XMSSORT's /O file on the host: the new file beside the target, which takes
// the target's place only at replace(), and every way it can end.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos_runtime.h"
#include "output_file.h"

namespace {

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/xmssort-output-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        target = folder + "/OUT.TXT";
    }
    void TearDown() override { std::system(("rm -rf " + folder).c_str()); }

    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        DIR* dir = opendir(folder.c_str());
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
    static void Write(const OutputFile& file, const char* text)
    {
        ASSERT_EQ(DosWriteString(file.handle(), text), 0);
    }

    std::string folder;
    std::string target;
};

TEST_F(OutputFileTest, TheNewFileTakesTheTargetsPlaceOnlyWhenReplaced)
{
    std::ofstream(target) << "older";
    OutputFile file(target.c_str());
    ASSERT_EQ(file.open(), 0);
    Write(file, "sorted");
    EXPECT_EQ(Names(), (std::vector<std::string>{"OUT.TXT", "XMSO0001.TMP"}));
    EXPECT_EQ(Contents(target), "older");
    ASSERT_EQ(file.replace(), 0);
    EXPECT_EQ(Contents(target), "sorted");
    EXPECT_EQ(Names(), std::vector<std::string>{"OUT.TXT"});
    EXPECT_FALSE(file.kept());
}

TEST_F(OutputFileTest, ANewTargetIsMadeAndADiscardLeavesTheTargetAsItWas)
{
    {
        OutputFile file(target.c_str());
        ASSERT_EQ(file.open(), 0);
        Write(file, "new");
        ASSERT_EQ(file.replace(), 0);
    }
    EXPECT_EQ(Contents(target), "new");
    {
        OutputFile file(target.c_str());
        ASSERT_EQ(file.open(), 0);
        Write(file, "lost");
        file.discard();
        EXPECT_EQ(Names(), std::vector<std::string>{"OUT.TXT"});
        OutputFile ended(target.c_str());
        ASSERT_EQ(ended.open(), 0);
        Write(ended, "lost too");
    }   // the destructor discards it
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"OUT.TXT"});
}

// A target that cannot be deleted stays, and so does nothing else: here one
// that a handle holds open, which the host refuses to delete.
TEST_F(OutputFileTest, ATargetThatCannotBeReplacedStaysAsItWas)
{
    std::ofstream(target) << "older";
    int16_t held = -1;
    ASSERT_EQ(DosOpen(target.c_str(), kDosReadOnly, held), 0);
    OutputFile file(target.c_str());
    ASSERT_EQ(file.open(), 0);
    Write(file, "sorted");
    EXPECT_EQ(file.replace(), kDosAccessDenied);
    EXPECT_FALSE(file.kept());
    DosClose(held);
    EXPECT_EQ(Contents(target), "older");
    EXPECT_EQ(Names(), std::vector<std::string>{"OUT.TXT"});
}

TEST_F(OutputFileTest, ADeviceIsWrittenStraightAndWhatCannotBeWrittenIsRefusedAtOnce)
{
    OutputFile null("/dev/null");
    ASSERT_EQ(null.open(), 0);
    DosHandleKind kind;
    ASSERT_EQ(DosDescribeHandle(null.handle(), kind), 0);
    EXPECT_TRUE(kind.device);
    EXPECT_EQ(null.replace(), 0);

    const std::string sub = folder + "/sub";   // kept: the file keeps the name given
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    OutputFile aFolder(sub.c_str());
    EXPECT_EQ(aFolder.open(), kDosAccessDenied);
    const std::string nowhere = folder + "/nowhere/OUT.TXT";
    OutputFile missing(nowhere.c_str());
    EXPECT_EQ(missing.open(), kDosPathNotFound);
    const std::string tooLong = "/" + std::string(120, 'x') + "/OUT.TXT";
    OutputFile longer(tooLong.c_str());
    EXPECT_EQ(longer.open(), kDosPathNotFound);
    EXPECT_EQ(Names(), std::vector<std::string>{"sub"});
}

}  // namespace
