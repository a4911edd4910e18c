#include "swf/SWFFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <lzma.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "SWFTags.h"
#include "WorkContext.h"
#include "media/SoundImpl.h"
#include "swf/io/BitStream.h"
#include "swf/timeline/SpriteParser.h"

using SWFMovieData::CMovie;
using SWFMovieData::CMovieClip;
using SWFMovieData::CMovieProperty;
using SWFMovieData::CSound;

const char* const kUnsupportedQuestionText =
    "The SWF File may contain some unsupported features, they will be lost after importing. "
    "Do you want to continue?";

namespace {

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Files up to this size are read with one call: the cost of most movies is otherwise
// mostly in the calls that read them piece by piece. Larger ones are read into their image
// (or inflated) in blocks, so that the file's bytes and the image are never held both.
constexpr int64_t kWholeFileRead = 64 * 1024;

// Reads count bytes at offset; answers how many were read before the end or an error.
int64_t ReadAt(int fd, uint8_t* to, int64_t count, int64_t offset)
{
    int64_t done = 0;
    while (done < count) {
        const ssize_t got = pread(fd, to + done, static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

// A movie file opened for reading: a small file is read whole and taken apart where it
// lies, a larger one is read where needed and streamed from its body on.
class MovieFileSource {
public:
    MovieFileSource() = default;
    MovieFileSource(const MovieFileSource&) = delete;
    MovieFileSource& operator=(const MovieFileSource&) = delete;
    ~MovieFileSource()
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    // Answers false when the path names nothing that opens as a regular file. Opened
    // without blocking so that a FIFO or device cannot hang the call; reads of regular
    // files do not depend on the flag.
    bool Open(const char* path)
    {
        m_fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        struct stat st;
        if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        m_size = st.st_size;
        if (m_size <= kWholeFileRead) {
            m_whole = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(std::max<int64_t>(m_size, 1)));
            m_size = ::ReadAt(m_fd, m_whole.get(), m_size, 0);
        }
        return true;
    }

    int64_t Size() const { return m_size; }

    bool ReadAt(uint8_t* to, int64_t count, int64_t offset) const
    {
        if (!m_whole)
            return ::ReadAt(m_fd, to, count, offset) == count;
        if (offset < 0 || count > m_size - offset)
            return false;
        std::memcpy(to, m_whole.get() + offset, static_cast<size_t>(count));
        return true;
    }

    // The bytes from offset on when the file was read whole, else null.
    const uint8_t* BytesAt(int64_t offset) const { return m_whole ? m_whole.get() + offset : nullptr; }

    // A stream positioned at offset; it owns the descriptor from then on. Null on failure.
    FilePtr StreamFrom(int64_t offset)
    {
        if (lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
            return nullptr;
        FilePtr file(fdopen(m_fd, "rb"));
        if (file)
            m_fd = -1;
        return file;
    }

private:
    int m_fd = -1;
    int64_t m_size = 0;
    std::unique_ptr<uint8_t[]> m_whole;
};

uint32_t ReadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Body bytes of a plain movie: those its header length names when 8 <= length <= the
// bytes present, else every body byte present.
int64_t PlainMovieBodyLength(uint32_t declared, int64_t bodyBytes)
{
    if (declared >= 8 && static_cast<int64_t>(declared) - 8 <= bodyBytes)
        return static_cast<int64_t>(declared) - 8;
    return bodyBytes;
}

int ClampToInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Where the movie lies in the file: the whole file, or the one a projector trailer names.
struct MovieSpan {
    int64_t start = 0;
    int64_t end = 0;
};

bool LocateMovie(const MovieFileSource& source, MovieSpan* span)
{
    const int64_t size = source.Size();
    uint8_t trailer[8];
    if (size < 8 || !source.ReadAt(trailer, 8, size - 8))
        return false;
    span->start = 0;
    span->end = size;
    if (ReadLE32(trailer) == kProjectorMagic) {
        const int64_t movieLength = ReadLE32(trailer + 4);
        if (movieLength + 8 > size)
            return false;
        span->start = size - 8 - movieLength;
        span->end = size - 8;
    }
    return span->end - span->start >= 8;
}

bool IsMovieSignature(const uint8_t* header)
{
    return (header[0] == 'F' || header[0] == 'C' || header[0] == 'Z') && header[1] == 'W' && header[2] == 'S';
}

// The body of a movie, in memory or as a stream positioned at its first byte.
struct MovieBody {
    const uint8_t* bytes = nullptr;
    FILE* stream = nullptr;
    int64_t length = 0;
};

// The image of a plain movie: as long as its header says when that length fits what the
// file has (bytes after it are not part of the movie); a wrong length (0, below 8, past
// the end) is ignored and the image holds everything there is.
bool ReadPlainImage(const uint8_t* header, const MovieBody& body, int64_t limit, bool* cut, uint8_t** image,
                    int64_t* imageLength)
{
    const int64_t movieBytes = PlainMovieBodyLength(ReadLE32(header + 4), body.length);
    const int64_t wanted = std::min<int64_t>(movieBytes, limit - 8);
    if (cut)
        *cut = wanted < movieBytes;
    *image = AllocTagBuffer(wanted + 8);
    if (*image == nullptr)
        return false;
    size_t got = 0;
    if (body.bytes != nullptr) {
        got = static_cast<size_t>(std::clamp<int64_t>(std::min(wanted, body.length), 0, wanted));
        std::memcpy(*image + 8, body.bytes, got);
    } else {
        got = std::fread(*image + 8, 1, static_cast<size_t>(wanted), body.stream);
    }
    *imageLength = 8 + static_cast<int64_t>(got);
    return true;
}

// The image of a compressed movie. The header's length is only a hint: the image holds
// what the stream inflates to, and a damaged or truncated stream still delivers that.
bool InflateImage(const uint8_t* header, const MovieBody& body, int64_t limit, bool* cut, uint8_t** image,
                  int64_t* imageLength)
{
    const int64_t hint = std::min<int64_t>(ReadLE32(header + 4), body.length * 8 + 8);
    const int64_t sizeHint = std::min(hint, limit);
    const int inflated =
        body.bytes != nullptr
            ? InflateBytesToBuffer(body.bytes, body.length, 8, sizeHint, limit, image, imageLength, cut != nullptr)
            : InflateFileToBuffer(body.stream, body.length, 8, sizeHint, limit, image, imageLength, cut != nullptr);
    if (*image == nullptr)
        return false;
    if (cut)
        *cut = inflated == 1;
    return true;
}

// The image of an LZMA-compressed movie: after the header come the packed length (UI32),
// the five LZMA property bytes and the raw stream, which unpacks to the length the header
// declares. The image never grows past that length (nor the limit), nor the decoder past
// its memory limit; a damaged stream delivers what unpacked before the damage.
bool UnpackLzmaImage(const uint8_t* header, const MovieBody& body, int64_t limit, bool* cut, uint8_t** image,
                     int64_t* imageLength)
{
    constexpr int64_t kPropertiesEnd = 9;                      // packed length and properties
    constexpr uint64_t kDecoderMemory = uint64_t{128} << 20;   // far above real movies' dictionaries
    const int64_t declared = ReadLE32(header + 4);
    std::vector<uint8_t> read;
    const uint8_t* packed = body.bytes;
    int64_t packedLength = body.length;
    if (packed == nullptr) {
        read.resize(static_cast<size_t>(std::max<int64_t>(body.length, 0)));
        read.resize(std::fread(read.data(), 1, read.size(), body.stream));
        packed = read.data();
        packedLength = static_cast<int64_t>(read.size());
    }
    if (declared <= 8 || packedLength < kPropertiesEnd)
        return false;
    // The decoder reads the classic header: the properties, then the unpacked length (UI64).
    const uint64_t unpacked = static_cast<uint64_t>(declared - 8);
    uint8_t classic[13];
    std::memcpy(classic, packed + 4, 5);
    for (int n = 0; n < 8; ++n)
        classic[5 + n] = static_cast<uint8_t>(unpacked >> (8 * n));
    const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(unpacked), limit - 8);
    lzma_stream zs = LZMA_STREAM_INIT;
    if (wanted <= 0 || lzma_alone_decoder(&zs, kDecoderMemory) != LZMA_OK)
        return false;
    // The stream unpacks straight into the image, which grows as it fills: a header that
    // declares more than the stream holds costs nothing.
    int64_t capacity = std::min<int64_t>(wanted, packedLength * 4 + (1 << 16));
    uint8_t* buffer = AllocTagBuffer(capacity + 8);
    int64_t length = 0;
    zs.next_in = classic;
    zs.avail_in = sizeof classic;
    bool bodyGiven = false;
    lzma_ret rc = LZMA_OK;
    while (buffer != nullptr && rc == LZMA_OK && length < wanted) {
        if (length == capacity) {
            capacity = std::min<int64_t>(capacity * 2, wanted);
            uint8_t* larger = static_cast<uint8_t*>(std::realloc(buffer, static_cast<size_t>(capacity) + 16));
            if (larger == nullptr)
                FreeTagBuffer(buffer);
            buffer = larger;
            continue;
        }
        if (zs.avail_in == 0 && !bodyGiven) {
            zs.next_in = packed + kPropertiesEnd;
            zs.avail_in = static_cast<size_t>(packedLength - kPropertiesEnd);
            bodyGiven = true;
        }
        zs.next_out = buffer + 8 + length;
        zs.avail_out = static_cast<size_t>(capacity - length);
        rc = lzma_code(&zs, zs.avail_in == 0 && bodyGiven ? LZMA_FINISH : LZMA_RUN);
        length = zs.next_out - (buffer + 8);
    }
    lzma_end(&zs);
    if (buffer == nullptr || length == 0) {
        FreeTagBuffer(buffer);
        return false;   // no LZMA stream, or no memory
    }
    std::memset(buffer + 8 + length, 0, 8);   // the zero bytes every tag buffer ends in
    if (cut)
        *cut = wanted < static_cast<int64_t>(unpacked);
    *image = buffer;
    *imageLength = 8 + length;
    return true;
}

// The root clip becomes the movie's scene at its End tag. A stream that ends without
// one (a truncated movie) or a cancelled parse still hands the timeline read so far to
// the movie; the scene list has room reserved so that this cannot fail.
struct RootClipGuard {
    CMovie* movie;
    CMovieClip* clip;
    ~RootClipGuard()
    {
        if (clip != nullptr && std::find(movie->scenes.begin(), movie->scenes.end(), clip) == movie->scenes.end())
            movie->scenes.push_back(clip);
    }
};

// A streaming sound with data that reads as a sound becomes the symbol after the last one;
// its start record's slot receives the id. Ids are 16 bits: a sound that would pass 65535
// is not one.
bool BecomesSymbol(CSound* sound, uint16_t* slot, CMovieProperty* property, CParseSession& session)
{
    auto* impl = dynamic_cast<CSoundImpl*>(sound);
    const bool analysed = impl != nullptr ? impl->AnalyseDeferringPeaks() : true;
    const size_t id = property->symbols.size() + 1;
    if (!analysed || sound->dataLength <= 0 || id > 0xFFFF)
        return false;
    *slot = static_cast<uint16_t>(id);
    sound->characterId = static_cast<int>(id);
    property->AddSymbol(sound);
    session.definedIds->push_back(static_cast<int>(id));
    return true;
}

// A segment that is no symbol leaves its head and blocks with the movie, for its frames to
// be written again.
void KeepSegmentWithoutSymbol(CMovie* movie, CSound* sound, const uint16_t* slot)
{
    TagBase* head = sound->definingTag;
    if (head != nullptr) {
        movie->AdoptTag(head);
        sound->definingTag = nullptr;
    }
    movie->NoteSegmentWithoutSymbol(slot, head, sound);
}

}  // namespace

CSWFFile::CSWFFile() = default;

CSWFFile::~CSWFFile() = default;

int CSWFFile::LoadImage(const char* path, uint8_t* compressed, int64_t limit, bool* cut)
{
    if (cut)
        *cut = false;
    MovieFileSource source;
    if (path == nullptr || !source.Open(path))
        return -1;
    MovieSpan span;
    if (!LocateMovie(source, &span) || !source.ReadAt(m_header, 8, span.start) || !IsMovieSignature(m_header))
        return -2;
    MovieBody body;
    body.length = span.end - span.start - 8;
    body.bytes = source.BytesAt(span.start + 8);
    FilePtr stream;
    if (body.bytes == nullptr) {
        stream = source.StreamFrom(span.start + 8);
        if (!stream)
            return -1;
        body.stream = stream.get();
    }
    // An LZMA movie counts as compressed: it is written again with zlib.
    *compressed = m_header[0] != 'F' ? 1 : 0;
    uint8_t* image = nullptr;
    int64_t imageLength = 0;
    const bool built = m_header[0] == 'Z' ? UnpackLzmaImage(m_header, body, limit, cut, &image, &imageLength)
                       : *compressed      ? InflateImage(m_header, body, limit, cut, &image, &imageLength)
                                          : ReadPlainImage(m_header, body, limit, cut, &image, &imageLength);
    if (!built)
        return -2;
    std::memcpy(image, m_header, 8);
    m_fileData = image;
    m_fileDataLength = static_cast<int>(imageLength);
    return 1;
}

int CSWFFile::ReadImage(const char* path, uint8_t** image, int* length)
{
    *image = nullptr;
    *length = 0;
    CSWFFile file;
    uint8_t compressed = 0;
    const int loaded = file.LoadImage(path, &compressed);
    if (loaded == 1) {
        *image = file.m_fileData;
        *length = file.m_fileDataLength;
        file.m_fileData = nullptr;
    }
    return loaded;
}

int CSWFFile::ReadMovieBytes(const char* path, std::vector<uint8_t>* bytes)
{
    bytes->clear();
    // The header facts must read: a signature alone (or a stream that inflates to
    // nothing) is no movie.
    {
        CSWFFile probe;
        uint8_t compressed = 0;
        constexpr int64_t kFactsRoom = 64;
        const int loaded = probe.LoadImage(path, &compressed, kFactsRoom);
        if (loaded != 1)
            return loaded;
        probe.m_buffers.Append(probe.m_fileData, probe.m_fileDataLength, 1);
        const int length = probe.m_fileDataLength;
        if (probe.m_header[3] == 0 || length <= 8)
            return -2;
        const int rectBits = 5 + 4 * (probe.m_fileData[8] >> 3);
        if (length < 8 + (rectBits + 7) / 8 + 4)
            return -2;
    }
    MovieFileSource source;
    MovieSpan span;
    if (!source.Open(path))
        return -1;
    if (!LocateMovie(source, &span) || span.end - span.start > static_cast<int64_t>(UINT32_MAX))
        return -2;
    bytes->resize(static_cast<size_t>(span.end - span.start));
    uint8_t header[8];
    if (!source.ReadAt(bytes->data(), span.end - span.start, span.start)) {
        bytes->clear();
        return -1;
    }
    std::memcpy(header, bytes->data(), 8);
    if (!IsMovieSignature(header)) {
        bytes->clear();
        return -2;
    }
    return 1;
}

void CSWFFile::ReadHeaderFacts(CSWFBitStream& stream, CMovieProperty* property)
{
    stream.Attach(m_fileData, m_fileDataLength);
    stream.SkipBits(64);
    property->version = m_header[3];
    stream.ReadRect(m_frameRect);
    property->width = ClampToInt(std::abs(static_cast<int64_t>(m_frameRect.xMax) - m_frameRect.xMin));
    property->height = ClampToInt(std::abs(static_cast<int64_t>(m_frameRect.yMax) - m_frameRect.yMin));
    property->xOrigin = m_frameRect.xMin;
    property->yOrigin = m_frameRect.yMin;
    m_frameRate = static_cast<float>(stream.ReadFixed8());
    property->frameRate = m_frameRate;
    m_frameCount = stream.ReadUI16();
    property->frameCount = m_frameCount;
}

int CSWFFile::Parse(CMovie* movie, const char* path, CWorkContext* context, int keepData)
{
    uint8_t compressed = 0;
    const int loaded = LoadImage(path, &compressed);
    if (loaded != 1)
        return loaded;  // the movie stays empty
    CMovieProperty* property = nullptr;
    try {
        property = new CMovieProperty();
    } catch (const std::bad_alloc&) {
        FreeTagBuffer(m_fileData);
        m_fileData = nullptr;
        throw;
    }
    delete movie->property;
    movie->property = property;
    property->compressed = compressed;
    const ParseMode mode = ParseModeOf(keepData);
    m_buffers.SetAutoFree(mode != ParseMode::KeepImage);
    // Tags and action blocks point into the image: the movie keeps it in every mode, and
    // shows it to its caller only when asked to keep the data.
    movie->AdoptFileImage(m_fileData, m_fileDataLength, mode == ParseMode::KeepImage);

    CSWFBitStream stream;
    ReadHeaderFacts(stream, property);

    movie->scenes.reserve(movie->scenes.size() + 1);
    RootClipGuard root{movie, new CMovieClip(nullptr)};
    // Streaming sounds that do not become symbols are deleted with the session.
    CParseSession session(movie, mode, context);
    int span = 0;
    if (context != nullptr)
        span = static_cast<int>((static_cast<int64_t>(context->GetMax()) - context->GetPosition()) / 2);

    ParseSprite(session, root.clip, &stream, span);

    if (mode == ParseMode::Import && session.Supported() == 0) {
        if (AskHostQuestion(kUnsupportedQuestionId, kUnsupportedQuestionText) == 0)
            return 0;
    }

    // Streaming sounds with data become symbols after the highest character id; the
    // others leave their heads and blocks with their start records.
    std::vector<CSound*>& sounds = *session.streamSounds;
    std::vector<uint16_t*>& slots = *session.idSlots;
    const size_t count = std::min(sounds.size(), slots.size());
    for (size_t i = 0; i < count; ++i) {
        CSound* sound = sounds[i];
        uint16_t* slot = slots[i];
        if (sound == nullptr || slot == nullptr)
            continue;
        if (sound->data != nullptr && sound->dataLength > 0 && BecomesSymbol(sound, slot, property, session)) {
            sounds[i] = nullptr;
            continue;
        }
        KeepSegmentWithoutSymbol(movie, sound, slot);   // the session deletes the sound
    }
    slots.clear();
    return 1;
}

int CSWFFile::ReadProperty(CMovieProperty* property, const char* path)
{
    // The first background colour sits near the start: read a first part of the movie
    // and more only when the walk runs out of it.
    int64_t limit = 1 << 16;
    for (;;) {
        uint8_t compressed = 0;
        bool cut = false;
        const int loaded = LoadImage(path, &compressed, limit, &cut);
        if (loaded != 1)
            return loaded;
        m_buffers.Append(m_fileData, m_fileDataLength, 1);
        property->compressed = compressed;

        CSWFBitStream stream;
        ReadHeaderFacts(stream, property);

        // Walk the root tag stream for its first background colour; sprites are single tags.
        bool ranOut = true;
        size_t pos = static_cast<size_t>(stream.BytePosition());
        const size_t length = static_cast<size_t>(m_fileDataLength);
        while (pos < length) {
            int code = 0;
            uint32_t bodyLength = 0;
            int headerLength = 0;
            if (!ReadTagHeader(m_fileData + pos, length - pos, code, bodyLength, headerLength))
                break;
            if (static_cast<uint64_t>(bodyLength) + static_cast<uint64_t>(headerLength) > length - pos)
                break;  // the tag runs past the bytes present
            if (code == kTagSetBackgroundColor) {
                TagBackGroundColor tag;
                tag.SetRaw(code, static_cast<int>(bodyLength), m_fileData + pos, headerLength);
                tag.ParseFields();
                property->background = static_cast<uint32_t>(tag.m_red) |
                                       static_cast<uint32_t>(tag.m_green) << 8 |
                                       static_cast<uint32_t>(tag.m_blue) << 16;
                ranOut = false;
                break;
            }
            if (code == kTagEnd) {
                ranOut = false;
                break;
            }
            pos += headerLength + bodyLength;
        }
        m_buffers.FreeAll();
        m_fileData = nullptr;
        if (!(ranOut && cut && limit < kMaxMovieImage))
            return 1;
        limit = std::min<int64_t>(limit * 16, kMaxMovieImage);
    }
}
