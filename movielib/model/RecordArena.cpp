// The record arena and the storage of the records that may live in one.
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

// Heap records start this far past a 16-byte boundary, arena records on one.
constexpr std::uintptr_t kHeapOffset = 8;
static_assert(kHeapOffset < CRecordArena::kAlignment);

constexpr std::size_t kFirstBlock = 4 * 1024;      // a small movie pays little
constexpr std::size_t kLargestBlock = 1024 * 1024;  // blocks double up to this

constexpr std::size_t Rounded(std::size_t size)
{
    return (size + CRecordArena::kAlignment - 1) & ~(CRecordArena::kAlignment - 1);
}

bool OnHeap(const void* object)
{
    return (reinterpret_cast<std::uintptr_t>(object) & (CRecordArena::kAlignment - 1)) == kHeapOffset;
}

void* AlignedBlock(std::size_t bytes)
{
    void* block = std::aligned_alloc(CRecordArena::kAlignment, Rounded(bytes));
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

}  // namespace

void* AllocateMarkedRecord(std::size_t size)
{
    return static_cast<char*>(AlignedBlock(kHeapOffset + size)) + kHeapOffset;
}

void FreeMarkedRecord(void* object, std::size_t size) noexcept
{
    if (object == nullptr)
        return;
    if (!OnHeap(object)) {
        // The storage stays with the arena; a later use of the record is still caught.
        RW_POISON(object, size);
        return;
    }
    std::free(static_cast<char*>(object) - kHeapOffset);
}

CRecordArena::~CRecordArena()
{
    for (char* block : m_blocks)
        std::free(block);
}

char* CRecordArena::NewBlock(std::size_t bytes)
{
    char* block = static_cast<char*>(AlignedBlock(bytes));
    m_blocks.push_back(block);
    return block;
}

void* CRecordArena::AllocateInNewBlock(std::size_t need)
{
    if (need > kLargestShared)
        return NewBlock(need);   // a large object gets a block of its own; the current block goes on
    m_blockSize = m_blockSize == 0 ? kFirstBlock : std::min(m_blockSize * 2, kLargestBlock);
    m_next = NewBlock(m_blockSize);
    m_end = m_next + m_blockSize;
    char* at = m_next;
    m_next += need;
    return at;
}

}  // namespace SWFMovieData
