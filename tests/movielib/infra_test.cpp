// Buffer list, named registry, scratch buffer, zlib pipes, progress and cancellation,
// text conversion and the posting queue.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "RwPlatform.h"
#include "WorkContext.h"
#include "swf/io/BitStream.h"
#include "swf/io/BufManager.h"
#include "swf/CodePage.h"
#include "model/FontList.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes live in a buffer from AllocTagBuffer, so they must go back through FreeTagBuffer. In
// these tests that is done either by a list that was given the block with a last argument of 1, or
// by the test itself.
uint8_t* Block(std::initializer_list<uint8_t> bytes)
{
    uint8_t* p = AllocTagBuffer(static_cast<int64_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), p);
    return p;
}

TEST(BufManagerTest, InsertOrderSizesAndConcatenation)
{
    BufManager list(1);
    EXPECT_EQ(list.TotalSize(), 0);
    list.Append(Block({1, 1}), 2, 1);
    list.Append(Block({3}), 1, 1);
    list.Append(Block({4, 4, 4}), 3, 1);
    // Positions count whole blocks, not bytes. The three appended blocks become {1,1} {2,2} {3}
    // {4,4,4}; the next two calls add {5} at the end and {0,0} at the front, giving six entries of
    // 2+2+2+1+3+1 = 11 bytes.
    list.InsertAt(1, Block({2, 2}), 2, 1);     // becomes the second entry
    list.InsertAt(99, Block({5}), 1, 1);       // beyond the end: appended
    static const uint8_t borrowed[] = {0, 0};
    list.InsertAt(0, const_cast<uint8_t*>(borrowed), 2, 0);  // not owned: never freed
    EXPECT_EQ(list.SizeAt(2), 2);
    // Six entries use the indexes 0 to 5, so 6 is the first one out of range. The result -1 cannot
    // be mistaken for a length.
    EXPECT_EQ(list.SizeAt(6), -1);
    EXPECT_EQ(list.SizeAt(-1), -1);
    ASSERT_EQ(list.TotalSize(), 11);
    Bytes all(11);
    list.WriteAll(all.data());
    EXPECT_EQ(all, (Bytes{0, 0, 1, 1, 2, 2, 3, 4, 4, 4, 5}));
    // The destructor frees the owned blocks; the sanitizer reports a leak or a bad free.
}

// Copies share blocks only while nothing else comes between them; a long run of copies
// spreads over several blocks; a list handed over keeps its order and its ownership.
TEST(BufManagerTest, CopiesKeepTheOrderOfEverythingAppended)
{
    BufManager list(1);
    Bytes expected;
    const uint8_t small[3] = {1, 2, 3};
    for (int i = 0; i < 5000; ++i) {   // about 15,000 bytes: more than one block
        list.AppendCopy(small, 3);
        expected.insert(expected.end(), small, small + 3);
        // Every thousandth copy is followed by a block of another origin, five in all. Copies made
        // after it have to start a new entry, because adding them to the earlier shared block
        // would move them ahead of the two nines.
        if (i % 1000 == 999) {
            list.Append(Block({9, 9}), 2, 1);
            expected.insert(expected.end(), {9, 9});
        }
    }
    const Bytes large(70000, 7);   // larger than a whole block
    list.AppendCopy(large.data(), static_cast<int>(large.size()));
    expected.insert(expected.end(), large.begin(), large.end());
    list.AppendCopy(small, 3);
    expected.insert(expected.end(), small, small + 3);
    // A null source is refused with 0 and adds nothing, although the size is positive; expected is
    // left as it is to prove that.
    EXPECT_EQ(list.AppendCopy(nullptr, 3), 0);
    // At least ten entries are certain: five runs of copies and the five foreign blocks between
    // them. The bound of 20 leaves room for the large copy and the last small one, yet would fail
    // at once if each of the 5,000 copies had its own entry.
    EXPECT_LT(list.Count(), 20);

    BufManager whole(1);
    whole.Append(Block({8}), 1, 1);
    // The entries go behind the {8} already there and the source list ends up empty, so each block
    // has a single owner when both lists are destroyed.
    whole.AppendAll(list);
    expected.insert(expected.begin(), 8);
    EXPECT_EQ(list.Count(), 0);
    // This copy must go to a fresh block. If the list still wrote into the shared block it has
    // handed over, the comparison of whole with expected, made after this call, could show the
    // damage.
    list.AppendCopy(small, 3);   // the emptied list starts anew
    ASSERT_EQ(whole.TotalSize(), static_cast<int>(expected.size()));
    Bytes all(expected.size());
    whole.WriteAll(all.data());
    EXPECT_EQ(all, expected);
    EXPECT_EQ(list.TotalSize(), 3);
}

