/*
 * Supports movie reading and writing with memory, naming and compression helpers. A list of memory
 * pieces collects output in order, to be measured and then copied into one block. A process-wide
 * registry, guarded by one recursive lock, maps names to objects and deletes the singletons it
 * owns; the shared scratch buffer lives in it. Further helpers build module and temporary paths.
 * The zlib functions compress pieces to a file and inflate from files or memory, with two kinds of
 * input source feeding one growing-buffer loop.
 */
#include "swf/io/BufManager.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "RwPlatform.h"
#include "swf/io/BitStream.h"

// ---- BufManager ----

BufManager::~BufManager()
{
    // Without m_autoFree the owned blocks outlive this object, so the caller must have called
    // FreeAll or passed the entries on with AppendAll.
    if (m_autoFree)
        FreeAll();
}

// Stores the pointer and not the bytes, so the memory must stay valid until the last WriteAll. A
// nonzero owned means FreeAll will release it with FreeTagBuffer.
int BufManager::Append(void* pointer, int size, int owned)
{
    m_entries.push_back(Entry{pointer, size, owned});
    return size;
}

// Gathers small copies in a shared tail block instead of allocating for each one. Returns the
// size, or 0 when there was nothing to copy or memory ran out.
int BufManager::AppendCopy(const void* bytes, int size)
{
    constexpr int kSmallest = 256;
    constexpr int kLargest = 64 * 1024;
    if (bytes == nullptr || size <= 0)
        return 0;
    // The tail can take more bytes only while it is the last entry; after another append, growing
    // it would put the new bytes ahead of that entry.
    const bool tailLast = m_tail != nullptr && !m_entries.empty() && m_entries.back().pointer == m_tail;
    if (!tailLast || m_tailRoom - m_entries.back().size < size) {
        // A block twice the size the last run of copies took: other appends between the
        // copies leave little unused.
        const int lastRun = tailLast ? m_entries.back().size : m_tailUsed;
        // The first block has 256 bytes, and a run that used 1000 is followed by one of 2000. A
        // piece above the 64 KB ceiling still gets a block of its full size.
        const int room = std::max(size, std::clamp(2 * lastRun, kSmallest, kLargest));
        uint8_t* block = AllocTagBuffer(room);
        if (block == nullptr)
            return 0;
        // The entry starts at size 0 and grows with each copy, so TotalSize and WriteAll count
        // just the bytes filled in, not the room behind them.
        m_entries.push_back(Entry{block, 0, 1});
        m_tail = block;
        m_tailRoom = room;
    }
    Entry& tail = m_entries.back();
    std::memcpy(m_tail + tail.size, bytes, static_cast<size_t>(size));
    tail.size += size;
    m_tailUsed = tail.size;
    return size;
}

// A negative index inserts at the front and one past the end appends. Entries from index onward
// move up by one.
void BufManager::InsertAt(int index, void* pointer, int size, int owned)
{
    if (index < 0)
        index = 0;
    if (static_cast<size_t>(index) >= m_entries.size())
        m_entries.push_back(Entry{pointer, size, owned});
    else
        m_entries.insert(m_entries.begin() + index, Entry{pointer, size, owned});
}

int BufManager::TotalSize() const
{
    // Summed in 64 bits, but returned as an int, so the pieces together must stay within
    // 2147483647 bytes.
    int64_t total = 0;
    for (const Entry& e : m_entries)
        total += e.size;
    return static_cast<int>(total);
}

// The destination needs room for the sum of the sizes copied; nothing here checks it. Entries
// without a pointer or with no positive size are passed over.
void BufManager::WriteAll(void* destination) const
{
    uint8_t* dst = static_cast<uint8_t*>(destination);
    for (const Entry& e : m_entries) {
        if (e.pointer != nullptr && e.size > 0) {
            std::memcpy(dst, e.pointer, static_cast<size_t>(e.size));
            dst += e.size;
        }
    }
}

