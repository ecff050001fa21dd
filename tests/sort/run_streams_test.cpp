// Runs written into chains of blocks in extended memory and read back, on the
// stand-in driver (which refuses moves of odd length). Each test runs in a
// fresh process, since the XMS layer binds once per process.
#include <gtest/gtest.h>

#include <random>

#include "block_space.h"
#include "fresh_process.h"
#include "head_pieces.h"
#include "line_order.h"
#include "memory_spill.h"
#include "run_streams.h"
#include "standin_view.h"
#include "xms.h"

namespace {

struct Space {
    explicit Space(BlockSpaceLimits given, SpillFile* spill = nullptr)
        : limits(given),
          tables(BlockSpace::TableBytes(given) / 2 + 2),
          space(limits, Tables(), spill)
    {
    }
    ~Space() { space.release(); }
    uint8_t* Tables() { return reinterpret_cast<uint8_t*>(tables.data()); }
    BlockSpaceLimits limits;
    std::vector<uint16_t> tables;
    BlockSpace space;
};

RunInfo Write(BlockSpace& space, const std::vector<std::string>& lines, uint32_t onDisk = 0,
              uint32_t runBytes = 0)
{
    std::vector<uint8_t> buffer(WriterBytes(space.blockBytes()));
    RunWriter writer(space, buffer.data(), onDisk, runBytes);
    EXPECT_EQ(writer.begin(), SortError::none);
    uint16_t longest = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(writer.put(reinterpret_cast<const uint8_t*>(line.data()),
                             static_cast<uint16_t>(line.size())),
                  SortError::none);
        longest = std::max<uint16_t>(longest, static_cast<uint16_t>(line.size() + 2));
    }
    RunInfo run;
    EXPECT_EQ(writer.finish(run), SortError::none);
    run.maxRecord = longest;
    return run;
}

std::vector<std::string> Read(BlockSpace& space, const RunInfo& run, uint16_t bufferSize)
{
    std::vector<uint8_t> buffer(bufferSize);
    RunReader reader;
    reader.start(space, run, buffer.data(), bufferSize);
    std::vector<std::string> lines;
    for (;;) {
        EXPECT_EQ(reader.advance(), SortError::none);
        if (reader.ended() || testing::Test::HasFailure())
            return lines;
        lines.emplace_back(reinterpret_cast<const char*>(reader.line), reader.length);
    }
}

uint16_t LeastBuffer(const RunInfo& run)
{
    return static_cast<uint16_t>(EvenUp(run.maxRecord + 1u));
}

TEST(RunStreams, RunsComeBackWholeThroughEveryBlockAndBufferSize)
{
    InFreshProcess([] {
        std::mt19937 random(11);
        int linkMoves = 0;
        // Blocks past 4 KB are written in pieces of the writer's 4 KB.
        const uint16_t blockSizes[] = {8, 10, 64, 4096, 8192, 32768};
        for (const uint16_t blockBytes : blockSizes) {
            Space s({blockBytes, 64, 200});
            for (int trial = 0; trial < 12; ++trial) {
                std::vector<std::string> lines;
                const int count = static_cast<int>(random() % 60);
                for (int i = 0; i < count; ++i) {
                    std::string line(random() % (trial % 3 == 0 ? 3 : 200), '\0');
                    for (char& c : line)
                        c = static_cast<char>(random());
                    lines.push_back(line);
                }
                TheStandIn().clearLog();
                const RunInfo run = Write(s.space, lines);
                const uint16_t least = count == 0 ? 4 : LeastBuffer(run);
                for (const uint16_t size : {least, static_cast<uint16_t>(least + 2),
                                            static_cast<uint16_t>(least + 6), uint16_t{9000}}) {
                    // Every read gives its blocks back, so write the run anew each time.
                    const RunInfo again = size == least ? run : Write(s.space, lines);
                    EXPECT_TRUE(Read(s.space, again, size) == lines)
                        << count << " lines through " << blockBytes << "-byte blocks and a " << size
                        << "-byte buffer";
                    EXPECT_EQ(s.space.blocksInUse(), 0) << "blocks not given back";
                }
                for (const StandInCall& call : TheStandIn().callsOf(0x0B)) {
                    ASSERT_EQ(call.ax, 1) << "a move failed";
                    EXPECT_EQ(call.move.length % 2, 0u);
                    const uint32_t offset = call.move.sourceHandle != 0 ? call.move.sourceOffset
                                                                        : call.move.destOffset;
                    EXPECT_EQ(offset % 2, 0u);
                    if (call.move.destHandle != 0) {
                        EXPECT_LE(call.move.length, WriterBytes(blockBytes));
                    }
                    if (call.move.length == 2 && call.move.sourceHandle != 0)
                        ++linkMoves;
                }
            }
        }
        // A buffer just big enough sometimes leaves no room for the link beside
        // the block's last bytes: that way was taken too.
        EXPECT_GT(linkMoves, 0);
    });
}

