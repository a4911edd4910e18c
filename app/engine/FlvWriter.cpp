#include "FlvWriter.h"

#include <algorithm>
#include <cmath>

#include "FileIo.h"
#include "FilePaths.h"
#include "ReplacingFile.h"

namespace {

constexpr unsigned char kVideoTagType = 9;
// The frame type in a video tag's first byte, above the codec id.
enum class FlvFrameType : unsigned char { kKey = 1, kInter = 2 };
constexpr uint32_t kTagHeaderSize = 11;
// VP6 with alpha in a movie starts with the 24-bit offset of its alpha data.
constexpr int kAlphaOffsetSize = 3;

bool IsVp6(int codecId)
{
    return codecId == static_cast<int>(VideoCodec::kVp6) || codecId == static_cast<int>(VideoCodec::kVp6Alpha);
}

// The VP6 picture data of a frame (behind the alpha offset for VP6 with alpha).
const unsigned char* Vp6Picture(int codecId, const unsigned char* bytes, int& byteCount)
{
    if (codecId != static_cast<int>(VideoCodec::kVp6Alpha))
        return bytes;
    byteCount -= kAlphaOffsetSize;
    return byteCount > 0 ? bytes + kAlphaOffsetSize : nullptr;
}

// Screen video 2 adds a flags byte to the frame header and one in front of each block's data.
enum Screen2FrameFlag : unsigned char {
    kScreen2PaletteInfo = 0x01,
};
enum Screen2BlockFlag : unsigned char {
    kScreen2PrimedWithPrevious = 0x01,   // the block's dictionary starts with the key frame's block
    kScreen2DiffRows = 0x04,             // only rows that differ from the key frame's block
};

// Screen video: a header of block and picture sizes (screen video 2: then its flags byte),
// then each block as a 16-bit size and its data. A frame is a key frame when every block
// carries data of its own: none is empty, and in screen video 2 none holds only the rows
// that differ from the key frame's nor is compressed on top of it. A frame that carries a
// palette (whose size the header does not give) is not read through.
bool IsScreenKeyFrame(const unsigned char* bytes, int byteCount, bool version2)
{
    const int headerSize = version2 ? 5 : 4;
    if (byteCount < headerSize || (version2 && (bytes[4] & kScreen2PaletteInfo) != 0))
        return false;
    const int blockWidth = ((bytes[0] >> 4) + 1) * 16;
    const int width = ((bytes[0] & 0x0F) << 8) | bytes[1];
    const int blockHeight = ((bytes[2] >> 4) + 1) * 16;
    const int height = ((bytes[2] & 0x0F) << 8) | bytes[3];
    const int blocks = ((width + blockWidth - 1) / blockWidth) * ((height + blockHeight - 1) / blockHeight);
    int at = headerSize;
    for (int block = 0; block < blocks; ++block) {
        if (at + 2 > byteCount)
            return false;
        const int size = (bytes[at] << 8) | bytes[at + 1];
        if (size == 0)
            return false;
        if (version2 && (at + 2 >= byteCount || (bytes[at + 2] & (kScreen2DiffRows | kScreen2PrimedWithPrevious)) != 0))
            return false;
        at += 2 + size;
    }
    return blocks > 0;
}

// The coded picture of a VP6 key frame, in macroblocks.
bool Vp6Macroblocks(const unsigned char* bytes, int byteCount, int& rows, int& columns)
{
    if (bytes == nullptr || byteCount < 2 || (bytes[0] & 0x80) != 0)
        return false;
    const bool separatedCoefficients = (bytes[0] & 0x01) != 0;
    const bool filterHeader = (bytes[1] & 0x06) != 0;
    // A coefficient offset follows when the coefficients are separate or no filter is set.
    const int at = separatedCoefficients || !filterHeader ? 4 : 2;
    if (byteCount < at + 2)
        return false;
    rows = bytes[at];
    columns = bytes[at + 1];
    return rows > 0 && columns > 0;
}

bool IsFrameRateUsable(float frameRate)
{
    return std::isfinite(frameRate) && frameRate > 0.01f && frameRate <= 120.0f;
}

}  // namespace

void PutBigEndian24(std::vector<unsigned char>& out, uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

void PutBigEndian32(std::vector<unsigned char>& out, uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value >> 24));
    PutBigEndian24(out, value & 0xFFFFFF);
}

bool IsKeyFrameData(int codecId, const unsigned char* bytes, int byteCount)
{
    if (bytes == nullptr || byteCount <= 0)
        return false;
    switch (static_cast<VideoCodec>(codecId)) {
    case VideoCodec::kVp6:
    case VideoCodec::kVp6Alpha: {
        const unsigned char* picture = Vp6Picture(codecId, bytes, byteCount);
        return picture != nullptr && (picture[0] & 0x80) == 0;
    }
    case VideoCodec::kScreen: return IsScreenKeyFrame(bytes, byteCount, false);
    case VideoCodec::kScreen2: return IsScreenKeyFrame(bytes, byteCount, true);
    default: return false;
    }
}

unsigned char Vp6CropByte(const FlvVideoStream& stream)
{
    for (const FlvStreamFrame& frame : stream.frames) {
        int byteCount = frame.byteCount;
        const unsigned char* picture = frame.present ? Vp6Picture(stream.codecId, frame.bytes, byteCount) : nullptr;
        int rows = 0, columns = 0;
        if (!Vp6Macroblocks(picture, byteCount, rows, columns))
            continue;
        const int right = std::clamp(columns * 16 - stream.width, 0, 15);
        const int below = std::clamp(rows * 16 - stream.height, 0, 15);
        return static_cast<unsigned char>(right << 4 | below);
    }
    return 0;
}