void BufManager::AppendAll(BufManager& other)
{
    // Appending a list to itself would insert from the vector being changed and then clear it, so
    // it is left as it is.
    if (&other == this)
        return;
    m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
    other.m_entries.clear();
    // The tail block now belongs to this list. Forgetting it makes the next AppendCopy on other
    // start a block of its own rather than write into one it gave away.
    other.m_tail = nullptr;
    other.m_tailRoom = 0;
    other.m_tailUsed = 0;
}

int BufManager::FreeAll()
{
    m_tail = nullptr;
    m_tailRoom = 0;
    m_tailUsed = 0;
    while (!m_entries.empty()) {
        const Entry e = m_entries.back();
        // The entry leaves the list before its block is freed, so the list holds no pointer to
        // freed memory. Entries that are not owned are merely forgotten.
        m_entries.pop_back();
        if (e.owned)
            FreeTagBuffer(e.pointer);
    }
    return 0;
}

int BufManager::SizeAt(int index) const
{
    // The -1 for a bad index keeps it apart from a valid entry of size 0.
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
        return -1;
    return m_entries[static_cast<size_t>(index)].size;
}

// ---- named registry ----

CSingleton::~CSingleton() = default;

namespace {

// One named object. The second pointer exists because deleting through a void pointer would not
// run a destructor; it stays null for objects the registry must not delete.
struct RegistryEntry {
    void* object;
    CSingleton* deletable;  // set for owned singletons
    std::string name;
    int owned;
};

// The mutex is recursive because CGlobalTempBuffer::Instance holds it while calling Find and
// RegisterSingleton, which lock it again. The destructor body runs before the members are
// destroyed, so Clear still has a working mutex and list.
struct Registry {
    std::recursive_mutex mutex;
    std::vector<RegistryEntry> entries;
    ~Registry() { CSingletonRegistry::Clear(); }
};

Registry& TheRegistry()
{
    // Built on first use, so it is ready even when called from the initialisation of another
    // static object. The language makes that first construction thread-safe.
    static Registry registry;
    return registry;
}

}  // namespace

void* CSingletonRegistry::Find(const char* name)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // The first match in list order wins when a name occurs twice. The lock ends on return, so it
    // does not protect the object behind the returned pointer.
    for (const RegistryEntry& e : r.entries)
        if (name != nullptr && e.name == name)
            return e.object;
    return nullptr;
}

// Adds to the end without looking for duplicates, so an earlier entry of the same name still wins
// in Find. Passing owned here does not lead to deletion, but it does make Unregister pass over the
// entry.
void CSingletonRegistry::Register(void* object, const char* name, int owned)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // Only CSingleton objects can be deleted by the registry; others stay the caller's.
    r.entries.push_back(RegistryEntry{object, nullptr, name ? name : "", owned});
}

void CSingletonRegistry::RegisterSingleton(CSingleton* object, const char* name, int owned)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // The object is stored through its CSingleton pointer. Casting the result of Find straight to
    // the derived class therefore needs that base to sit at the object's own address.
    r.entries.push_back(RegistryEntry{object, owned ? object : nullptr, name ? name : "", owned});
}

void CSingletonRegistry::RegisterFirst(void* object, const char* name)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // Placed at the front, so it hides any older entry of the same name until Unregister removes
    // it.
    r.entries.insert(r.entries.begin(), RegistryEntry{object, nullptr, name ? name : "", 0});
}

void CSingletonRegistry::Unregister(void* object, const char* name)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    auto it = std::find_if(r.entries.begin(), r.entries.end(), [&](const RegistryEntry& e) {
        // Both the object and the name must match, and owned entries do not qualify. Only the
        // first match goes, so an object registered twice needs two calls.
        return e.object == object && name != nullptr && e.name == name && !e.owned;
    });
    if (it != r.entries.end())
        r.entries.erase(it);
}