// Blocks larger than the writer's 4 KB buffer are written in pieces: every
// write lies inside its block, and the run, several blocks long, comes back
// whole.
TEST(RunStreams, BlocksLargerThanTheWritersBufferAreWrittenInPiecesInsideThem)
{
    InFreshProcess([] {
        std::mt19937 random(13);
        for (const uint16_t blockBytes : {uint16_t{8192}, uint16_t{16384}, uint16_t{32768}}) {
            Space s({blockBytes, 16, 40});
            std::vector<std::string> lines;
            for (int i = 0; i < 3000; ++i)
                lines.emplace_back(random() % 150, static_cast<char>('a' + i % 26));
            TheStandIn().clearLog();
            const RunInfo run = Write(s.space, lines);
            EXPECT_GT(s.space.blocksInUse(), 4) << "a run of several blocks";
            for (const StandInCall& call : TheStandIn().callsOf(0x0B)) {
                if (call.move.destHandle == 0)
                    continue;
                // Each segment is a heap payload after a 6-byte header, of
                // 16 blocks.
                const uint32_t segment = 16u * blockBytes + 6u;
                const uint32_t inBlock = (call.move.destOffset - 6) % segment % blockBytes;
                EXPECT_LE(inBlock + call.move.length, blockBytes) << "a write past its block";
                EXPECT_LE(call.move.length, WriterBytes(blockBytes));
            }
            EXPECT_TRUE(Read(s.space, run, 512) == lines) << blockBytes << "-byte blocks";
            EXPECT_EQ(s.space.blocksInUse(), 0);
        }
    });
}

TEST(RunStreams, ARunTakesItsBytesInBlocksOfPayloadAndLink)
{
    InFreshProcess([] {
        Space s({64, 8, 64});
        const std::vector<std::string> lines(31, std::string(8, 'x'));   // 31 * 10 = 310 bytes
        const RunInfo run = Write(s.space, lines);
        EXPECT_EQ(run.length, 310u);
        EXPECT_EQ(s.space.blocksInUse(), 5);   // 62 bytes a block
        EXPECT_EQ(Read(s.space, run, 20), lines);
    });
}

TEST(RunStreams, AFailedMoveIsReportedWithTheDriversCode)
{
    InFreshProcess([] {
        Space s({64, 8, 64});
        const std::vector<std::string> lines(40, "abcdefgh");
        const RunInfo run = Write(s.space, lines);
        TheStandIn().failCall(0x0B, 3, 0xA7);
        std::vector<uint8_t> buffer(32);
        RunReader reader;
        reader.start(s.space, run, buffer.data(), 32);
        SortError error = SortError::none;
        for (int i = 0; i < 40 && error == SortError::none; ++i)
            error = reader.advance();
        EXPECT_EQ(error, SortError::transferFailed);
        EXPECT_EQ(s.space.xmsError, 0xA7);
        EXPECT_EQ(XmsTakeStatus(), 0) << "the space took the code itself";
    });
}

