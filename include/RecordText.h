// A text field of the small records a movie holds by the ten thousand (placement tags, key
// frames, elements). Nearly all of them stay empty, so the text costs one pointer: null
// while empty, else a block of its own holding the length, the bytes and a NUL. It reads
// like a std::string where the model's users read one (empty, size, c_str, comparisons,
// conversion to std::string) and takes any string on assignment.
#pragma once

#include "BrimcastApi.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class BRIMCAST_API RecordText {
public:
    RecordText() = default;
    explicit RecordText(std::string_view text) { Assign(text); }
    RecordText(const RecordText& other) { Assign(other.view()); }
    RecordText(RecordText&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    RecordText& operator=(const RecordText& other)
    {
        if (this != &other)
            Assign(other.view());
        return *this;
    }
    RecordText& operator=(RecordText&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_block = other.m_block;
            other.m_block = nullptr;
        }
        return *this;
    }
    RecordText& operator=(std::string_view text)
    {
        Assign(text);
        return *this;
    }
    ~RecordText()
    {
        if (m_block != nullptr)
            Release();
    }

    bool empty() const { return m_block == nullptr; }
    std::size_t size() const { return m_block == nullptr ? 0 : Length(); }
    std::size_t length() const { return size(); }
    const char* data() const { return m_block == nullptr ? "" : m_block + sizeof(uint32_t); }
    const char* c_str() const { return data(); }
    std::string_view view() const { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string() const { return str(); }
    void clear() { Release(); }

    friend bool operator==(const RecordText& a, const RecordText& b) { return a.view() == b.view(); }
    friend bool operator==(const RecordText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const RecordText& a, const std::string& b) { return a.view() == std::string_view(b); }
    friend bool operator==(const RecordText& a, const char* b) { return a.view() == std::string_view(b); }

private:
    // Texts past 4 GB do not occur in a movie's records; the length is clipped there.
    void Assign(std::string_view text);
    void Release();
    std::size_t Length() const;

    char* m_block = nullptr;
};

BRIMCAST_API std::ostream& operator<<(std::ostream& out, const RecordText& text);
