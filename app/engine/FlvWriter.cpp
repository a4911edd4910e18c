#include "FlvWriter.h"

#include <algorithm>
#include <cmath>

#include "FileIo.h"
#include "FilePaths.h"

namespace {

constexpr unsigned char kVideoTagType = 9;
constexpr unsigned char kKeyFrameSorenson = 0x12;
constexpr unsigned char kInterFrameSorenson = 0x22;
constexpr uint32_t kTagHeaderSize = 11;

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
    return m_stream != nullptr &&
           std::binary_search(m_stream->keyFrames.begin(), m_stream->keyFrames.end(), frameNumber);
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
    const uint32_t dataSize = byteCount + 1;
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
    tag.push_back(IsKeyFrame(frameNumber) ? kKeyFrameSorenson : kInterFrameSorenson);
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
    ReplaceTarget target = OpenForReplacing(path.c_str(), 0644, {});
    if (!target.fd.IsOpen())
        return false;
    bool failed = !WriteHeader(target.fd.Get());
    for (m_frameNumber = 0; !failed && WriteFrame(target.fd.Get(), failed); ++m_frameNumber) {
    }
    failed = !target.fd.Close() || failed;
    Reset();
    return !failed;
}
