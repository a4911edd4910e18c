// Small hand-built movies for the movie-library tests.
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fx {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

inline void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One tag: the short header below 63 body bytes unless forced long.
inline Bytes Tag(int code, const Bytes& body = {}, bool forceLong = false)
{
    Bytes t;
    if (body.size() < 63 && !forceLong) {
        Put16(t, static_cast<uint32_t>(code << 6) | static_cast<uint32_t>(body.size()));
    } else {
        Put16(t, static_cast<uint32_t>(code << 6) | 0x3F);
        Put32(t, static_cast<uint32_t>(body.size()));
    }
    return t + body;
}

// Stage 550 x 400 px (0..11000, 0..8000 twips), 24 fps, the given frame count.
inline Bytes StageFacts(uint16_t frames = 1)
{
    Bytes b = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x18};
    Put16(b, frames);
    return b;
}

inline Bytes BackgroundTag(uint8_t r, uint8_t g, uint8_t b)
{
    return Tag(9, {r, g, b});
}

inline Bytes ShowFrame() { return Tag(1); }
inline Bytes End() { return Tag(0); }

// A complete movie file. declaredLength < 0 writes the true uncompressed length.
inline Bytes Movie(char signature, uint8_t version, const Bytes& tags, int64_t declaredLength = -1)
{
    const Bytes body = StageFacts() + tags;
    Bytes file = {static_cast<uint8_t>(signature), 'W', 'S', version};
    Put32(file, static_cast<uint32_t>(declaredLength < 0 ? static_cast<int64_t>(body.size() + 8) : declaredLength));
    if (signature == 'C') {
        uLongf size = compressBound(static_cast<uLong>(body.size()));
        Bytes packed(size);
        compress(packed.data(), &size, body.data(), static_cast<uLong>(body.size()));
        packed.resize(size);
        return file + packed;
    }
    return file + body;
}

// A projector: stub bytes, the movie, the magic and the movie length.
inline Bytes Projector(const Bytes& movie, uint32_t lengthField, const Bytes& stub = Bytes(300, 0x90))
{
    Bytes p = stub + movie;
    Put32(p, 0xFA123456u);
    Put32(p, lengthField);
    return p;
}

// Writes bytes to a new file in the temporary folder and removes it with the object.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes, const char* suffix = ".swf")
    {
        const char* t = std::getenv("TMPDIR");
        std::string templ = std::string(t && *t ? t : "/tmp") + "/rwtestXXXXXX" + suffix;
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back('\0');
        const int fd = mkstemps(name.data(), static_cast<int>(std::string(suffix).size()));
        if (fd >= 0) {
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            close(fd);
            m_path = name.data();
        }
    }
    ~TempFile()
    {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const char* path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

}  // namespace fx