// Random lines, some far longer than the readers' buffers.
std::vector<std::string> LongAndShortLines(std::mt19937& random, int count)
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line(random() % 4 == 0 ? random() % 6 : random() % 700, '\0');
        for (char& c : line)
            c = static_cast<char>(random());
        lines.push_back(line);
    }
    return lines;
}

// Each move even, from and to even offsets in a block, and successful.
void ExpectEvenMoves()
{
    for (const StandInCall& call : TheStandIn().callsOf(0x0B)) {
        ASSERT_EQ(call.ax, 1) << "a move failed";
        EXPECT_EQ(call.move.length % 2, 0u);
        EXPECT_EQ((call.move.sourceHandle != 0 ? call.move.sourceOffset : call.move.destOffset) % 2,
                  0u);
    }
}

// A record longer than the buffer: its first bytes at `line`, the rest read
// ahead by peeks (which take nothing) and then taken by readRest in pieces of
// every size, odd ones included, straight into the caller's memory.
TEST(RunStreams, ALongRecordComesInPiecesPeekedAheadAndReadStraightOn)
{
    InFreshProcess([] {
        std::mt19937 random(17);
        int inPieces = 0;
        for (const uint16_t blockBytes : {uint16_t{8}, uint16_t{64}, uint16_t{4096}}) {
            Space s({blockBytes, 64, 200});
            for (const uint16_t size : {uint16_t{8}, uint16_t{9}, uint16_t{50}, uint16_t{300}}) {
                const std::vector<std::string> lines = LongAndShortLines(random, 40);
                TheStandIn().clearLog();
                const RunInfo run = Write(s.space, lines);
                std::vector<uint8_t> buffer(size);
                RunReader reader;
                reader.start(s.space, run, buffer.data(), size);
                for (const std::string& line : lines) {
                    ASSERT_EQ(reader.advance(), SortError::none);
                    ASSERT_FALSE(reader.ended());
                    ASSERT_EQ(reader.length, line.size());
                    const uint16_t have = reader.have();
                    EXPECT_GE(have, std::min<size_t>(line.size(), RunReader::kLeastBuffer - 3));
                    std::string got(reinterpret_cast<const char*>(reader.line), have);
                    if (!reader.whole()) {
                        ++inPieces;
                        // Peeked twice, the same bytes each time.
                        for (int pass = 0; pass < 2; ++pass) {
                            RunReader::Peek peek;
                            reader.peekStart(peek);
                            std::string ahead;
                            uint8_t scratch[40];
                            const uint16_t room = static_cast<uint16_t>(6 + random() % 30);
                            for (uint16_t n = 1; n != 0;) {
                                ASSERT_EQ(reader.peek(peek, scratch, room, n), SortError::none);
                                ahead.append(reinterpret_cast<const char*>(scratch), n);
                            }
                            EXPECT_TRUE(got + ahead == line) << "peeked, pass " << pass;
                        }
                        while (reader.rest != 0) {
                            uint8_t to[64];
                            const uint16_t room = static_cast<uint16_t>(1 + random() % 63);
                            uint16_t n = 0;
                            ASSERT_EQ(reader.readRest(to, room, n), SortError::none);
                            ASSERT_GT(n, 0);
                            ASSERT_LE(n, room);
                            got.append(reinterpret_cast<const char*>(to), n);
                        }
                    }
                    ASSERT_TRUE(got == line) << line.size() << " bytes through a " << size
                                             << "-byte buffer, " << blockBytes << "-byte blocks";
                }
                ASSERT_EQ(reader.advance(), SortError::none);
                EXPECT_TRUE(reader.ended());
                EXPECT_EQ(s.space.blocksInUse(), 0) << "blocks not given back";
                ExpectEvenMoves();
            }
        }
        EXPECT_GT(inPieces, 300);
    });
}