void CSingletonRegistry::Clear()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    while (!r.entries.empty()) {
        // The entry is copied and removed before the delete, so a destructor that calls back into
        // the registry on this thread finds a consistent list. Working from the back deletes the
        // latest entries first.
        RegistryEntry e = r.entries.back();
        r.entries.pop_back();
        if (e.owned && e.deletable != nullptr)
            delete e.deletable;
    }
}

// ---- scratch buffer ----

CGlobalTempBuffer::CGlobalTempBuffer()
{
    buffer = AllocTagBuffer(0x8000);
    // If the allocation fails the size stays 0, and Prepare tries again when the buffer is needed.
    size = buffer ? 0x8000 : 0;
}

CGlobalTempBuffer::~CGlobalTempBuffer()
{
    FreeTagBuffer(buffer);
}

CGlobalTempBuffer* CGlobalTempBuffer::Instance()
{
    Registry& r = TheRegistry();
    // Held from the search to the registration, so two threads arriving together cannot each
    // create a buffer. Registered as owned, it is deleted by Clear, and a later call then builds a
    // new one.
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    if (void* found = CSingletonRegistry::Find("CGlobalTempBuffer"))
        return static_cast<CGlobalTempBuffer*>(found);
    CGlobalTempBuffer* created = new CGlobalTempBuffer();
    CSingletonRegistry::RegisterSingleton(created, "CGlobalTempBuffer", 1);
    return created;
}

// Returns the shared buffer with wanted + 8 zeroed bytes. Each successful call wipes what the last
// user left, and one that grows the buffer also invalidates earlier pointers. No lock is taken
// here, so users must not overlap.
uint8_t* CGlobalTempBuffer::Prepare(int wanted)
{
    if (wanted < 0)
        return nullptr;
    if (buffer == nullptr || wanted > size) {
        uint8_t* larger = AllocTagBuffer(wanted);
        if (larger == nullptr)
            return nullptr;
        // The old block is released only once the new one exists, so a failed request leaves the
        // buffer usable. Its contents are not carried over.
        FreeTagBuffer(buffer);
        buffer = larger;
        size = wanted;
    }
    std::memset(buffer, 0, static_cast<size_t>(wanted) + 8);
    return buffer;
}

// ---- folders ----

const char* GetModuleFolder()
{
    // Looked up once, using this function's own address, and kept in a static string so that the
    // returned pointer stays valid after the call.
    static const std::string folder = rwplat::ModuleFolderOf(reinterpret_cast<const void*>(&GetModuleFolder));
    return folder.c_str();
}

std::string MakeModulePath(const char* file, const char* folder)
{
    std::string base = folder ? folder : GetModuleFolder();
    if (file == nullptr || *file == '\0')
        return base;
    // An absolute file name wins over any folder. Otherwise the parts are joined with a single
    // slash: "/a" and "b.swf" give "/a/b.swf", and an empty folder leaves the file name alone.
    if (file[0] == '/')
        return file;
    if (!base.empty() && base.back() != '/')
        base += '/';
    return base + file;
}

const char* GetTempFolder()
{
    static const std::string folder = [] {
        // The environment is read on the first call only; later changes to TMPDIR have no effect.
        // An unset or empty variable falls back to /tmp.
        const char* t = std::getenv("TMPDIR");
        std::string f = (t && *t) ? t : "/tmp";
        // Trailing slashes are cut because callers add their own; the length test keeps a lone "/"
        // intact.
        while (f.size() > 1 && f.back() == '/')
            f.pop_back();
        return f;
    }();
    return folder.c_str();
}

std::string MakeLibraryTempFileName(const char* prefix)
{
    std::string templ = std::string(GetTempFolder()) + "/" + (prefix ? prefix : "") + "XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    // mkstemp replaces the six X characters in place, hence the writable copy, and creates the
    // file to reserve the name. The empty file stays on disk for the caller to use or delete; an
    // empty result means failure.
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return std::string();
    close(fd);
    return std::string(name.data());
}

