// The record arena and the marked storage of the records that may live in one.
#include "model/RecordArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RW_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#else
#define RW_POISON(p, n) ((void)(p), (void)(n))
#endif

namespace SWFMovieData {

namespace {

// The word before each object: where its storage belongs.
using Mark = std::uint64_t;
constexpr Mark kHeapMark = 0x5257'4845'4150'0001ull;
constexpr Mark kArenaMark = 0x5257'4152'454E'0002ull;
constexpr std::size_t kMarkBytes = sizeof(Mark);
static_assert(kMarkBytes == CRecordArena::kAlignment);

constexpr std::size_t kFirstBlock = 4 * 1024;      // a small movie pays little
constexpr std::size_t kLargestShared = 1024;       // larger objects get a block of their own
constexpr std::size_t kLargestBlock = 1024 * 1024;  // blocks double up to this

constexpr std::size_t Rounded(std::size_t size)
{
    return (size + CRecordArena::kAlignment - 1) & ~(CRecordArena::kAlignment - 1);
}

Mark& MarkOf(void* object)
{
    return *reinterpret_cast<Mark*>(static_cast<char*>(object) - kMarkBytes);
}

}  // namespace

void* AllocateMarkedRecord(std::size_t size)
{
    void* block = std::malloc(kMarkBytes + size);
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<Mark*>(block) = kHeapMark;
    return static_cast<char*>(block) + kMarkBytes;
}

void FreeMarkedRecord(void* object, std::size_t size) noexcept
{
    if (object == nullptr)
        return;
    if (MarkOf(object) == kArenaMark) {
        // The storage stays with the arena; a later use of the record is still caught.
        RW_POISON(object, size);
        return;
    }
    std::free(static_cast<char*>(object) - kMarkBytes);
}

CRecordArena::~CRecordArena()
{
    for (char* block : m_blocks)
        std::free(block);
}

char* CRecordArena::NewBlock(std::size_t bytes)
{
    char* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr)
        throw std::bad_alloc();
    m_blocks.push_back(block);
    return block;
}

void* CRecordArena::Allocate(std::size_t size)
{
    const std::size_t need = kMarkBytes + Rounded(size);
    if (need > kLargestShared) {
        // A large object gets a block of its own; the current block goes on.
        char* own = NewBlock(need);
        *reinterpret_cast<Mark*>(own) = kArenaMark;
        return own + kMarkBytes;
    }
    if (static_cast<std::size_t>(m_end - m_next) < need) {
        m_blockSize = m_blockSize == 0 ? kFirstBlock : std::min(m_blockSize * 2, kLargestBlock);
        m_next = NewBlock(m_blockSize);
        m_end = m_next + m_blockSize;
    }
    char* at = m_next;
    m_next += need;
    *reinterpret_cast<Mark*>(at) = kArenaMark;
    return at + kMarkBytes;
}

}  // namespace SWFMovieData