// A record written in pieces (putHeader, then putBytes or room and wrote)
// reads back as one written whole.
TEST(RunStreams, ARecordWrittenInPiecesReadsBackWhole)
{
    InFreshProcess([] {
        std::mt19937 random(19);
        Space s({64, 64, 200});
        const std::vector<std::string> lines = LongAndShortLines(random, 60);
        std::vector<uint8_t> block(s.space.blockBytes());
        RunWriter writer(s.space, block.data());
        ASSERT_EQ(writer.begin(), SortError::none);
        for (const std::string& line : lines) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
            ASSERT_EQ(writer.putHeader(static_cast<uint16_t>(line.size())), SortError::none);
            for (size_t at = 0; at < line.size();) {
                uint16_t n = static_cast<uint16_t>(std::min<size_t>(1 + random() % 90, line.size() - at));
                if (random() % 2) {
                    ASSERT_EQ(writer.putBytes(bytes + at, n), SortError::none);
                } else {
                    uint8_t* into;
                    uint16_t room;
                    ASSERT_EQ(writer.room(into, room), SortError::none);
                    ASSERT_GT(room, 0);
                    n = std::min(n, room);
                    std::copy(bytes + at, bytes + at + n, into);
                    writer.wrote(n);
                }
                at += n;
            }
        }
        RunInfo run;
        ASSERT_EQ(writer.finish(run), SortError::none);
        run.maxRecord = 702;
        EXPECT_TRUE(Read(s.space, run, 704) == lines);
    });
}

// The bytes of a head line past its reader's buffer, read ahead for a
// comparison, and its key prefix, whatever part of it the buffer holds.
TEST(HeadPieces, GiveTheLineFromAnyByteOnAndItsPrefix)
{
    InFreshProcess([] {
        std::mt19937 random(23);
        Space s({64, 64, 200});
        std::vector<std::string> lines = LongAndShortLines(random, 80);
        for (std::string& line : lines)
            for (char& c : line)
                c = "aBc\xe9"[random() % 4];
        const RunInfo run = Write(s.space, lines);
        std::vector<uint8_t> buffer(12);
        RunReader reader;
        reader.start(s.space, run, buffer.data(), 12);
        uint8_t scratch[HeadPieces::kLeastScratch + 2];
        int pieces = 0;
        for (const std::string& line : lines) {
            ASSERT_EQ(reader.advance(), SortError::none);
            for (const uint16_t column : {uint16_t{1}, uint16_t{3}, uint16_t{9}, uint16_t{300}}) {
                const LineOrder order(column, column == 3);
                uint32_t prefix = 0;
                ASSERT_EQ(HeadPrefix(order, reader, scratch, sizeof scratch, prefix),
                          SortError::none);
                EXPECT_EQ(prefix, order.prefix(reinterpret_cast<const uint8_t*>(line.data()),
                                               static_cast<uint16_t>(line.size())))
                    << line.size() << " bytes, column " << column;
            }
            const uint16_t from = static_cast<uint16_t>(random() % (line.size() + 1));
            HeadPieces head(reader, from, scratch, sizeof scratch);
            std::string got;
            while (got.size() < line.size() - from) {
                const uint8_t* bytes;
                uint16_t count;
                ASSERT_TRUE(head.next(bytes, count)) << "from " << from << " of " << line.size();
                ASSERT_GT(count, 0);
                got.append(reinterpret_cast<const char*>(bytes), count);
                ++pieces;
            }
            EXPECT_TRUE(got == line.substr(from)) << "from " << from << " of " << line.size();
            const uint8_t* bytes;
            uint16_t count;
            EXPECT_FALSE(head.next(bytes, count)) << "past the line's end";
            EXPECT_NE(head.error, SortError::none);
            // Taken now, the line is whole for all the reading ahead.
            std::string taken(reinterpret_cast<const char*>(reader.line), reader.have());
            while (reader.rest != 0) {
                uint8_t to[100];
                uint16_t n;
                ASSERT_EQ(reader.readRest(to, 100, n), SortError::none);
                taken.append(reinterpret_cast<const char*>(to), n);
            }
            ASSERT_TRUE(taken == line);
        }
        EXPECT_GT(pieces, 200);
    });
}