TEST(BufManagerTest, ClearedAutoFreeLeavesBuffersToTheirNewOwner)
{
    uint8_t* kept = Block({7});
    {
        BufManager list(1);
        list.Append(kept, 1, 1);
        // The list-wide switch overrides the ownership flag of 1 given with the block. Without it
        // the destructor would free kept at the end of this scope, and the read below would touch
        // freed memory.
        list.SetAutoFree(0);
    }
    EXPECT_EQ(kept[0], 7);
    FreeTagBuffer(kept);
}

// Counts destructions through a pointer to the test's own integer, so that integer has to outlive
// each object that points to it.
struct Named : CSingleton {
    explicit Named(int* deaths) : m_deaths(deaths) {}
    ~Named() override { ++*m_deaths; }
    int* m_deaths;
};

TEST(RegistryTest, FirstRegistrationWinsAndClearDeletesOwnedOnly)
{
    int deaths = 0;
    Named* first = new Named(&deaths);
    Named* second = new Named(&deaths);
    // Declared after deaths and therefore destroyed before it, so its destructor still finds a
    // live counter when the test ends.
    Named notOwned(&deaths);
    CSingletonRegistry::RegisterSingleton(first, "test.Named", 1);
    // Ownership passes even when the name is already taken: second is never found by name, but it
    // still has to be deleted by the time Clear returns.
    CSingletonRegistry::RegisterSingleton(second, "test.Named", 1);
    CSingletonRegistry::RegisterSingleton(&notOwned, "test.NotOwned", 0);
    EXPECT_EQ(CSingletonRegistry::Find("test.Named"), first);
    EXPECT_EQ(CSingletonRegistry::Find("test.named"), nullptr);   // case-sensitive
    CSingletonRegistry::Clear();
    // The two deaths are first and second. A third would mean that the object on the stack,
    // registered with 0, had been deleted as well.
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(CSingletonRegistry::Find("test.Named"), nullptr);
    deaths = 0;
}

TEST(RegistryTest, ScratchBufferIsOneObjectThatGrowsAndZeroes)
{
    CGlobalTempBuffer* a = CGlobalTempBuffer::Instance();
    CGlobalTempBuffer* b = CGlobalTempBuffer::Instance();
    ASSERT_EQ(a, b);
    // Only a lower bound, because the buffer is shared by the whole program and an earlier user
    // may have made it larger.
    EXPECT_GE(a->size, 0x8000);
    uint8_t* p = a->Prepare(16);
    std::memset(p, 0xAB, 16);
    // The same 16 bytes are asked for again after being filled with 0xAB. Reading zeroes at both
    // ends shows that each Prepare clears the requested range, not just the one that allocates.
    p = a->Prepare(16);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[15], 0);
    uint8_t* big = a->Prepare(0x20000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(a->size, 0x20000);
    // Writing the last byte of the 0x20000 lets the sanitizer report a block that is shorter than
    // the size field claims.
    big[0x1FFFF] = 1;
    a->Prepare(100);
    EXPECT_EQ(a->size, 0x20000);   // never shrinks
}

