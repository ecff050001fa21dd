// The XMS access layer against the stand-in driver. Every test binds a fresh
// layer in its own process, since the layer's state lives once per process.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fresh_process.h"
#include "host_platform.h"
#include "standin_driver.h"
#include "standin_view.h"
#include "xms.h"
#include "xms_state.h"

namespace {

// Checks what initialisation, the free query, the two copies and the status call ask of the
// driver, largely by comparing its log with an exact list of calls. The first call that needs the
// driver binds the layer: it detects the driver, fetches its entry address, allocates the EMB and
// registers an exit hook, and the outcome, good or bad, stays in XmsState for the rest of the
// process. Where a test gives InFreshProcess a second function, that one inspects the driver after
// the exit hook has had its turn to free the block.
StandInDriver& Driver()
{
    return TheStandIn();
}

using Words = std::vector<std::string>;

TEST(XmsLayer, StateIsZeroAtLoadAndStatusNeverBinds)
{
    InFreshProcess([] {
        ConfigureMachine();
        EXPECT_EQ(XmsState.initTried, 0);
        EXPECT_EQ(XmsState.xmsHandle, 0);
        EXPECT_EQ(XmsState.lastError, 0);
        EXPECT_EQ(XmsState.heapTop, 0);
        EXPECT_EQ(XmsTakeStatus(), 0);
        // Taking the status must not bind, so a program that never uses XMS can ask for it without
        // causing a driver call.
        EXPECT_EQ(XmsState.initTried, 0);
        EXPECT_TRUE(Driver().log().empty());
    });
}

TEST(XmsLayer, BindsOnceHoweverOftenInitIsCalled)
{
    InFreshProcess([] {
        ConfigureMachine();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(XmsInit(), 1);
        // The order matters to the next lines: entry 2 of the log is the 09h call, whose dx is the
        // size asked for and whose dxOut is the new handle. The block starts at 0 KB and is grown
        // later with 0Fh.
        EXPECT_EQ(LogWords(), (Words{"4300", "4310", "09", "hook"}));
        EXPECT_EQ(Driver().log()[2].dx, 0u) << "the EMB is asked for with 0 KB";
        EXPECT_EQ(XmsState.xmsHandle, Driver().log()[2].dxOut);
        EXPECT_EQ(Driver().handlesInUse(), 1);
    });
}

TEST(XmsLayer, FirstFreeQueryBindsThenQueries)
{
    InFreshProcess([] {
        ConfigureMachine(3008);
        EXPECT_EQ(XmsLargestFree(), 3008 * 1024);
        EXPECT_EQ(LogWords(), (Words{"4300", "4310", "09", "hook", "08"}));
        Driver().clearLog();
        EXPECT_EQ(XmsLargestFree(), 3008 * 1024);
        EXPECT_EQ(LogWords(), (Words{"08"}));
    });
}

TEST(XmsLayer, LargestFreeReportsTheFull16BitRange)
{
    // 08h reports KB in 16 bits, so 70000 KB installed still reads as 65535. That value has its
    // top bit set and must be widened as unsigned; 65535 * 1024 still fits an int32_t.
    for (const uint32_t memoryKb : {65535u, 70000u}) {
        InFreshProcess([memoryKb] {
            ConfigureMachine(memoryKb);
            EXPECT_EQ(XmsLargestFree(), 65535 * 1024) << memoryKb << " KB installed";
        });
    }
}

TEST(XmsLayer, FailedFreeQueryRecordsNothing)
{
    InFreshProcess([] {
        ConfigureMachine();
        ASSERT_EQ(XmsInit(), 1);
        Driver().failCall(kXmsQueryFree, 1, 0xA0);
        // A failed query looks just like having no free memory: the result is 0 and the status
        // stays clear, unlike a failed copy or allocation.
        EXPECT_EQ(XmsLargestFree(), 0);
        EXPECT_EQ(XmsTakeStatus(), 0);
    });
}

TEST(XmsLayer, RefusedBlockIsRecordedOnceAndNeverRetried)
{
    // Refused by a full handle table, and by an injected A1h on a roomy driver.
    for (const bool injected : {false, true}) {
        InFreshProcess(
            [injected] {
                ConfigureMachine(16384, injected ? 32 : 0);
                if (injected)
                    Driver().failCall(kXmsAllocate, 1, 0xA1);
                EXPECT_EQ(XmsInit(), 0);
                EXPECT_EQ(XmsTakeStatus(), 0xA1);
                EXPECT_EQ(XmsTakeStatus(), 0);
                EXPECT_EQ(XmsLargestFree(), 0);
                uint8_t bytes[4] = {1, 2, 3, 4};
                XmsCopyToXms(XmsPlatformFarAddress(bytes), 0, 4);
                EXPECT_EQ(XmsInit(), 0);
                // Five further calls have added nothing to the log, so the failed attempt is
                // remembered as final. The hook is registered even though the block was refused,
                // and at process end it must not free a handle that was never obtained.
                EXPECT_EQ(LogWords(), (Words{"4300", "4310", "09", "hook"}));
                EXPECT_EQ(XmsTakeStatus(), 0);
            },
            [] { EXPECT_EQ(Driver().callsOf(kXmsFree).size(), 0u); });
    }
}

TEST(XmsLayer, NoDriverMeansNoCallNoHookNoCode)
{
    InFreshProcess(
        [] {
            ConfigureMachine(16384, 32, false);
            EXPECT_EQ(XmsInit(), 0);
            EXPECT_EQ(XmsLargestFree(), 0);
            uint8_t bytes[4] = {9, 9, 9, 9};
            XmsCopyFromXms(XmsPlatformFarAddress(bytes), 0, 4);
            XmsCopyToXms(XmsPlatformFarAddress(bytes), 0, 4);
            EXPECT_EQ(bytes[0], 9);
            EXPECT_EQ(XmsTakeStatus(), 0);
            EXPECT_EQ(LogWords(), (Words{"4300"}));
        },
        [] { EXPECT_EQ(LogWords(), (Words{"4300"})); });
}

TEST(XmsLayer, CopiesFillTheMoveRecordAndRoundTrip)
{
    InFreshProcess([] {
        ConfigureMachine();
        ASSERT_EQ(XmsInit(), 1);
        // A freshly bound block has 0 KB, so it needs 1 KB before bytes 100 to 107 exist and the
        // copies can succeed.
        XmsRegisters grow = XmsCallDriver(kXmsReallocate, XmsState.xmsHandle, 1);
        ASSERT_EQ(static_cast<uint16_t>(grow.eax), 1);
        Driver().clearLog();

        uint8_t out[8] = {'p', 'a', 'y', 'l', 'o', 'a', 'd', '!'};
        uint8_t in[8] = {};
        const XmsFarAddress outAt = XmsPlatformFarAddress(out);
        const XmsFarAddress inAt = XmsPlatformFarAddress(in);
        XmsCopyToXms(outAt, 100, 8);
        XmsCopyFromXms(inAt, 100, 8);
        EXPECT_EQ(std::memcmp(in, out, 8), 0);
        EXPECT_EQ(std::memcmp(Driver().blockBytes(XmsState.xmsHandle)->data() + 100, out, 8), 0);

        const std::vector<StandInCall> moves = Driver().callsOf(kXmsMove);
        ASSERT_EQ(moves.size(), 2u);
        const StandInMoveRecord& to = moves[0].move;
        EXPECT_EQ(uint32_t{to.length}, 8u);
        EXPECT_EQ(to.sourceHandle, 0);
        // Handle 0 marks conventional memory, and the offset field then holds a real-mode address
        // with the segment in the upper half: 1234h:0010h becomes 12340010h. With the EMB's handle
        // the same field is a plain byte offset.
        EXPECT_EQ(uint32_t{to.sourceOffset}, uint32_t{outAt.segment} << 16 | outAt.offset);
        EXPECT_EQ(to.destHandle, XmsState.xmsHandle);
        EXPECT_EQ(uint32_t{to.destOffset}, 100u);
        const StandInMoveRecord& from = moves[1].move;
        EXPECT_EQ(from.sourceHandle, XmsState.xmsHandle);
        EXPECT_EQ(uint32_t{from.sourceOffset}, 100u);
        EXPECT_EQ(from.destHandle, 0);
        EXPECT_EQ(uint32_t{from.destOffset}, uint32_t{inAt.segment} << 16 | inAt.offset);
        EXPECT_EQ(XmsTakeStatus(), 0);
    });
}

TEST(XmsLayer, LengthReachesTheDriverSignExtended)
{
    InFreshProcess([] {
        ConfigureMachine();
        ASSERT_EQ(XmsInit(), 1);
        uint8_t bytes[2] = {};
        const struct {
            int16_t length;
            uint32_t recorded;
        } cases[] = {{0, 0}, {2, 2}, {32766, 32766}, {32767, 32767}, {-2, 0xFFFFFFFEu},
                     {-32768, 0xFFFF8000u}};
        // A length of -2 must arrive as FFFFFFFEh and not as 0000FFFEh, which would be a plausible
        // 65534 bytes. The block still has 0 KB, so every length but 0 is refused; that is why
        // 32767 can be passed with a two-byte buffer. The refused call is logged all the same, and
        // its record is what is compared.
        for (const auto& c : cases) {
            Driver().clearLog();
            XmsCopyFromXms(XmsPlatformFarAddress(bytes), 0, c.length);
            ASSERT_EQ(Driver().callsOf(kXmsMove).size(), 1u);
            EXPECT_EQ(uint32_t{Driver().callsOf(kXmsMove)[0].move.length}, c.recorded) << c.length;
        }
        EXPECT_EQ(bytes[0], 0) << "nothing of a refused move arrives";
    });
}

TEST(XmsLayer, StatusKeepsTheLastFailureUntilTaken)
{
    InFreshProcess([] {
        ConfigureMachine();
        ASSERT_EQ(XmsInit(), 1);
        uint8_t bytes[2] = {};
        const XmsFarAddress at = XmsPlatformFarAddress(bytes);
        XmsCopyFromXms(at, 0, 2);                  // beyond the 0-KB block: A7h
        XmsCopyFromXms(at, 0, 0);                  // succeeds
        EXPECT_EQ(XmsTakeStatus(), 0xA7);
        EXPECT_EQ(XmsTakeStatus(), 0);

        XmsCopyFromXms(at, 0, 2);                  // A7h
        // The injected failure hits the next move, a zero-length one that would otherwise succeed,
        // and its code replaces the A7h not yet taken.
        Driver().failCall(kXmsMove, 1, 0xA9);      // then a parity error
        XmsCopyToXms(at, 0, 0);
        XmsCopyToXms(at, 0, 0);                    // succeeds
        EXPECT_EQ(XmsTakeStatus(), 0xA9);
        EXPECT_EQ(XmsTakeStatus(), 0);
    });
}

TEST(XmsLayer, ProcessEndFreesTheBlockExactlyOnce)
{
    InFreshProcess(
        [] {
            ConfigureMachine();
            XmsLargestFree();
            EXPECT_EQ(Driver().callsOf(kXmsFree).size(), 0u);
        },
        [] {
            const std::vector<StandInCall> frees = Driver().callsOf(kXmsFree);
            ASSERT_EQ(frees.size(), 1u);
            EXPECT_EQ(frees[0].dx, XmsState.xmsHandle);
            // Rules out a match of 0 with 0 above: the hook frees the block but leaves the handle
            // in XmsState.
            EXPECT_NE(XmsState.xmsHandle, 0);
            EXPECT_EQ(Driver().handlesInUse(), 0);
        });
}

TEST(XmsLayer, UnregisteredHookIsIgnored)
{
    InFreshProcess(
        [] {
            ConfigureMachine();
            // Must come before XmsInit, since the hook is registered while binding. Binding still
            // reports success.
            HostRefuseExitHooks(true);
            EXPECT_EQ(XmsInit(), 1);
        },
        [] {
            EXPECT_EQ(Driver().callsOf(kXmsFree).size(), 0u);
            EXPECT_EQ(Driver().handlesInUse(), 1) << "the block is then not freed";
        });
}

}  // namespace