// ---- zlib pipes ----

namespace {
constexpr size_t kChunk = 16384;
}

// Compresses all pieces as one continuous zlib stream. Returns 0 on success, -1 when writing
// fails, or zlib's code when it cannot start. The file is neither flushed nor closed.
int DeflatePiecesToFile(const BytePiece* pieces, size_t count, FILE* file, int level)
{
    z_stream zs;
    // Zeroed allocator fields make zlib use its default memory functions.
    std::memset(&zs, 0, sizeof zs);
    int rc = deflateInit(&zs, level);
    if (rc != Z_OK)
        return rc;
    size_t left = 0;
    for (size_t p = 0; p < count; ++p)
        left += pieces[p].data != nullptr ? pieces[p].length : 0;
    size_t p = 0;
    const uint8_t* in = nullptr;
    size_t inPiece = 0;
    uint8_t out[kChunk];
    do {
        // Moves on to the next piece that has bytes. Null and empty pieces count as nothing, in
        // agreement with the sum in left.
        while (inPiece == 0 && p < count) {
            in = static_cast<const uint8_t*>(pieces[p].data);
            inPiece = in != nullptr ? pieces[p].length : 0;
            ++p;
        }
        const size_t piece = std::min(inPiece, kChunk);
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = static_cast<uInt>(piece);
        in += piece;
        inPiece -= piece;
        left -= piece;
        // Finishing goes with the last chunk: pieces of 20000 and 100 bytes are fed as 16384, 3616
        // and 100, the last with Z_FINISH. With no input at all the loop still runs once and
        // writes a valid empty stream.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer may mean that more is waiting, so deflate is called again until it
        // leaves some room unused.
        do {
            zs.next_out = out;
            zs.avail_out = kChunk;
            deflate(&zs, flush);
            const size_t produced = kChunk - zs.avail_out;
            if (produced > 0 && (std::fwrite(out, 1, produced, file) != produced || std::ferror(file))) {
                deflateEnd(&zs);
                return -1;
            }
        } while (zs.avail_out == 0);
    } while (left > 0);
    deflateEnd(&zs);
    return 0;
}

int DeflateToFile(const void* data, int length, FILE* file, int level)
{
    const BytePiece whole{data, length > 0 ? static_cast<size_t>(length) : 0};
    return DeflatePiecesToFile(&whole, 1, file, level);
}

// Inflates into a fixed block. Returns 0 when the stream ends, -1 on a read error, -3 for damaged
// or incomplete data and -4 when memory runs out. Input is read in chunks, so the file position
// may end up beyond the stream.
int InflateFromFile(FILE* file, void* destination, int64_t capacity, int64_t* produced)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    int rc = inflateInit(&zs);
    if (rc != Z_OK)
        return rc;
    uint8_t* dst = static_cast<uint8_t*>(destination);
    int64_t written = 0;
    uint8_t in[kChunk];
    uint8_t sink[kChunk];
    // Stays in force when the file runs out before the stream has ended.
    int result = -3;
    bool done = false;
    while (!done) {
        const size_t got = std::fread(in, 1, kChunk, file);
        if (got == 0) {
            if (std::ferror(file))
                result = -1;
            break;
        }
        zs.next_in = in;
        zs.avail_in = static_cast<uInt>(got);
        do {
            const int64_t room = capacity - written;
            // Once the destination is full the rest is inflated into a throwaway buffer, so errors
            // later in the stream are still found. Only bytes kept in the destination count as
            // written.
            const bool toSink = room <= 0;
            zs.next_out = toSink ? sink : dst + written;
            const uInt offered = toSink ? static_cast<uInt>(kChunk) : static_cast<uInt>(std::min<int64_t>(room, kChunk));
            zs.avail_out = offered;
            rc = inflate(&zs, Z_NO_FLUSH);
            if (!toSink)
                written += offered - zs.avail_out;
            if (rc == Z_STREAM_END) {
                result = 0;
                done = true;
                break;
            }
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
                // Z_NEED_DICT is a positive code in zlib, so it is mapped to the negative value
                // used for bad data.
                result = rc == Z_NEED_DICT ? -3 : (rc == Z_MEM_ERROR ? -4 : -3);
                done = true;
                break;
            }
            if (rc == Z_BUF_ERROR && zs.avail_in == 0)
                break;
        } while (zs.avail_out == 0 || zs.avail_in > 0);
    }
    inflateEnd(&zs);
    if (produced)
        *produced = written;
    return result;
}