TEST(BlockSpace, TakesWhatTheDriverStillGivesThenReportsNoMemory)
{
    InFreshProcess([] {
        ConfigureMachine(64);   // 64 KB: not one whole 1-MB segment
        Space s(BlockSpaceLimits{});
        uint16_t block = 0;
        int taken = 0;
        SortError error;
        while ((error = s.space.take(block)) == SortError::none)
            ++taken;
        EXPECT_EQ(error, SortError::noExtendedMemory);
        EXPECT_EQ(XmsTakeStatus(), 0) << "a refused segment is no fault of a move";
        // Segments of 8, then 4, 2 and 1 blocks fit beside their headers in 64 KB.
        EXPECT_EQ(taken, 15);
        EXPECT_GT(s.space.segmentCount(), 1);
        // Given back, a block is taken again without a new segment.
        s.space.give(3);
        const uint16_t segments = s.space.segmentCount();
        EXPECT_EQ(s.space.take(block), SortError::none);
        EXPECT_EQ(block, 3);
        EXPECT_EQ(s.space.segmentCount(), segments);
        s.space.release();
        for (const HeaderView& header : WalkHeap())
            EXPECT_EQ(header.isFree, 1) << "a segment was not freed";
    });
}

// Once extended memory is full the blocks come from the file, made then and
// only then; runs that lie in both read back whole, every move of the file
// is even and inside what was written, and a block given back in either is
// taken again first (extended memory's before the file's).
TEST(BlockSpace, GoesOnInTheFileWhenExtendedMemoryIsFull)
{
    InFreshProcess([] {
        ConfigureMachine(64);
        MemorySpill file;
        Space s({256, 16, 64}, &file);   // 4-KB segments: 15 fit in 64 KB beside their headers
        std::mt19937 random(21);
        std::vector<std::vector<std::string>> written;
        std::vector<RunInfo> runs;
        for (int run = 0; run < 12; ++run) {
            std::vector<std::string> lines;
            for (int i = 0; i < 300; ++i)
                lines.push_back(std::string(random() % 40, static_cast<char>('a' + run)));
            runs.push_back(Write(s.space, lines));
            written.push_back(lines);
            if (run == 0) {
                EXPECT_EQ(file.creates, 0) << "the file was made while extended memory had room";
            }
        }
        EXPECT_EQ(file.creates, 1);
        // About 77 KB of records, 58 KB of blocks in extended memory.
        EXPECT_GT(s.space.diskTakes, 40u);
        EXPECT_EQ(file.writes, static_cast<int>(s.space.diskTakes));
        for (size_t run = 0; run < runs.size(); ++run)
            EXPECT_TRUE(Read(s.space, runs[run], LeastBuffer(runs[run]) + 2) == written[run])
                << "run " << run;
        EXPECT_EQ(s.space.blocksInUse(), 0);
        EXPECT_EQ(file.unwrittenReads, 0) << "a read of the file's bytes that were never written";
        EXPECT_EQ(XmsTakeStatus(), 0);
        uint16_t block = kNoBlock;
        ASSERT_EQ(s.space.take(block), SortError::none);
        EXPECT_EQ(block, 0) << "extended memory's blocks go first";
        ASSERT_EQ(s.space.take(block, BlockSpace::Pool::disk), SortError::none);
        EXPECT_GE(block, 15 * 16) << "a block of extended memory for the file's pool";
        s.space.release();
        for (const HeaderView& header : WalkHeap())
            EXPECT_EQ(header.isFree, 1) << "a segment was not freed";
    });
}

