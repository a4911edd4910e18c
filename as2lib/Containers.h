// Small containers of the ActionScript 1/2 decompiler: byte streams, numbered text
// lists, text stacks, pending block ends, the switch label queue, the action-name
// table and the jump-target record.
//
// All of them report success as bool and never throw on bad input. Storage is kept
// in standard containers; the operations keep the list semantics (first node with an
// index wins, appended nodes go to the end, and so on).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillon {

// A byte stream with a cursor. Input streams borrow the caller's bytes (ownership 1);
// output streams own a growable text buffer (ownership 2 source, 3 listing).
// Every Read and Skip on an input stream also moves the run offset it was given (the
// run's read offset), which lets nested contexts compare positions.
class CByteStream {
public:
    CByteStream() = default;
    CByteStream(const CByteStream&) = delete;
    CByteStream& operator=(const CByteStream&) = delete;

    // Input over borrowed bytes: capacity = length, cursor at the first byte. Reads and
    // skips also move *runOffset (when given).
    void InitInput(const uint8_t* bytes, int length, int ownership, int* runOffset = nullptr);
    // Empty output stream; Allocate gives it its first buffer.
    void InitOutput(int ownership);
    bool Allocate(int size);

    // Copies size*count bytes from the cursor. Returns the number of bytes copied,
    // or 0 when fewer remained: those that remain are copied, the cursor goes one
    // past the end (Offset() == capacity + 1) and the rest of dest is untouched.
    // The run offset grows by size*count in every case.
    int Read(void* dest, int size, int count);
    // Mode 1: moves the cursor by n (clamped to 0..capacity) and the run offset by n.
    int Skip(int n, int mode);
    int Offset() const { return m_pos; }
    // Moves the cursor by n (clamped to 0..capacity) without touching the run offset.
    void Advance(int n);
    int Capacity() const { return m_capacity; }
    int Ownership() const { return m_ownership; }

    // Bounded look-around: the byte at an offset from the start of the stream's bytes,
    // 0 outside them. Every look at input bytes goes through this.
    uint8_t ByteAt(int offset) const {
        if (offset < 0 || offset >= m_capacity || !m_in) return 0;
        return m_in[offset];
    }
    // The byte at cursor + delta (0 outside the bytes).
    uint8_t Peek(int delta = 0) const { return ByteAt(m_pos + delta); }
    bool AtEnd() const { return m_pos >= m_capacity; }
    const uint8_t* Base() const { return m_in; }

    // Output side.
    bool Append(const void* bytes, int length);
    bool Append(std::string_view text) { return Append(text.data(), static_cast<int>(text.size())); }
    const char* Text() const { return m_out.c_str(); }
    const std::string& Str() const { return m_out; }
    int Length() const { return static_cast<int>(m_out.size()); }
    // A discarding output stream accepts every Append and keeps nothing (the listing of a
    // run that returns source text).
    void SetDiscard(bool discard) { m_discard = discard; }
    // Cuts the output text back to length bytes (the bytes behind it count as zero).
    void Truncate(int length);
    bool EndsWith(std::string_view tail) const;
    void Release();

private:
    void AddRunOffset(long long n);

    const uint8_t* m_in = nullptr;  // input bytes (borrowed)
    int* m_runOffset = nullptr;     // the run offset that reads and skips move
    std::string m_out;               // output text (owned streams)
    int m_capacity = 0;
    int m_pos = 0;
    int m_ownership = 0;
    bool m_discard = false;
};

// A numbered list of texts: nodes {index (1-based), value, flag, text}.
class CConstantPool {
public:
    struct Node {
        int index;
        int value;
        uint8_t flag;
        std::string text;
    };

    void Append(std::string_view text) { AppendEntryAt(m_count + 1, text, -1, 0); }
    void AppendEntry(std::string_view text, int value, uint8_t flag) { AppendEntryAt(m_count + 1, text, value, flag); }
    void AppendAt(int index, std::string_view text) { AppendEntryAt(index, text, -1, 0); }
    void AppendEntryAt(int index, std::string_view text, int value, uint8_t flag);
    // Changes the first node with that index and appends a new node with the same data.
    void SetText(int index, std::string_view text);
    void SetEntry(int index, std::string_view text, int value, uint8_t flag);
    // Marks the first node with that index (flag only; no node is appended).
    void SetFlag(int index, uint8_t flag);

    bool GetText(int index, std::string& out) const;
    int GetValue(int index) const;
    uint8_t GetFlagOf(int index) const;
    uint8_t GetFlag(std::string_view text) const;
    bool Contains(std::string_view text) const;
    bool IsEmpty() const { return m_nodes.empty(); }
    int Count() const { return m_count; }
    const std::vector<Node>& Nodes() const { return m_nodes; }

    void RemoveDuplicates();
    // Empties this list and appends copies of the other's nodes (indexes kept).
    void CopyFrom(const CConstantPool& other);
    void Clear();
    void Destroy() { Clear(); m_nodes.shrink_to_fit(); m_first.clear(); }

private:
    const Node* Find(int index) const;
    Node* Find(int index);
    void Reindex();

