// Storage of the small records a movie holds by the ten thousand (placement tags, key
// frames, elements, their matrices and colour transforms). The reader takes them from one
// arena the movie owns: no heap call per record, records of a timeline lie side by side,
// and the movie frees their storage in a few blocks. Where a record's storage came from
// shows in its address, so that `delete` on a record works wherever it came from: records
// of an arena start on 16-byte boundaries, those made with plain `new` (by the program, the
// writer, the tests) 8 bytes past one. A heap record goes back to the heap, a record of an
// arena is only destroyed (its storage goes with the arena).
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace SWFMovieData {

// The class-wide operator new and delete of the records that may live in an arena.
void* AllocateMarkedRecord(std::size_t size);
void FreeMarkedRecord(void* object, std::size_t size) noexcept;

class CRecordArena {
public:
    CRecordArena() = default;
    CRecordArena(const CRecordArena&) = delete;
    CRecordArena& operator=(const CRecordArena&) = delete;
    ~CRecordArena();

    // Storage for an object of size bytes, on a 16-byte boundary.
    void* Allocate(std::size_t size)
    {
        const std::size_t need = (size + kAlignment - 1) & ~(kAlignment - 1);
        if (need > kLargestShared || static_cast<std::size_t>(m_end - m_next) < need)
            return AllocateInNewBlock(need);
        char* at = m_next;
        m_next += need;
        return at;
    }

    // A new T in the arena; the class's own operator new is bypassed, its delete leaves
    // the storage here.
    template <class T, class... Args>
    T* Make(Args&&... args)
    {
        static_assert(alignof(T) <= kAlignment, "arena records are 16-aligned");
        return ::new (Allocate(sizeof(T))) T(std::forward<Args>(args)...);
    }

    static constexpr std::size_t kAlignment = 16;
    static constexpr std::size_t kLargestShared = 1024;   // larger objects get a block of their own

private:
    // Allocate's way when the current block has no room or the object is large.
    void* AllocateInNewBlock(std::size_t need);
    char* NewBlock(std::size_t bytes);
    std::vector<char*> m_blocks;
    char* m_next = nullptr;
    char* m_end = nullptr;
    std::size_t m_blockSize = 0;
};

}  // namespace SWFMovieData

// Defines the class-wide new and delete (declared in the class) that route a record's
// storage through the mark.
#define RW_DEFINE_RECORD_STORAGE(Class)                                                \
    void* Class::operator new(std::size_t size) { return SWFMovieData::AllocateMarkedRecord(size); } \
    void Class::operator delete(void* object, std::size_t size) noexcept                  \
    {                                                                                      \
        SWFMovieData::FreeMarkedRecord(object, size);                                      \
    }