TEST(BlockSpace, ThePoolOfTheFileTakesNoBlockOfExtendedMemory)
{
    InFreshProcess([] {
        MemorySpill file;
        Space s({256, 16, 64}, &file);
        const std::vector<std::string> lines(100, "a line of the run");
        const RunInfo run = Write(s.space, lines, RunWriter::kAllOnDisk);
        EXPECT_EQ(s.space.moves, 0u) << "the run went to extended memory";
        EXPECT_GT(file.writes, 5);
        EXPECT_TRUE(Read(s.space, run, 64) == lines);
        EXPECT_EQ(s.space.moves, 0u);
    });
}

// A spill's run: its last bytes in the file, the rest in extended memory.
TEST(BlockSpace, ARunsLastBytesGoToTheFileAndTheRestToExtendedMemory)
{
    InFreshProcess([] {
        MemorySpill file;
        Space s({256, 16, 64}, &file);
        const std::vector<std::string> lines(300, "a line of the run");   // 5700 bytes of records
        // The last 2440 bytes: from 3260 on, so the blocks from the 13th
        // (bytes 3302 on), 10 of the 23.
        const RunInfo run = Write(s.space, lines, 2440, 5700);
        EXPECT_EQ(run.length, 5700u);
        EXPECT_EQ(s.space.diskTakes, 10u);
        EXPECT_EQ(file.writes, 10);
        EXPECT_EQ(s.space.memoryInUse(), 13);
        EXPECT_EQ(s.space.blocksInUse(), 23);
        EXPECT_TRUE(Read(s.space, run, 64) == lines);
        EXPECT_EQ(s.space.blocksInUse(), 0);
    });
}

// Blocks of the file given back are taken again before the file grows, by
// either pool, wherever they lie in it.
TEST(BlockSpace, TheFilesFreedBlocksAreTakenAgainBeforeItGrows)
{
    InFreshProcess([] {
        ConfigureMachine(0);   // no extended memory: every block in the file
        MemorySpill file;
        Space s({256, 16, 64}, &file);
        const std::vector<uint8_t> bytes(256, 'b');
        const auto take = [&](BlockSpace::Pool pool) {
            uint16_t block = kNoBlock;
            EXPECT_EQ(s.space.take(block, pool), SortError::none);
            EXPECT_EQ(s.space.write(block, 0, bytes.data(), 256), SortError::none);
            return block;
        };
        for (uint16_t i = 0; i < 40; ++i)
            EXPECT_EQ(take(BlockSpace::Pool::disk), i);
        const size_t size = file.bytesOf.size();
        EXPECT_EQ(size, 40u * 256u);
        for (const BlockSpace::Pool pool : {BlockSpace::Pool::disk, BlockSpace::Pool::any}) {
            for (const uint16_t block : {33, 20, 5})
                s.space.give(block);
            std::vector<uint16_t> again;
            for (int i = 0; i < 3; ++i)
                again.push_back(take(pool));
            EXPECT_EQ(again, (std::vector<uint16_t>{5, 20, 33}));
        }
        for (uint16_t block = 0; block < 40; ++block)
            s.space.give(block);
        for (uint16_t i = 0; i < 40; ++i)
            EXPECT_EQ(take(BlockSpace::Pool::disk), i);
        EXPECT_EQ(file.bytesOf.size(), size) << "the file grew past blocks given back";
        EXPECT_EQ(s.space.memoryInUse(), 0);
    });
}

TEST(BlockSpace, NeverGivesTheNumberThatNamesNoBlock)
{
    InFreshProcess([] {
        ConfigureMachine(0);
        MemorySpill file;
        // 256 segments of 256 blocks: numbers 0 to 65535, of which 65535 is kNoBlock.
        Space s({8, 256, 256}, &file);
        uint16_t block = 0;
        uint32_t taken = 0;
        SortError error;
        while ((error = s.space.take(block)) == SortError::none) {
            ASSERT_NE(block, kNoBlock);
            ++taken;
        }
        EXPECT_EQ(error, SortError::tooLarge);
        EXPECT_EQ(taken, 65535u);
        EXPECT_EQ(s.space.capacity(), 65536u * 6u);
    });
}