    int m_count = 0;
    std::vector<Node> m_nodes;
    std::unordered_map<int, size_t> m_first;  // index -> position of the first node with it
};

// A stack of texts; each entry carries a value (-1 unless given).
class CTextStack {
public:
    void Push(std::string text) { PushWithValue(std::move(text), -1); }
    void PushWithValue(std::string text, int value);
    bool Pop(std::string& out);
    void Drop();
    bool Top(std::string& out) const;
    const std::string* TopText() const { return m_items.empty() ? nullptr : &m_items.back().text; }
    int TopValue() const { return m_items.empty() ? -1 : m_items.back().value; }
    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    void Clear() { m_items.clear(); }
    void Destroy() { m_items.clear(); m_items.shrink_to_fit(); }
    // Pushes the other stack's texts (bottom first) onto this one; values reset to -1.
    void CopyFrom(const CTextStack& other);
    // Replaces the text of the entry `depth` below the top (0 = the top) when it is
    // `expected`; returns whether it did.
    bool ReplaceBelowTop(int depth, std::string_view expected, std::string text) {
        if (depth < 0 || depth >= Count()) return false;
        Item& item = m_items[m_items.size() - 1 - static_cast<size_t>(depth)];
        if (item.text != expected) return false;
        item.text = std::move(text);
        return true;
    }
    // Entry i counted from the bottom (0 = bottom); nullptr outside.
    const std::string* At(int i) const {
        return (i < 0 || i >= Count()) ? nullptr : &m_items[static_cast<size_t>(i)].text;
    }

private:
    struct Item {
        std::string text;
        int value;
    };
    std::vector<Item> m_items;
};

// Pending block closers {run offset at the push, length, closing text}.
class CBlockEndStack {
public:
    void Push(int runOffset, int length, std::string_view text);
    bool Top(int& runOffset, int& length) const;
    // The closer `depth` entries below the top (0 is the top); false past the bottom.
    bool Below(int depth, int& runOffset, int& length) const;
    void Drop();
    bool PopText(std::string& out);
    bool IsEmpty() const { return m_items.empty(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    void Clear() { m_items.clear(); }
    void Destroy() { m_items.clear(); m_items.shrink_to_fit(); }
    // Replaces the top closer (pushes one when empty).
    void ReplaceTop(int runOffset, int length, std::string_view text);

private:
    struct Item {
        int runOffset;
        int length;
        std::string text;  // at most 31 characters
    };
    std::vector<Item> m_items;
};

// Pending switch labels {offset, length, text}; the label stands at offset + length.
class CLabelQueue {
public:
    void Append(int offset, int length, std::string_view text);
    bool PopFront(std::string& out);
    bool Front(int& offset, int& length) const;
    bool LastText(std::string& out) const;
    void SetLastText(std::string_view text);
    // Where the last pending label stands (offset + length); false when none is pending.
    bool LastPosition(int& position) const;
    // Puts text before the pending label that stands at position; false when none does.
    bool PrefixTextAt(int position, std::string_view text);
    // Adds a label that stands at position, in position order among the pending ones.
    void InsertAt(int position, std::string_view text);
    // Drops the pending labels that stand at position.
    void DropAt(int position);
    int Count() const { return static_cast<int>(m_items.size() - m_head); }
    bool IsEmpty() const { return Count() == 0; }
    void Clear() { m_items.clear(); m_head = 0; }
    void Destroy() { Clear(); m_items.shrink_to_fit(); }
    void CopyFrom(const CLabelQueue& other);

private:
    struct Item {
        int offset;
        int length;
        std::string text;
    };
    std::vector<Item> m_items;
    size_t m_head = 0;
};

// The action codes with their names as the listing shows them.
class CActionNameList {
public:
    // Copies the name of a listed code into out; out is left unchanged otherwise.
    bool GetName(int code, std::string& out) const;
    // Whether the table lists the code.
    static bool IsListed(int code);
    static const char* NameOf(int code);  // nullptr for an unlisted code
    void Destroy() {}
};

// Jump-target record used by the switch reconstruction.
class CJumpTarget {
public:
    int m_offset = 0;
    int m_state = 0;  // 0 unset, 1 confirmed, 2 replaced
    std::vector<int> m_offsets;
    uint8_t m_done = 0;

    void AddOffset(int offset) { m_offsets.push_back(offset); }
    void Update(int offset);
    void CopyFrom(const CJumpTarget& other) { *this = other; }
    void Reset() { m_offsets.clear(); m_offsets.shrink_to_fit(); m_offset = 0; m_state = 0; m_done = 0; }
    void Release() { m_offsets.clear(); m_offsets.shrink_to_fit(); }
};

// The SWF 6 register-store recogniser (function bodies returning through a register).
struct CRegisterPatternCheck {
    int m_start = 0;
    int m_length = 0;
    int16_t m_remaining = 0;
    uint8_t m_done = 0;
    uint8_t m_skipped = 0;
};

}  // namespace quillon