CFlvWriter::CFlvWriter(const FlvVideoStream* stream, float frameRate) : m_stream(stream), m_frameRate(frameRate)
{
}

std::vector<unsigned char> CFlvWriter::MakeFileHeader()
{
    std::vector<unsigned char> header = {'F', 'L', 'V', 1, 1};
    PutBigEndian32(header, 9);
    PutBigEndian32(header, 0);
    return header;
}

bool CFlvWriter::IsKeyFrame(int frameNumber) const
{
    if (m_stream == nullptr || frameNumber < 0)
        return false;
    if (m_stream->codecId == static_cast<int>(VideoCodec::kH263))
        return std::binary_search(m_stream->keyFrames.begin(), m_stream->keyFrames.end(), frameNumber);
    // The first frame starts the stream, also one whose header is not read through.
    if (m_stream->codecId == static_cast<int>(VideoCodec::kScreen2) && frameNumber == 0)
        return true;
    if (static_cast<size_t>(frameNumber) >= m_stream->frames.size())
        return false;
    const FlvStreamFrame& frame = m_stream->frames[static_cast<size_t>(frameNumber)];
    return IsKeyFrameData(m_stream->codecId, frame.bytes, frame.byteCount);
}

std::vector<unsigned char> CFlvWriter::MakeFrameTag(int frameNumber)
{
    std::vector<unsigned char> tag;
    if (m_stream == nullptr || frameNumber < 0 || static_cast<size_t>(frameNumber) >= m_stream->frames.size())
        return tag;
    const FlvStreamFrame& frame = m_stream->frames[static_cast<size_t>(frameNumber)];
    if (!frame.present || frame.byteCount < 0)
        return tag;
    // A frame without bytes is written as an empty frame.
    const bool hasBytes = frame.bytes != nullptr && frame.byteCount > 0;
    const uint32_t byteCount = hasBytes ? static_cast<uint32_t>(frame.byteCount) : 0;
    const bool vp6 = IsVp6(m_stream->codecId);
    const uint32_t dataSize = byteCount + (vp6 ? 2 : 1);
    if (dataSize > kMaxTagDataSize)
        return tag;
    if (m_written.size() < m_stream->frames.size())
        m_written.resize(m_stream->frames.size());
    if (m_written[static_cast<size_t>(frameNumber)])
        return tag;
    m_written[static_cast<size_t>(frameNumber)] = true;

    // Timestamps count the tags written, so a missing frame shifts the later ones.
    const double milliseconds = static_cast<double>(m_tagsWritten) * 1000.0 / static_cast<double>(m_frameRate);
    const auto timestamp = static_cast<uint32_t>(static_cast<int64_t>(milliseconds));
    ++m_tagsWritten;

    tag.reserve(kTagHeaderSize + dataSize + 4);
    tag.push_back(kVideoTagType);
    PutBigEndian24(tag, dataSize);
    PutBigEndian24(tag, timestamp & 0xFFFFFF);
    tag.push_back(static_cast<unsigned char>(timestamp >> 24));
    PutBigEndian24(tag, 0);
    const FlvFrameType type = IsKeyFrame(frameNumber) ? FlvFrameType::kKey : FlvFrameType::kInter;
    tag.push_back(static_cast<unsigned char>(static_cast<unsigned>(type) << 4 | (m_stream->codecId & 0x0F)));
    if (vp6) {
        if (m_cropByte < 0)
            m_cropByte = Vp6CropByte(*m_stream);
        tag.push_back(static_cast<unsigned char>(m_cropByte));
    }
    if (hasBytes)
        tag.insert(tag.end(), frame.bytes, frame.bytes + byteCount);
    PutBigEndian32(tag, dataSize + kTagHeaderSize);
    return tag;
}

bool CFlvWriter::WriteHeader(int fd)
{
    const std::vector<unsigned char> header = MakeFileHeader();
    return WriteExactly(fd, header.data(), header.size());
}

bool CFlvWriter::WriteFrame(int fd, bool& failed)
{
    // The frame list bounds the walk as well, whatever the count claims.
    if (m_frameNumber > m_stream->frameCount || static_cast<size_t>(m_frameNumber) > m_stream->frames.size())
        return false;
    const std::vector<unsigned char> tag = MakeFrameTag(m_frameNumber);
    if (!tag.empty() && !WriteExactly(fd, tag.data(), tag.size())) {
        failed = true;
        return false;
    }
    return true;
}

void CFlvWriter::Reset()
{
    m_written.assign(m_written.size(), false);
    m_frameNumber = 0;
    m_tagsWritten = 0;
}

bool CFlvWriter::Write(const std::string& path)
{
    if (m_stream == nullptr || !IsFrameRateUsable(m_frameRate))
        return false;
    CReplacingFile target;
    if (!target.Open(path.c_str(), 0644))
        return false;
    bool failed = !WriteHeader(target.Descriptor());
    for (m_frameNumber = 0; !failed && WriteFrame(target.Descriptor(), failed); ++m_frameNumber) {
    }
    failed = failed || !target.Commit();
    Reset();
    return !failed;
}