// The blocks and the table for a sort that holds up to so many bytes at
// once: 4-KB blocks while 65535 of them hold it, else the smallest of 8, 16
// and 32 KB that do, and a table that holds it (80 segments at least); all
// that block numbers name when the figure is not known.
TEST(BlockSpace, TheLimitsHoldWhatTheSortHoldsWithTheSmallestBlocksThatDo)
{
    const BlockSpaceLimits unknown = BlockSpace::LimitsFor(0);
    EXPECT_EQ(unknown.blockBytes, 4096);
    EXPECT_EQ(uint32_t{unknown.maxSegments} * unknown.segmentBlocks, 65536u);
    const uint32_t mb = 1u << 20;
    for (const uint32_t bytes : {1u, 35 * mb, 80 * mb, 81 * mb, 200 * mb, 255 * mb, 256 * mb,
                                 300 * mb, 511 * mb, 600 * mb, 1500 * mb, BlockSpace::kMostBytes}) {
        SCOPED_TRACE(bytes);
        const BlockSpaceLimits limits = BlockSpace::LimitsFor(bytes);
        EXPECT_GE(limits.maxSegments, 80u);
        EXPECT_LE(uint32_t{limits.maxSegments} * limits.segmentBlocks, 65536u);
        EXPECT_GE(BlockSpace::Capacity(limits), bytes);
        EXPECT_LE(limits.blockBytes, 32768);
        if (limits.blockBytes > 4096) {
            EXPECT_GT(bytes, 65535u * (limits.blockBytes / 2 - 2u)) << "smaller blocks hold it";
        }
    }
    EXPECT_EQ(BlockSpace::LimitsFor(255 * mb).blockBytes, 4096);
    EXPECT_EQ(BlockSpace::LimitsFor(300 * mb).blockBytes, 8192);
    EXPECT_EQ(BlockSpace::LimitsFor(1500 * mb).blockBytes, 32768);
}

// Each of the file's failures ends the move, or the take, that met it, with
// DOS's code; a file that cannot be made is asked once.
TEST(BlockSpace, TheFilesFailuresAreReportedWithDosCodes)
{
    InFreshProcess([] {
        ConfigureMachine(0);
        MemorySpill cannotMake;
        cannotMake.createError = MemorySpill::kAccessDenied;
        Space noFile({64, 8, 64}, &cannotMake);
        uint16_t block = 0;
        EXPECT_EQ(noFile.space.take(block), SortError::tempCreateFailed);
        EXPECT_EQ(noFile.space.dosError, MemorySpill::kAccessDenied);

        MemorySpill full;
        full.failWrite = 3;
        Space s({64, 8, 64}, &full);
        std::vector<uint8_t> buffer(64);
        RunWriter writer(s.space, buffer.data());
        ASSERT_EQ(writer.begin(), SortError::none);
        SortError error = SortError::none;
        for (int i = 0; i < 40 && error == SortError::none; ++i)
            error = writer.put(reinterpret_cast<const uint8_t*>("abcdefgh"), 8);
        EXPECT_EQ(error, SortError::tempWriteFailed);
        EXPECT_EQ(s.space.dosError, MemorySpill::kDiskFull);

        MemorySpill unreadable;
        unreadable.failRead = 2;
        Space r({64, 8, 64}, &unreadable);
        const RunInfo run = Write(r.space, std::vector<std::string>(40, "abcdefgh"));
        std::vector<uint8_t> readBuffer(32);
        RunReader reader;
        reader.start(r.space, run, readBuffer.data(), 32);
        error = SortError::none;
        for (int i = 0; i < 40 && error == SortError::none; ++i)
            error = reader.advance();
        EXPECT_EQ(error, SortError::tempReadFailed);
        EXPECT_EQ(r.space.dosError, MemorySpill::kReadFault);
        EXPECT_EQ(XmsTakeStatus(), 0);
    });
}

}  // namespace
