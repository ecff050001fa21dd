// XMSSORT's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sort_command.h"

namespace {

SortCommand Parse(std::vector<const char*> words)
{
    return ParseSortCommand(words.data(), static_cast<int16_t>(words.size()));
}

using Kind = SortCommand::Kind;

TEST(SortCommand, OptionsAndAFileInAnyOrder)
{
    const SortCommand none = Parse({});
    EXPECT_EQ(none.kind, Kind::sort);
    EXPECT_FALSE(none.reverse);
    EXPECT_EQ(none.column, 1);
    EXPECT_EQ(none.file, nullptr);

    const SortCommand all = Parse({"/r", "IN.TXT", "/+12"});
    EXPECT_EQ(all.kind, Kind::sort);
    EXPECT_TRUE(all.reverse);
    EXPECT_EQ(all.column, 12);
    EXPECT_STREQ(all.file, "IN.TXT");

    const SortCommand output = Parse({"/O", "OUT.TXT", "IN.TXT", "/r"});
    EXPECT_EQ(output.kind, Kind::sort);
    EXPECT_STREQ(output.output, "OUT.TXT");
    EXPECT_STREQ(output.file, "IN.TXT");
    EXPECT_TRUE(output.reverse);
    const SortCommand onto = Parse({"IN.TXT", "/o", "IN.TXT"});
    EXPECT_EQ(onto.kind, Kind::sort);
    EXPECT_STREQ(onto.output, "IN.TXT");
    EXPECT_STREQ(onto.file, "IN.TXT");
    EXPECT_EQ(none.output, nullptr);

    EXPECT_TRUE(Parse({"/R"}).reverse);
    EXPECT_EQ(Parse({"/+1"}).column, 1);
    EXPECT_EQ(Parse({"/+65535"}).column, 65535);
    EXPECT_EQ(Parse({"/+3", "/+7"}).column, 7);   // the last one counts
    EXPECT_EQ(Parse({"/+007"}).column, 7);
}

TEST(SortCommand, Faults)
{
    struct Case {
        std::vector<const char*> words;
        Kind kind;
        const char* word;
    };
    const Case cases[] = {
        {{"/X"}, Kind::unknownOption, "/X"},
        {{"/"}, Kind::unknownOption, "/"},
        {{"/RR"}, Kind::unknownOption, "/RR"},
        {{"/R/+2"}, Kind::unknownOption, "/R/+2"},
        {{"-r"}, Kind::sort, nullptr},   // a file named -r, as DOS has it
        {{"/+"}, Kind::badColumn, "/+"},
        {{"/+0"}, Kind::badColumn, "/+0"},
        {{"/+65536"}, Kind::badColumn, "/+65536"},
        {{"/+99999999999"}, Kind::badColumn, "/+99999999999"},
        {{"/+-1"}, Kind::badColumn, "/+-1"},
        {{"/+2x"}, Kind::badColumn, "/+2x"},
        {{"A", "B"}, Kind::secondFile, "B"},
        // Of two files, one starting with '-' was meant as an option.
        {{"-R", "W20K.TXT"}, Kind::dashOption, "-R"},
        {{"A", "-x"}, Kind::dashOption, "-x"},
        {{"-+3", "-r"}, Kind::dashOption, "-+3"},
        {{"A", "/X", "B"}, Kind::unknownOption, "/X"},   // the first fault counts
        {{"/O"}, Kind::outputMissing, "/O"},
        {{"A", "/o", "/R"}, Kind::outputMissing, "/o"},
        {{"/O", "X", "A", "/O", "Y"}, Kind::secondOutput, "Y"},
        {{"-O", "X", "A"}, Kind::dashOption, "-O"},
        {{"/?"}, Kind::help, nullptr},
        {{"A", "/?", "B"}, Kind::help, nullptr},
    };
    for (const Case& c : cases) {
        const SortCommand command = Parse(c.words);
        EXPECT_EQ(command.kind, c.kind) << c.words[0];
        if (c.word != nullptr) {
            EXPECT_STREQ(command.word, c.word);
        }
    }
}

TEST(SortCommand, ADashWordMeantAsAnOptionIsNamedWithItsSlashFormWhereThatIsOne)
{
    struct Case {
        const char* dashed;
        bool slashForm;
    };
    const Case cases[] = {{"-R", true}, {"-r", true}, {"-?", true}, {"-+12", true}, {"-o", true},
                          {"-+0", false}, {"-+", false}, {"-x", false}, {"-RR", false},
                          {"-", false}};
    for (const Case& c : cases) {
        const SortCommand command = Parse({c.dashed, "IN.TXT"});
        EXPECT_EQ(command.kind, Kind::dashOption) << c.dashed;
        EXPECT_STREQ(command.word, c.dashed);
        EXPECT_EQ(command.slashForm, c.slashForm) << c.dashed;
    }
}

}  // namespace