TEST(RegistryTest, FontListIsRegisteredOnceAndClearedFromTheLast)
{
    CFontList* list = CFontList::GetInstance();
    EXPECT_EQ(CFontList::GetInstance(), list);
    // The registry key is the plain text of the class name. The lookup must give the same object
    // as GetInstance, so there is one list whichever way it is reached.
    EXPECT_EQ(CSingletonRegistry::Find("CFontList"), list);
    list->records.push_back(new SWFMovieData::FontRecord(nullptr));
    list->records.push_back(new SWFMovieData::FontRecord(nullptr));
    list->Clear();
    EXPECT_TRUE(list->records.empty());
    list->records.push_back(new SWFMovieData::FontRecord(nullptr));   // freed when the registry clears
}

Bytes Compress(const Bytes& plain)
{
    // compressBound gives the worst-case length. compress then takes size as the room available
    // and overwrites it with the length really used, which is why the vector is cut down
    // afterwards.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes packed(size);
    compress(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size()));
    packed.resize(size);
    return packed;
}

TEST(ZlibPipes, InflateMemoryGrowsToTheExactLength)
{
    const Bytes plain(1 << 20, 'x');
    const Bytes packed = Compress(plain);
    // 1,048,576 equal bytes pack into fewer than 2,000, a ratio above 500, so an output block
    // guessed from the input length has to grow before the data fits.
    ASSERT_LT(packed.size(), 2000u);
    uint8_t* out = nullptr;
    int length = 0;
    ASSERT_EQ(InflateMemory(packed.data(), static_cast<int>(packed.size()), &out, &length), 0);
    EXPECT_EQ(length, 1 << 20);
    EXPECT_EQ(std::memcmp(out, plain.data(), plain.size()), 0);
    // This result is released with free, whereas the blocks made by InflateFileToBuffer and
    // InflateBytesToBuffer go to FreeTagBuffer. The two kinds must not be mixed.
    std::free(out);
}

TEST(ZlibPipes, TruncatedOrDamagedStreamsAreDataErrors)
{
    Bytes plain(5000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 7);
    const Bytes packed = Compress(plain);
    uint8_t* out = nullptr;
    int length = 0;
    // -3 is zlib's Z_DATA_ERROR. A stream that merely stops half way gets the same code as a
    // corrupt one, and no partial output is handed back.
    EXPECT_EQ(InflateMemory(packed.data(), static_cast<int>(packed.size() / 2), &out, &length), -3);
    EXPECT_EQ(out, nullptr);
    // 0x78 0x9C is a valid zlib header, so the failure comes from the data behind it: the low
    // three bits of 0xFF announce a last block of the reserved type 3.
    const Bytes junk = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(InflateMemory(junk.data(), static_cast<int>(junk.size()), &out, &length), -3);
}