void PrefaultForWriting(void* block, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr uintptr_t kPage = 4096;
    constexpr size_t kWorthACall = 64 * 1024;
    if (block == nullptr || bytes < kWorthACall)
        return;
    // The start is rounded up and the end down so that only whole pages inside the block are
    // touched: 65536 bytes at 0x1010 give 0x2000 to 0x11000, which is 15 pages. The call's result
    // is ignored because pages are otherwise supplied on first write.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kPage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

namespace {

// Where InflateToBuffer takes its compressed bytes from: each call hands the next block
// (0 bytes at the end, -1 on a read error) and tells whether the source holds more.
using NextInput = int64_t (*)(void* source, const uint8_t** block, bool* more);

// Reads at most left bytes from the file through one reused block, so a block handed out is valid
// only until the next call.
struct FileInput {
    FILE* file;
    int64_t left;
    std::vector<uint8_t> block;
};

int64_t NextFileBlock(void* source, const uint8_t** block, bool* more)
{
    auto& in = *static_cast<FileInput*>(source);
    *more = false;
    if (in.left <= 0)
        return 0;
    const size_t want = static_cast<size_t>(std::min<int64_t>(in.left, static_cast<int64_t>(in.block.size())));
    const size_t got = std::fread(in.block.data(), 1, want, in.file);
    // A read error is told apart from the plain end of the file. After a short read, more is
    // reported as false, but the consumer keeps asking until it gets 0.
    if (got == 0)
        return std::ferror(in.file) ? -1 : 0;
    in.left -= static_cast<int64_t>(got);
    *block = in.block.data();
    *more = in.left > 0 && got == want;
    return static_cast<int64_t>(got);
}

struct MemoryInput {
    const uint8_t* data;
    int64_t left;
};

// Hands the bytes over in place, in blocks zlib's 32-bit counts can take.
int64_t NextMemoryBlock(void* source, const uint8_t** block, bool* more)
{
    auto& in = *static_cast<MemoryInput*>(source);
    const int64_t piece = std::min<int64_t>(in.left, 0x40000000);
    *more = false;
    if (piece <= 0)
        return 0;
    *block = in.data;
    in.data += piece;
    in.left -= piece;
    *more = in.left > 0;
    return piece;
}

// Returns 0 at the stream's end, 1 when output passes the limit with stopAtLimit set, -1 on a read
// error, -3 for bad or incomplete data and -4 for lack of memory or bad arguments. Partial output
// is delivered with most failures, so the caller must free *out whenever it is not null, whatever
// the result.
int InflateToBuffer(NextInput next, void* source, int64_t reserveFront, int64_t sizeHint, int64_t limit,
                    uint8_t** out, int64_t* outLength, bool stopAtLimit)
{
    *out = nullptr;
    *outLength = 0;
    if (reserveFront < 0 || limit < reserveFront)
        return -4;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    int rc = inflateInit(&zs);
    if (rc != Z_OK)
        return rc == Z_MEM_ERROR ? -4 : rc;
    // Whatever the stream's check value says, what inflated is delivered: it is not computed.
    inflateValidate(&zs, 0);

    // The block starts at the hinted size and grows only when full; only what the stream
    // leaves unwritten (and the 8 spare bytes) is zeroed at the end.
    int64_t capacity = std::min(std::max(sizeHint, reserveFront + 1), limit);
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity) + 8));
    if (buffer == nullptr) {
        inflateEnd(&zs);
        return -4;
    }
    PrefaultForWriting(buffer, static_cast<size_t>(capacity));
    // The front is left as zeros for the caller to fill in. It counts towards both the limit and
    // the returned length.
    std::memset(buffer, 0, static_cast<size_t>(reserveFront));
    int64_t length = reserveFront;
    uint8_t sink[kChunk];
    int result = -3;
    bool done = false;
    while (!done) {
        const uint8_t* block = nullptr;
        bool more = false;
        const int64_t got = next(source, &block, &more);
        if (got <= 0) {
            if (got < 0)
                result = -1;
            break;
        }
        zs.next_in = const_cast<Bytef*>(block);
        zs.avail_in = static_cast<uInt>(got);
        // With the last input block in hand, a stream that ends within the room offered
        // needs no sliding window.
        const int flush = more ? Z_NO_FLUSH : Z_FINISH;
        for (;;) {
            if (capacity == length && capacity < limit) {
                // Doubling keeps the number of reallocations low, with a step of at least 16384: a
                // capacity of 9 grows to 16393. The limit caps either step.
                const int64_t grown = std::min<int64_t>(std::max<int64_t>(capacity * 2, capacity + kChunk), limit);
                uint8_t* larger = static_cast<uint8_t*>(std::realloc(buffer, static_cast<size_t>(grown) + 8));
                if (larger == nullptr) {
                    // A failed realloc leaves the old block allocated, so it has to be released
                    // here.
                    std::free(buffer);
                    inflateEnd(&zs);
                    return -4;
                }
                buffer = larger;
                capacity = grown;
            }
            const int64_t room = capacity - length;
            const bool toSink = room <= 0;  // at the limit: the rest is dropped
            if (toSink && stopAtLimit) {
                // Full: find out whether anything follows, without keeping it.
                zs.next_out = sink;
                zs.avail_out = 1;
                rc = inflate(&zs, Z_NO_FLUSH);
                // The output fits exactly if the stream ends without using the one spare byte;
                // anything else counts as going past the limit.
                result = (rc == Z_STREAM_END && zs.avail_out == 1) ? 0 : 1;
                done = true;
                break;
            }
            // zlib's counters are 32 bits wide, so a larger room is offered in portions of at most
            // 1 GB.
            const uInt offered = toSink ? static_cast<uInt>(kChunk)
                                        : static_cast<uInt>(std::min<int64_t>(room, 0x40000000));
            zs.next_out = toSink ? sink : buffer + length;
            zs.avail_out = offered;
            rc = inflate(&zs, flush);
            if (!toSink)
                length += offered - zs.avail_out;
            if (rc == Z_STREAM_END) {
                result = 0;
                done = true;
                break;
            }
            // Z_BUF_ERROR is not fatal here: with Z_FINISH, zlib reports it when the room or the
            // input runs out before the stream ends. The loop then grows the buffer or fetches the
            // next block.
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                result = rc == Z_MEM_ERROR ? -4 : -3;
                done = true;
                break;
            }
            // Spare output with no input left means this block is used up. If the output is full
            // instead, the loop goes round again to make room first.
            if (zs.avail_in == 0 && zs.avail_out != 0)
                break;  // needs more input
            if (rc == Z_BUF_ERROR && zs.avail_in == 0 && zs.avail_out != 0)
                break;
        }
    }
    inflateEnd(&zs);
    std::memset(buffer + length, 0, static_cast<size_t>(capacity - length) + 8);
    *out = buffer;
    *outLength = length;
    return result;
}

}  // namespace

