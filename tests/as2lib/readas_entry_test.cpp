// ReadAS as callers see it: block kinds, output modes, the button and clip front ends,
// the returned block, hostile input, and loading the shared library at run time.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AsmHelper.h"
#include "DecompileContext.h"
#include "Quillon.h"

using namespace asmh;
using Ctx = quillon::CDecompileContext;

namespace {

// Runs the ReadAS linked into this program and returns a copy of its text. A null result is
// recorded as a failure and comes back as "<null>", so the caller's comparison fails as well
// instead of reading through a null pointer. The checks are EXPECT because gtest's ASSERT macros
// need a function that returns void.
std::string Read(const std::vector<uint8_t>& bytes, int kind, int version, int mode) {
    char* text = ReadAS(bytes.data(), static_cast<int>(bytes.size()), kind, version, mode);
    EXPECT_NE(text, nullptr);
    if (!text) return "<null>";
    std::string out = text;
    // Index 0 is the string's own terminator, so nine more zeros must follow it. For an empty
    // text, bytes 0 to 9 are checked.
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(text[out.size() + i], 0) << "ten zero bytes follow the text";
    FreeAS(text);
    return out;
}

// Shorthand for assembled records; with the defaults the bytes are read as a kind 0 block of
// version 7 and come back as source text.
std::string Read(const Asm& a, int kind = 0, int version = 7, int mode = kRawSource) {
    return Read(a.b, kind, version, mode);
}

TEST(ReadAS, EmptyAndEndOnlyBlocksGiveEmptyTextInEveryMode) {
    for (int mode : {0, 1, 2, 3}) {
        EXPECT_EQ(Read(std::vector<uint8_t>{}, 0, 7, mode), "");
        // The leading 0x00 ends the walk, so the 0x07 behind it must leave no text in these modes.
        EXPECT_EQ(Read(std::vector<uint8_t>{0x00, 0x07, 0x00}, 0, 7, mode), "");
        EXPECT_EQ(Read(std::vector<uint8_t>{0x01}, 1, 7, mode), "") << "a button block shorter than 4 bytes";
    }
    // A null pointer with a length of 5 must still give an empty block that the caller can read
    // and free, so the length alone may not start a read.
    char* text = ReadAS(nullptr, 5, 0, 7, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], 0);
    FreeAS(text);
    FreeAS(nullptr);
}

// Each record gives a line of its bytes in hex, then a name line if its code is listed. The push
// shows its length 05 00, which covers type byte 07 and the four bytes of the integer 1. A5 has no
// payload but still shows its two length bytes.
TEST(ReadAS, ListingModeShowsBytesAndNames) {
    Asm a;
    a.push({Int(1)}).op(kActionPushDuplicate).op(0x19).rec(0xA5, {}).end();
    EXPECT_EQ(Read(a, 0, 7, kActionListing),
              "//96 05 00 07 01 00 00 00 \r\nActionPush 1 \r\n"
              "//4C \r\nActionPushDuplicate\r\n"
              "//19 \r\n"        // unlisted codes get no name line
              "//A5 00 00 \r\n"
              "//00 \r\nEnd\r\n");
}

// Codes above 0x80 are followed by a two-byte length, but 0x80 stands alone. If a length were read
// here, 96 05 would be swallowed as that length and the push after it would be lost.
TEST(ReadAS, Code0x80HasNoLengthField) {
    Asm a;
    a.op(0x80).push({Int(1)}).end();
    EXPECT_EQ(Read(a, 0, 7, kActionListing), "//80 \r\n//96 05 00 07 01 00 00 00 \r\nActionPush 1 \r\n//00 \r\nEnd\r\n");
}

// Kind 5 must read like kind 0 and mode 3 like mode 2. Comparing two runs keeps the test
// independent of the exact text that those modes write.
TEST(ReadAS, UnknownKindsAndModesFallBack) {
    Asm a;
    a.rec(kActionConstantPool, {}).push({Str("k")}).op(kActionPushDuplicate).end();
    EXPECT_EQ(Read(a, 5, 7, 1), Read(a, 0, 7, 1));
    EXPECT_EQ(Read(a, 0, 7, 3), Read(a, 0, 7, 2));
}

TEST(ReadAS, ListingLineOfARecordReachingPastTheBytes) {
    // The length field claims 0x20, or 32, payload bytes where two are present. The line then
    // carries the action name straight after the slashes, with no hex bytes; the 13 characters
    // compared are exactly "//ActionPush ".
    std::vector<uint8_t> bytes{0x96, 0x20, 0x00, 0x07, 0x01};
    EXPECT_EQ(Read(bytes, 0, 7, kActionListing).substr(0, 13), "//ActionPush ");
}