// 70,000 bytes of a pattern zlib cannot shrink to nothing.
Bytes PatternBytes()
{
    // i * 31 alone would repeat every 256 bytes; mixing in i >> 5, which changes every 32 bytes,
    // breaks that period. For i = 33 the value is 1023 ^ 1 = 1022, stored as 0xFE.
    Bytes plain(70000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>((i * 31) ^ (i >> 5));
    return plain;
}

// A temporary file holding the bytes as one zlib stream (null when it cannot be made).
FILE* DeflatedFile(const Bytes& plain)
{
    // tmpfile removes the file when it is closed, so closing is all the cleanup needed. On success
    // the position is behind the written stream, and callers rewind before they inflate.
    FILE* f = std::tmpfile();
    if (f != nullptr && DeflateToFile(plain.data(), static_cast<int>(plain.size()), f, -1) != 0) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// The whole deflated stream of a file, read from its start.
Bytes PackedBytes(FILE* f)
{
    // The length comes from seeking to the end, so the position has to be reset before reading. A
    // short read gives an empty vector, which the callers assert against.
    std::fseek(f, 0, SEEK_END);
    Bytes packed(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    if (std::fread(packed.data(), 1, packed.size(), f) != packed.size())
        packed.clear();
    return packed;
}

TEST(ZlibPipes, FileRoundTripStaysInsideTheDestination)
{
    const Bytes plain = PatternBytes();
    FILE* f = DeflatedFile(plain);
    ASSERT_NE(f, nullptr);
    std::rewind(f);
    Bytes whole(plain.size());
    int64_t produced = 0;
    EXPECT_EQ(InflateFromFile(f, whole.data(), static_cast<int64_t>(whole.size()), &produced), 0);
    EXPECT_EQ(produced, static_cast<int64_t>(plain.size()));
    EXPECT_EQ(whole, plain);

    // A destination smaller than the stream receives only what fits.
    std::rewind(f);
    // The block has exactly 1,000 bytes on the heap, so the sanitizer catches even one byte
    // written past it. Filling the destination counts as success here, though 69,000 bytes of the
    // stream remain.
    auto small = std::make_unique<uint8_t[]>(1000);
    EXPECT_EQ(InflateFromFile(f, small.get(), 1000, &produced), 0);
    EXPECT_EQ(produced, 1000);
    EXPECT_EQ(std::memcmp(small.get(), plain.data(), 1000), 0);

    // The growing form reserves the front bytes and stops at its limit.
    std::rewind(f);
    uint8_t* grown = nullptr;
    int64_t grownLength = 0;
    EXPECT_EQ(InflateFileToBuffer(f, 1 << 30, 8, 16, 1 << 30, &grown, &grownLength), 0);
    ASSERT_NE(grown, nullptr);
    // The returned length includes the 8 reserved bytes: 70,000 + 8 = 70,008. The inflated data
    // therefore begins at grown + 8.
    EXPECT_EQ(grownLength, static_cast<int64_t>(plain.size()) + 8);
    EXPECT_EQ(std::memcmp(grown + 8, plain.data(), plain.size()), 0);
    FreeTagBuffer(grown);
    std::rewind(f);
    // The limit counts the reserved bytes too, so 20,008 leaves room for 20,000 inflated bytes.
    // Without the extra last argument, being cut at the limit is still reported as 0.
    EXPECT_EQ(InflateFileToBuffer(f, 1 << 30, 8, 16, 20008, &grown, &grownLength), 0);
    EXPECT_EQ(grownLength, 20008);
    FreeTagBuffer(grown);

    // Stopping at the limit tells whether the stream had more to give.
    struct Case {
        int64_t limit;
        int expected;
    };
    // The middle case is the delicate one: at 70,008 the block is full exactly when the data ends,
    // and the result must be 0 because nothing was left out. Only 20,008 really cuts the stream
    // and gives 1.
    for (const Case c : {Case{20008, 1}, Case{static_cast<int64_t>(plain.size()) + 8, 0}, Case{1 << 20, 0}}) {
        std::rewind(f);
        EXPECT_EQ(InflateFileToBuffer(f, 1 << 30, 8, 16, c.limit, &grown, &grownLength, true), c.expected)
            << c.limit;
        EXPECT_EQ(grownLength, std::min<int64_t>(c.limit, static_cast<int64_t>(plain.size()) + 8));
        EXPECT_EQ(std::memcmp(grown + 8, plain.data(), static_cast<size_t>(grownLength - 8)), 0);
        FreeTagBuffer(grown);
    }
    // Only part of the input offered: the stream did not end.
    std::rewind(f);
    // Unlike InflateMemory, this function hands back a block together with the -3, so the caller
    // has to free it after a failure as well.
    EXPECT_EQ(InflateFileToBuffer(f, 100, 8, 16, 1 << 20, &grown, &grownLength), -3);
    ASSERT_NE(grown, nullptr);
    FreeTagBuffer(grown);
    std::fclose(f);
}

// Small movies are inflated from the bytes in memory, larger ones from the file: both give
// the same block, length and result, also when cut at the limit or short of input.
TEST(ZlibPipes, GrowingInflateGivesTheSameFromMemoryAsFromAFile)
{
    const Bytes plain = PatternBytes();
    FILE* f = DeflatedFile(plain);
    ASSERT_NE(f, nullptr);
    Bytes packed = PackedBytes(f);
    ASSERT_FALSE(packed.empty());
    const int64_t packedSize = static_cast<int64_t>(packed.size());

    const int64_t whole = static_cast<int64_t>(plain.size()) + 8;
    struct Case {
        int64_t input;
        int64_t limit;
        bool stopAtLimit;
        int expected;
    };
    // The last two cases offer too little input, or none. Both functions must still return a block
    // and a length of at least 8, since the comparison below uses memoryLength - 8 as a byte
    // count.
    for (const Case c : {Case{packedSize, 1 << 20, false, 0}, Case{packedSize, 20008, false, 0},
                         Case{packedSize, 20008, true, 1}, Case{packedSize, whole, true, 0}, Case{100, 1 << 20, false, -3},
                         Case{0, 1 << 20, false, -3}}) {
        std::rewind(f);
        uint8_t* fromFile = nullptr;
        int64_t fileLength = 0;
        const int fileResult = InflateFileToBuffer(f, c.input, 8, 16, c.limit, &fromFile, &fileLength, c.stopAtLimit);
        uint8_t* fromMemory = nullptr;
        int64_t memoryLength = 0;
        const int memoryResult =
            InflateBytesToBuffer(packed.data(), c.input, 8, 16, c.limit, &fromMemory, &memoryLength, c.stopAtLimit);
        EXPECT_EQ(fileResult, c.expected) << c.input << " " << c.limit;
        EXPECT_EQ(memoryResult, c.expected) << c.input << " " << c.limit;
        ASSERT_NE(fromFile, nullptr);
        ASSERT_NE(fromMemory, nullptr);
        EXPECT_EQ(memoryLength, fileLength);
        EXPECT_LE(memoryLength, std::min(c.limit, whole));
        // Compared from offset 0, so the 8 reserved bytes must also have the same content from
        // both functions, not only the inflated data behind them.
        EXPECT_EQ(std::memcmp(fromMemory, fromFile, static_cast<size_t>(std::min(memoryLength, fileLength))), 0);
        EXPECT_EQ(std::memcmp(fromMemory + 8, plain.data(), static_cast<size_t>(memoryLength - 8)), 0);
        FreeTagBuffer(fromFile);
        FreeTagBuffer(fromMemory);
    }
    std::fclose(f);
}

// A movie's image is used whatever its stream's check value says: a stream whose last four
// bytes (the check value) are wrong still ends, whole, from memory and from a file.
TEST(ZlibPipes, WrongCheckValueStillDeliversTheWholeStream)
{
    const Bytes plain = PatternBytes();
    FILE* f = DeflatedFile(plain);
    ASSERT_NE(f, nullptr);
    Bytes packed = PackedBytes(f);
    ASSERT_FALSE(packed.empty());
    const int64_t packedSize = static_cast<int64_t>(packed.size());
    // XOR with a non-zero value is certain to change the byte. The packed length stays the same,
    // so the write below replaces the old stream exactly.
    packed.back() ^= 0x5A;
    std::rewind(f);
    ASSERT_EQ(std::fwrite(packed.data(), 1, packed.size(), f), packed.size());
    // C requires a repositioning call between writing to a stream and reading from it; this one
    // also puts the inflater at the start of the data.
    std::rewind(f);

    uint8_t* fromFile = nullptr;
    int64_t fileLength = 0;
    EXPECT_EQ(InflateFileToBuffer(f, packedSize, 8, 16, 1 << 20, &fromFile, &fileLength), 0);
    uint8_t* fromMemory = nullptr;
    int64_t memoryLength = 0;
    EXPECT_EQ(InflateBytesToBuffer(packed.data(), packedSize, 8, 16, 1 << 20, &fromMemory, &memoryLength), 0);
    const int64_t whole = static_cast<int64_t>(plain.size()) + 8;
    EXPECT_EQ(fileLength, whole);
    EXPECT_EQ(memoryLength, whole);
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_EQ(std::memcmp(fromFile + 8, plain.data(), plain.size()), 0);
    EXPECT_EQ(std::memcmp(fromMemory + 8, plain.data(), plain.size()), 0);
    FreeTagBuffer(fromFile);
    FreeTagBuffer(fromMemory);
    std::fclose(f);
}

// ---- progress and cancellation ----

struct ProgressFixture : ::testing::Test {
    // Declared before the context, which keeps its address as the notification target, so the
    // queue is destroyed after the context.
    rwplat::CPostQueue queue;
    CWorkContext context;
    void SetUp() override
    {
        context.notifyWindow = &queue;
        context.progressMessage = 0x402;
        context.failureMessage = 0x404;
    }
    // Takes messages without waiting until the queue is empty, so a second call sees only what was
    // posted in between.
    std::vector<rwplat::PostedMessage> Drain()
    {
        std::vector<rwplat::PostedMessage> all;
        rwplat::PostedMessage m;
        while (queue.TryTake(m))
            all.push_back(m);
        return all;
    }
};

TEST_F(ProgressFixture, OnlyALargerClampedPositionIsStoredAndPosted)
{
    context.SetProgress(500, 1);
    context.SetProgress(400, 1);     // smaller: nothing
    // The stored 600 leaves no message behind, so the queue goes straight from 500 to the clamped
    // 10000. The later 30000 clamps to the same 10000 and is not larger.
    context.SetProgress(600, 0);     // stored, not posted
    context.SetProgress(20000, 1);   // clamped to the maximum
    context.SetProgress(30000, 1);   // already at the maximum: nothing
    const auto posted = Drain();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, 0x402u);
    EXPECT_EQ(posted[0].wParam, 500u);
    // The message carries the address of its context, which lets a receiver tell apart several
    // contexts posting to one target.
    EXPECT_EQ(posted[0].lParam, reinterpret_cast<intptr_t>(&context));
    EXPECT_EQ(posted[1].wParam, 10000u);
    EXPECT_EQ(context.GetPosition(), 10000);
}

TEST_F(ProgressFixture, StatusTextsChangeEvenWithoutProgress)
{
    context.SetProgress(100, 0);
    context.SetStatus(100, "Start to create scene 1");
    context.SetStatus(100, "Create scene 1 completely");
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(context.status, "Create scene 1 completely");
    // The log joins the texts without a separator, while status holds just the latest one. Both
    // calls pass the position already reached, so neither posts a progress message.
    EXPECT_EQ(context.statusLog, "Start to create scene 1Create scene 1 completely");
}

TEST_F(ProgressFixture, AbortPostsTheFailureBeforeThrowing)
{
    EXPECT_FALSE(context.IsCancelled());
    try {
        context.Abort();
        // Reached only when Abort returns instead of throwing.
        FAIL() << "Abort returned";
    } catch (CWorkCancel* cancel) {
        const auto posted = Drain();   // already there when the exception is caught
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].message, 0x404u);
        EXPECT_EQ(posted[0].wParam, 0u);
        // The exception is thrown as a pointer, so whoever catches it and does not pass it on has
        // to release it through Delete.
        cancel->Delete();
    }
    EXPECT_TRUE(context.IsCancelled());
}