int InflateFileToBuffer(FILE* file, int64_t inputLimit, int64_t reserveFront, int64_t sizeHint, int64_t limit,
                        uint8_t** out, int64_t* outLength, bool stopAtLimit)
{
    // Input is read in blocks of at most 64 KB; a small movie needs no more than its size.
    constexpr int64_t kInput = 65536;
    FileInput input{file, std::max<int64_t>(inputLimit, 0), {}};
    // The block is allocated only for arguments InflateToBuffer will accept, and no larger than
    // the input limit: a limit of 1000 needs 1000 bytes rather than 64 KB.
    if (reserveFront >= 0 && limit >= reserveFront)
        input.block.resize(static_cast<size_t>(std::clamp<int64_t>(inputLimit, 1, kInput)));
    return InflateToBuffer(&NextFileBlock, &input, reserveFront, sizeHint, limit, out, outLength, stopAtLimit);
}

int InflateBytesToBuffer(const uint8_t* data, int64_t length, int64_t reserveFront, int64_t sizeHint, int64_t limit,
                         uint8_t** out, int64_t* outLength, bool stopAtLimit)
{
    // The bytes are read in place, so they must stay valid during the call. Null data acts as an
    // empty source, which ends in -3.
    MemoryInput input{data, data != nullptr ? std::max<int64_t>(length, 0) : 0};
    return InflateToBuffer(&NextMemoryBlock, &input, reserveFront, sizeHint, limit, out, outLength, stopAtLimit);
}

