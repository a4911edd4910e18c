// Buffers of one export call, the named process-wide objects with the scratch buffer,
// the library's folders and its zlib pipes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The list of buffers of one export call, freed together.
class BufManager {
public:
    struct Entry {
        void* pointer;
        int size;
        int owned;   // freed with FreeTagBuffer when nonzero
    };

    explicit BufManager(int autoFree = 1) : m_autoFree(autoFree) {}
    virtual ~BufManager();
    BufManager(const BufManager&) = delete;
    BufManager& operator=(const BufManager&) = delete;

    int Append(void* pointer, int size, int owned);
    // Copies the bytes into the list: copies that follow each other share blocks the list
    // owns, so a run of small tags stays a few blocks. Answers size, 0 when memory ran out.
    int AppendCopy(const void* bytes, int size);
    // Moves every entry of other behind this list's, with its ownership; other is left empty.
    void AppendAll(BufManager& other);
    // index entries precede the new one; an index beyond the end appends.
    void InsertAt(int index, void* pointer, int size, int owned);
    int TotalSize() const;
    void WriteAll(void* destination) const;
    int FreeAll();
    void SetAutoFree(int flag) { m_autoFree = flag; }
    int GetAutoFree() const { return m_autoFree; }
    int SizeAt(int index) const;
    int Count() const { return static_cast<int>(m_entries.size()); }
    const Entry& At(int index) const { return m_entries[static_cast<size_t>(index)]; }

private:
    std::vector<Entry> m_entries;
    int m_autoFree;
    uint8_t* m_tail = nullptr;   // the block copies go into while it is the last entry
    int m_tailRoom = 0;
    int m_tailUsed = 0;
};

// Base of the objects kept in the named registry.
class CSingleton {
public:
    virtual ~CSingleton();
};

// Process-wide registry of named objects. Cleared when the library unloads.
class CSingletonRegistry {
public:
    static void* Find(const char* name);
    // An existing entry of the same name is not replaced.
    static void Register(void* object, const char* name, int owned);
    // Owned objects must derive from CSingleton (they are deleted through it).
    static void RegisterSingleton(CSingleton* object, const char* name, int owned);
    // Registers an object not owned ahead of any other of that name (Find answers it),
    // until Unregister takes it out again.
    static void RegisterFirst(void* object, const char* name);
    static void Unregister(void* object, const char* name);
    static void Clear();
};

// The library's zero-filled scratch buffer (0x8000 bytes to start with).
class CGlobalTempBuffer : public CSingleton {
public:
    static CGlobalTempBuffer* Instance();
    ~CGlobalTempBuffer() override;
    // Grows the block to at least size bytes (never shrinks) and zeroes the first size
    // bytes. Answers the block, or null when memory runs out.
    uint8_t* Prepare(int size);

    uint8_t* buffer = nullptr;
    int size = 0;

private:
    CGlobalTempBuffer();
};

// The folder of the library's own module file, without the trailing separator.
const char* GetModuleFolder();
// folder (default: the module folder) joined with file.
std::string MakeModulePath(const char* file, const char* folder = nullptr);
const char* GetTempFolder();
// Creates a new empty file with a unique name in the temporary folder and answers its
// name; empty when none could be created.
std::string MakeLibraryTempFileName(const char* prefix);

int DeflateToFile(const void* data, int length, FILE* file, int level);
// Bytes lying elsewhere, one piece of a longer run.
struct BytePiece {
    const void* data;
    size_t length;
};
// Deflates the pieces one after another as one stream into file (as DeflateToFile would
// their bytes laid end to end). Answers 0, the zlib code when no stream could start, -1 on a
// write error.
int DeflatePiecesToFile(const BytePiece* pieces, size_t count, FILE* file, int level);
// Inflates the rest of an open file into destination, writing at most capacity bytes
// (the rest of the stream is consumed and dropped). *produced receives the bytes written.
int InflateFromFile(FILE* file, void* destination, int64_t capacity, int64_t* produced = nullptr);
// Inflates at most inputLimit bytes of an open file into a new AllocTagBuffer block
// whose first reserveFront bytes are left zero; the block starts near sizeHint bytes and
// grows as needed, never beyond limit bytes (further output is dropped). *out and
// *outLength (reserveFront + bytes inflated) are set whenever a block exists. Answers 0
// when the stream ended, -3 when it did not or was damaged (what inflated is still
// delivered; the stream's check value is neither computed nor tested), -1 on a read error, -4 when memory ran out (*out is then null). With
// stopAtLimit the inflating stops when the block is full and answers 1 if the stream
// had more to give.
int InflateFileToBuffer(FILE* file, int64_t inputLimit, int64_t reserveFront, int64_t sizeHint, int64_t limit,
                        uint8_t** out, int64_t* outLength, bool stopAtLimit = false);
// The same for compressed bytes already in memory, inflated where they lie.
int InflateBytesToBuffer(const uint8_t* data, int64_t length, int64_t reserveFront, int64_t sizeHint, int64_t limit,
                         uint8_t** out, int64_t* outLength, bool stopAtLimit = false);
// Brings in the pages of a large block that is about to be written whole with one call
// (cheaper than one fault per page); smaller blocks, and systems that cannot, are
// left to fault in as they are written.
void PrefaultForWriting(void* block, size_t bytes);
// Inflates a buffer into a new malloc block (free with std::free).
int InflateMemory(const void* data, int length, uint8_t** out, int* outLength);