// ---- buttons ------------------------------------------------------------------------------

TEST(Buttons, ConditionTexts) {
    // The key code sits above the lowest bit: 0x1A >> 1 is 13, Enter, while 0x01 gives code 0 and
    // an empty key name. Where several flags are set, one mouse event is chosen: 0x84 gives
    // dragOver although 0x04 alone is press, and 0x06 gives press although 0x02 alone is rollOut.
    // A key press is added after a comma.
    const struct {
        uint8_t flags, key;
        const char* text;
    } cases[] = {
        {0x08, 0x1A, "release,keyPress \"<Enter>\""},
        {0x00, 0x01, "keyPress \"\""},
        {0x84, 0x00, "dragOver"},
        {0x40, 0x00, "releaseOutside"},
        {0x20, 0x00, "dragOver"},
        {0x10, 0x00, "dragOut"},
        {0x06, 0x00, "press"},
        {0x02, 0x00, "rollOut"},
        {0x01, 0x00, "rollOver"},
        {0x00, 0x00, ""},
        {0x00, 'A' << 1, "keyPress \"A\""},
        {0x00, 127 << 1, "keyPress \"DEL\""},
        {0x00, 32 << 1, "keyPress \"<Space>\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ctx::ButtonConditionText(c.flags, c.key), c.text) << int(c.flags) << "/" << int(c.key);
}

// The pushes write no statements, so the source shows only empty handlers. The listing is what
// proves that each body was walked, and in record order.
TEST(Buttons, TwoRecordsEachWithItsBody) {
    std::vector<uint8_t> block = ButtonRecord(0x04, 0, Asm().push({Str("first")}).end(), false);
    auto second = ButtonRecord(0x08, 0, Asm().push({Str("second")}).end(), true);
    block.insert(block.end(), second.begin(), second.end());
    EXPECT_EQ(Read(block, 1, 7, kRawSource), "on(press){\r\n}\r\non(release){\r\n}\r\n");
    std::string listing = Read(block, 1, 7, kActionListing);
    size_t first = listing.find("ActionPush \"first\"");
    size_t later = listing.find("ActionPush \"second\"");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(later, std::string::npos);
    EXPECT_LT(first, later);
}

TEST(Buttons, RecordSizesPastTheBytesAreClamped) {
    // The first two bytes give a record size of 0xFFFF in a block of 12 bytes. The condition 0x08
    // still opens a release handler, and the body is read up to the real end.
    std::vector<uint8_t> block{0xFF, 0xFF, 0x08, 0x00, 0x96, 0x05, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(Read(block, 1, 7, kRawSource), "on(release){\r\n}\r\n");
    EXPECT_NE(Read(block, 1, 7, kActionListing).find("ActionPush 1 "), std::string::npos);
}

// ---- clip actions ---------------------------------------------------------------------------

TEST(Clips, EventTexts) {
    // The prefix tells the caller which wrapper to write: 1 goes with onClipEvent and 2 with on,
    // as the block tests below show. With flags 0x03 enterFrame wins over load, which is 0x01
    // alone. Key 13 with bit 0x80 set reads as enter.
    const struct {
        uint8_t f0, f1, f2;
        int key;
        const char* text;
        int prefix;
    } cases[] = {
        {0x80, 0, 0, 0, "keyUp", 2},       {0x08, 0, 0, 0, "mouseMove", 2},  {0x04, 0, 0, 0, "unload", 1},
        {0x03, 0, 0, 0, "enterFrame", 1},  {0x01, 0, 0, 0, "load", 1},       {0, 0x80, 0, 0, "dragOver", 2},
        {0, 0x10, 0, 0, "releaseOutside", 2}, {0, 0x02, 0, 0, "initialize", 1}, {0, 0x01, 0, 0, "data", 1},
        {0, 0, 0x04, 0, "construct", 1},   {0, 0, 0x02, 65, "keyPress \"A\"", 2},
        {0, 0, 0x02, 13 | 0x80, "keyPress \"enter\"", 2}, {0, 0, 0x02, 1, "keyPress \"left arrow\"", 2},
        {0, 0, 0x02, 0, "keyPress \"NULL\"", 2}, {0, 0, 0x01, 0, "dragOut", 2},
    };
    for (const auto& c : cases) {
        uint8_t flags[4] = {c.f0, c.f1, c.f2, 0};
        int prefix = 0;
        EXPECT_EQ(Ctx::ClipEventText(flags, static_cast<uint8_t>(c.key), prefix), c.text);
        EXPECT_EQ(prefix, c.prefix) << c.text;
    }
    // With no event bit set the prefix is left as it was, so a caller must give it a value before
    // the call.
    uint8_t none[4] = {0, 0, 0, 0};
    int prefix = 7;
    EXPECT_EQ(Ctx::ClipEventText(none, 0, prefix), "");
    EXPECT_EQ(prefix, 7);
}

TEST(Clips, VersionSixBlockWithKeyPress) {
    std::vector<ClipRecord> records(3);
    records[0] = {{0x08, 0, 0, 0}, Asm().push({Str("m")}).end()};
    records[1] = {{0x03, 0, 0, 0}, Asm().push({Str("e")}).end()};
    records[2] = {{0, 0, 0x02, 0}, Asm().push({Str("k")}).end(), 65};
    auto block = ClipBlock(6, records);
    EXPECT_EQ(Read(block, 2, 6, kRawSource),
              "on(mouseMove){\r\n}\r\nonClipEvent(enterFrame){\r\n}\r\non(keyPress \"A\"){\r\n}\r\n");
    std::string listing = Read(block, 2, 6, kActionListing);
    EXPECT_NE(listing.find("ActionPush \"k\""), std::string::npos) << "the body starts after the key byte";
    // Key 65 is 0x41, so a walk that started the body one byte early would list a line beginning
    // with "//41".
    EXPECT_EQ(listing.find("//41"), std::string::npos) << "the key byte is not read as an action";
}

// The version passed to ReadAS decides how wide the event flags are. The last call reads the same
// block with the wrong width; its text is ignored, but Read still checks for a non-null result and
// the zero tail.
TEST(Clips, VersionFiveUsesTwoByteFlags) {
    std::vector<ClipRecord> records(2);
    records[0] = {{0x01, 0, 0, 0}, Asm().push({Str("v5")}).end()};
    records[1] = {{0, 0x01, 0, 0}, Asm().end()};
    auto block = ClipBlock(5, records);
    EXPECT_EQ(Read(block, 2, 5, kRawSource), "onClipEvent(load){\r\n}\r\nonClipEvent(data){\r\n}\r\n");
    EXPECT_NE(Read(block, 2, 5, kActionListing).find("ActionPush \"v5\""), std::string::npos);
    // Read as version 6 the same bytes are misaligned but stay harmless.
    Read(block, 2, 6, kRawSource);
}

TEST(Clips, RecordSizeReachingTheEndStopsTheWalk) {
    // A load record whose size field is 0xFFFFFFFF. Unlike an oversized button record, it is not
    // clamped: the walk stops before any handler is written, so the text is empty.
    std::vector<uint8_t> block{0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Read(block, 2, 6, kRawSource), "");
}

// ---- hostile input ----------------------------------------------------------------------

TEST(Hostile, ExponentialTextGrowthIsBounded) {
    // Each PushDuplicate + Add2 doubles the text; 60 rounds would need 2^60 bytes.
    Asm a;
    a.push({Str("x")});
    for (int i = 0; i < 60; ++i) a.op(kActionPushDuplicate).op(kActionAdd2);
    a.end();
    std::string text = Read(a, 0, 7, kRawSource);
    EXPECT_LE(text.size(), quillon::kMaxValueText * 2);
}

// The fixed seed repeats the same 600 blocks on each run, so a failure can be reproduced. Lengths
// run from 0 to 95 bytes, and only a non-null result is required.
TEST(Hostile, RandomBlocksOfEveryKindAndVersion) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 600; ++round) {
        std::vector<uint8_t> bytes(static_cast<size_t>(rng() % 96));
        for (auto& b : bytes) {
            // Bias towards action codes so records actually run.
            uint32_t r = rng();
            // The two lowest bits choose the range and the bits above them give the value. For
            // example r = 0x1504 becomes 0x95, while 0x1505 stays 0x15.
            b = (r & 3) == 0 ? static_cast<uint8_t>(0x80 + (r >> 8) % 0x20) : static_cast<uint8_t>(r >> 8);
        }
        int kind = static_cast<int>(rng() % 3);
        int version = 5 + static_cast<int>(rng() % 6);
        char* text = ReadAS(bytes.data(), static_cast<int>(bytes.size()), kind, version, static_cast<int>(rng() % 3));
        ASSERT_NE(text, nullptr);
        FreeAS(text);
    }
}

TEST(Concurrency, RunsOnSeveralThreadsGiveTheTextsOfRunsOneAtATime) {
    // Random blocks reach loops, classes, switches and pools: all of a run's state.
    std::mt19937 rng(99);
    std::vector<std::vector<uint8_t>> blocks(48);
    for (auto& bytes : blocks) {
        bytes.resize(static_cast<size_t>(16 + rng() % 112));
        for (auto& b : bytes) {
            uint32_t r = rng();
            b = (r & 3) == 0 ? static_cast<uint8_t>(0x80 + (r >> 8) % 0x20) : static_cast<uint8_t>(r >> 8);
        }
    }
    std::vector<std::string> expected;
    for (const auto& bytes : blocks) expected.push_back(Read(bytes, 0, 7, kRawSource));

    constexpr int kThreads = 4;
    // Each thread appends only to its own inner vector, and the outer one is sized before the
    // threads start, so no lock is needed.
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (size_t i = 0; i < blocks.size(); ++i) {
                    // Starting each thread seven blocks further on makes them work on different
                    // blocks at the same time, so state shared between runs would mix their texts.
                    const auto& bytes = blocks[(i + static_cast<size_t>(t) * 7) % blocks.size()];
                    char* text = ReadAS(bytes.data(), static_cast<int>(bytes.size()), 0, 7, kRawSource);
                    got[static_cast<size_t>(t)].push_back(text ? text : "<null>");
                    FreeAS(text);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        for (size_t n = 0; n < got[static_cast<size_t>(t)].size(); ++n) {
            // Repeats the thread's index arithmetic: for t = 2 and n = 50 the position is 50 % 48
            // = 2, and 2 + 14 gives block 16.
            size_t i = (n % blocks.size() + static_cast<size_t>(t) * 7) % blocks.size();
            ASSERT_EQ(got[static_cast<size_t>(t)][n], expected[i]) << "thread " << t << ", block " << i;
        }
    }
}

// ---- the shared library ---------------------------------------------------------------

struct Loaded {
    void* handle = nullptr;
    ReadASFunc read = nullptr;
    FreeASFunc free = nullptr;
    // Binds both functions from the library at run time. On a missing symbol it returns false with
    // the handle still set, so Close can release it.
    bool Open() {
        handle = dlopen(RW_OUTPUT_DIR "/libQuillon.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        read = reinterpret_cast<ReadASFunc>(dlsym(handle, "ReadAS"));
        free = reinterpret_cast<FreeASFunc>(dlsym(handle, "FreeAS"));
        return read && free;
    }
    std::string Call(const std::vector<uint8_t>& bytes) {
        char* t = read(bytes.data(), static_cast<int>(bytes.size()), 2, 6, 0);
        std::string s = t ? t : "";
        free(t);
        return s;
    }
    // A second Close does nothing, but read and free keep their old addresses and must not be
    // called until Open has succeeded again.
    void Close() {
        if (handle) dlclose(handle);
        handle = nullptr;
    }
};

TEST(SharedLibrary, ExportsTwoFunctionsAndReallyUnloads) {
    Loaded lib;
    ASSERT_TRUE(lib.Open()) << dlerror();
    // Looking up an internal member function by its mangled name must fail, which shows that the
    // library does not export it.
    EXPECT_EQ(dlsym(lib.handle, "_ZN7quillon17CDecompileContext14DispatchActionEi"), nullptr);
    std::vector<ClipRecord> records(1);
    records[0] = {{0x01, 0, 0, 0}, Asm().end()};
    auto block = ClipBlock(6, records);
    std::string first = lib.Call(block);
    std::string second = lib.Call(block);
    ASSERT_FALSE(second.empty());
    // Only the first formatting after loading appends the text's trailing white space.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(0, second.size()), second);
    EXPECT_EQ(first.find_first_not_of(" \t\r\n", second.size()), std::string::npos);
    // This drops the only handle opened here. If the library stayed mapped, the next Open would
    // get the same copy with its flag already set, and the first text would lack the extra white
    // space.
    lib.Close();

    ASSERT_TRUE(lib.Open()) << dlerror();
    EXPECT_EQ(lib.Call(block), first) << "a fresh load starts with the once-flag clear again";
    EXPECT_EQ(lib.Call(block), second);
    lib.Close();
}

}  // namespace