TEST_F(ProgressFixture, MessageIdZeroAndNoTargetPostNothing)
{
    // Either an id of 0 or a missing target silences the messages, and each is tried alone. The
    // position is stored regardless, so it moves to 10 and then to 20.
    context.progressMessage = 0;
    context.SetProgress(10, 1);
    context.notifyWindow = nullptr;
    context.progressMessage = 0x402;
    context.SetProgress(20, 1);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(context.GetPosition(), 20);
}

TEST(PostQueueTest, PostsFromManyThreadsAllArrive)
{
    rwplat::CPostQueue queue;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&queue, t] {
            for (int i = 0; i < 250; ++i)
                PostNotify(&queue, 1, static_cast<uintptr_t>(t), i);
        });
    for (auto& th : threads)
        th.join();
    // Read after all threads are joined, so the count is final: 4 threads times 250 messages.
    EXPECT_EQ(queue.Size(), 1000u);
    rwplat::PostedMessage m;
    EXPECT_TRUE(queue.WaitTake(m, 10));
    // An id of 0 is refused with false even though the target is valid.
    EXPECT_FALSE(PostNotify(&queue, 0, 0, 0));
}

// ---- text conversion ----

TEST(CodePageTest, OldMoviesUseTheLegacyCodePageNewOnesUtf8)
{
    if (!rwplat::LocaleIsUtf8())
        GTEST_SKIP() << "needs a UTF-8 (or C) locale";
    struct Case {
        std::string raw;
        int version;
        std::string expected;
    };
    // Versions 4 and 5 are read as windows-1252, 6 and 8 as UTF-8. The same accented letter comes
    // in as E9 for version 5 and as C3 A9 for version 6, and both give C3 A9. Each invalid byte
    // gets its own replacement character, so FF FE becomes two.
    const Case cases[] = {
        {"caf\xE9", 5, "caf\xC3\xA9"},                 // windows-1252 e-acute
        {"\x80 \x9F", 4, "\xE2\x82\xAC \xC5\xB8"},     // euro sign, Y diaeresis
        {"caf\xC3\xA9", 6, "caf\xC3\xA9"},
        {"bad\xFF\xFEtail", 8, "bad\xEF\xBF\xBD\xEF\xBF\xBDtail"},  // replaced, not dropped
        {"", 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeMovieString(c.raw, c.version), c.expected) << c.raw;
    // Legacy bytes that windows-1252 leaves undefined are replaced too.
    EXPECT_EQ(DecodeMovieString("a\x81z", 5), "a\xEF\xBF\xBDz");
    // With a UTF-8 locale the ANSI side is UTF-8 too, so valid text passes unchanged. In the next
    // line a lead byte without its second byte becomes one replacement character.
    EXPECT_EQ(ConvertAnsiToUtf8("\xC3\xA9"), "\xC3\xA9");
    EXPECT_EQ(ConvertUtf8ToAnsi("x\xC3"), "x\xEF\xBF\xBD");
}

TEST(CodePageTest, Utf8StringsAreWrittenWithTheirNul)
{
    if (!rwplat::LocaleIsUtf8())
        GTEST_SKIP() << "needs a UTF-8 (or C) locale";
    EXPECT_EQ(Utf8Length(""), 1);
    // Three letters, two bytes for the accented one and the NUL make 6.
    EXPECT_EQ(Utf8Length("caf\xC3\xA9"), 6);
    unsigned char out[8];
    std::memset(out, 0xCC, sizeof out);
    // The returned pointer is just behind the NUL, so the next item can be written there. The 0xCC
    // fill shows that byte 6 was left alone.
    EXPECT_EQ(WriteUtf8String("caf\xC3\xA9", out), out + 6);
    EXPECT_EQ(std::memcmp(out, "caf\xC3\xA9\0", 6), 0);
    EXPECT_EQ(out[6], 0xCC);
}

TEST(CodePageTest, ConversionToANarrowCodeSetReplacesWhatItCannotHold)
{
    // Replacement works per character, not per byte: the two unmappable characters take three
    // bytes each but give one question mark each.
    EXPECT_EQ(rwplat::ConvertText("a\xE2\x82\xAC\xE4\xB8\x80z", "UTF-8", "ISO-8859-1"), "a??z");
    EXPECT_EQ(rwplat::ConvertText("\xE9t\xE9", "ISO-8859-1", "UTF-8"), "\xC3\xA9t\xC3\xA9");
}

TEST(ModuleFolderTest, TheLibraryKnowsItsOwnFolder)
{
    const std::string folder = GetModuleFolder();
    // The folder comes back without a trailing slash; the next check adds it between folder and
    // file name.
    EXPECT_EQ(folder, RW_OUTPUT_DIR);
    EXPECT_EQ(MakeModulePath("libQuillon.so"), folder + "/libQuillon.so");
    const std::string temp = MakeLibraryTempFileName("~dec");
    ASSERT_FALSE(temp.empty());
    // rfind with position 0 can only match at the very start, which makes this a prefix test.
    EXPECT_EQ(temp.rfind(std::string(GetTempFolder()) + "/~dec", 0), 0u);
    std::remove(temp.c_str());
}

}  // namespace