// Inflates a complete stream or gives nothing: on failure the block is freed and *out stays null.
// On success the caller frees it; unlike InflateToBuffer, no zero bytes are added after the data.
int InflateMemory(const void* data, int length, uint8_t** out, int* outLength)
{
    *out = nullptr;
    *outLength = 0;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    int rc = inflateInit(&zs);
    if (rc != Z_OK)
        return rc;
    // Guesses three times the input but at least one chunk: 10000 bytes start with 30000, and 100
    // bytes with 16384.
    size_t capacity = std::max<size_t>(length > 0 ? static_cast<size_t>(length) * 3 : 0, kChunk);
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(capacity));
    if (buffer == nullptr) {
        inflateEnd(&zs);
        return -4;
    }
    // Keeps the output size within an int, as *outLength requires. Growth beyond it is treated as
    // running out of memory.
    const size_t kMax = 0x7FFFFFF0;
    size_t produced = 0;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t left = length > 0 ? static_cast<size_t>(length) : 0;
    int result = -3;
    bool ended = false;
    while (left > 0 && !ended) {
        const size_t piece = std::min(left, kChunk);
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = static_cast<uInt>(piece);
        in += piece;
        left -= piece;
        for (;;) {
            // Ensures a whole chunk of free space before each call, so avail_out can be kChunk
            // without further checks.
            if (capacity - produced < kChunk) {
                const size_t grown = std::max(capacity * 2, capacity + kChunk);
                uint8_t* larger = grown <= kMax ? static_cast<uint8_t*>(std::realloc(buffer, grown)) : nullptr;
                if (larger == nullptr) {
                    std::free(buffer);
                    inflateEnd(&zs);
                    return -4;
                }
                buffer = larger;
                capacity = grown;
            }
            zs.next_out = buffer + produced;
            zs.avail_out = kChunk;
            rc = inflate(&zs, Z_NO_FLUSH);
            produced += kChunk - zs.avail_out;
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR) {
                std::free(buffer);
                inflateEnd(&zs);
                return rc == Z_DATA_ERROR ? Z_DATA_ERROR : -3;
            }
            if (rc == Z_MEM_ERROR) {
                std::free(buffer);
                inflateEnd(&zs);
                return Z_MEM_ERROR;
            }
            if (zs.avail_out != 0 || (rc == Z_BUF_ERROR && zs.avail_in == 0))
                break;  // input consumed
        }
    }
    inflateEnd(&zs);
    // Input that stops before the stream's end, or a length of 0 or less, arrives here and gives
    // -3. Bytes after the end of a complete stream are ignored.
    if (!ended) {
        std::free(buffer);
        return result;
    }
    *out = buffer;
    *outLength = static_cast<int>(produced);
    return 0;
}
