// XMSSORT's output through a handle: gathered in a far block into pieces of
// up to 32 KB, or written as it comes where there is no far memory; either
// way every byte in its order, and a failed write reported.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "dos_runtime.h"
#include "handle_streams.h"
#include "host_platform.h"

namespace {

std::string Written(const std::vector<uint16_t>& lengths, std::string& expected)
{
    char name[] = "/tmp/xmssort-output-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    int16_t handle;
    EXPECT_EQ(DosOpen(name, kDosWriteOnly, handle), 0);
    expected.clear();
    {
        HandleOutput output(handle);
        std::string piece;
        for (size_t i = 0; i < lengths.size(); ++i) {
            piece.assign(lengths[i], '\0');
            for (size_t j = 0; j < piece.size(); ++j)
                piece[j] = static_cast<char>('a' + (i * 7 + j) % 26);
            expected += piece;
            EXPECT_EQ(output.write(reinterpret_cast<const uint8_t*>(piece.data()), lengths[i]), 0);
        }
        EXPECT_EQ(output.flush(), 0);
        EXPECT_EQ(output.flush(), 0);   // nothing more
    }
    DosClose(handle);
    std::ifstream in(name, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    unlink(name);
    return text;
}

TEST(HandleOutput, WritesEveryByteInItsOrderWithOrWithoutAFarBlock)
{
    // Small writes gathered past 32 KB, writes that fill the block exactly,
    // and writes large enough to go out as they come, between gathered ones.
    const std::vector<uint16_t> lengths = {100,   4096, 4096, 20000, 1,     32767, 32768,
                                           16383, 16384, 16385, 4000, 28768, 3,     60000};
    for (const uint32_t farMemory : {512u * 1024u, 0u}) {
        HostSetFarMemory(farMemory);
        std::string expected;
        const std::string text = Written(lengths, expected);
        EXPECT_EQ(text.size(), expected.size()) << farMemory << " bytes of far memory";
        EXPECT_TRUE(text == expected) << farMemory << " bytes of far memory";
    }
    HostSetFarMemory(512u * 1024u);
}

TEST(HandleOutput, AFailedWriteIsReportedByTheCallThatMakesIt)
{
    int16_t full;
    ASSERT_EQ(DosOpen("/dev/full", kDosWriteOnly, full), 0);
    {
        HandleOutput output(full);
        const std::string bytes(4096, 'x');
        uint16_t error = 0;
        for (int i = 0; i < 9 && error == 0; ++i)
            error = output.write(reinterpret_cast<const uint8_t*>(bytes.data()), 4096);
        if (error == 0)
            error = output.flush();
        EXPECT_EQ(error, kDosDiskFull);
    }
    DosClose(full);
}

}  // namespace
