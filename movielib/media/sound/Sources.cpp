/*
 * Feeds a graph from one sound block. MemorySource inspects the block and settles the stream type
 * its pin offers; WaveParser, when connected, parses the image through that pin's reader and
 * creates an output pin to suit the format tag. Run streams on a worker thread unless the graph
 * streams on the caller, in which case StreamOnCaller does the work. Streaming reads m_info and
 * m_data without a lock, so they must stay unchanged until Stop has joined the worker.
 */
#include "media/sound/Sources.h"

#include <algorithm>
#include <cstring>

namespace rwsound {
namespace {
constexpr uint64_t kTicks = 10000000;   // 100 ns units per second
}  // namespace

bool MemorySource::SetData(const uint8_t* data, size_t size)
{
    m_reader = MemoryByteReader(data, size);
    m_hasData = true;
    m_isWav = false;
    m_isMp3 = true;
    m_channels = m_sampleRate = m_bitRate = 0;
    m_offered = MediaType::Stream(SubType::MpegAudio);
    if (size > 32) {
        if (const auto info = ParseWav(data, size)) {
            m_isWav = true;
            // A WAV image may itself carry MP3 frames, in which case both flags are true.
            m_isMp3 = info->format.formatTag == uint16_t(WavFormatTag::MpegLayer3);
            m_channels = info->format.channels;
            m_sampleRate = int(std::min<uint32_t>(info->format.sampleRate, INT32_MAX));
            m_bitRate = int(std::min<uint64_t>(uint64_t(info->format.avgBytesPerSec) * 8, INT32_MAX));
            m_offered = MediaType::Stream(SubType::Wave);
        }
    }
    return true;
}

bool MemorySource::Out::GetMediaType(int index, MediaType& out) const
{
    if (index != 0 || !m_owner.m_hasData)
        return false;
    out = m_owner.m_offered;
    return true;
}

WaveParser::WaveParser() : Filter("WaveParser"), m_input(*this) {}

WaveParser::~WaveParser()
{
    // The worker uses the members, and destroying a joinable std::thread would end the program.
    Stop();
}

Pin* WaveParser::GetPin(int index)
{
    if (index == 0)
        return &m_input;
    return index == 1 ? m_output.get() : nullptr;
}

bool WaveParser::OpenStream(Pin& peer)
{
    const ByteReader* reader = peer.Reader();
    if (reader == nullptr)
        return false;
    m_data = reader->Contiguous();
    const int64_t length = reader->Length();
    if (m_data == nullptr && length > 0) {
        m_copy.resize(size_t(length));
        m_copy.resize(reader->ReadAt(0, m_copy.data(), m_copy.size()));
        m_data = m_copy.data();
    }
    const auto info = ParseWav(m_data, size_t(std::max<int64_t>(length, 0)));
    if (!info || !info->hasData)
        return false;
    m_info = *info;
    const uint16_t tag = m_info.format.formatTag;
    if (tag == uint16_t(WavFormatTag::Pcm)) {
        // Drops a trailing partial frame: 1003 bytes at a block align of 4 become 1000. ParseWav
        // has already refused a block align of 0.
        m_info.dataSize -= m_info.dataSize % m_info.format.blockAlign;
        m_output = std::make_unique<Out>(*this, MediaType::Audio(SubType::Pcm, m_info.format));
    } else if (tag == uint16_t(WavFormatTag::MpegLayer3)) {
        m_output = std::make_unique<Out>(*this, MediaType::Audio(SubType::Mp3, m_info.format));
    } else {
        return false;
    }
    return true;
}

bool WaveParser::Duration(int64_t& out) const
{
    if (!m_output)
        return false;
    const WavFormat& f = m_info.format;
    if (f.formatTag == uint16_t(WavFormatTag::Pcm))
        out = int64_t(m_info.dataSize / f.blockAlign) * kTicks / f.sampleRate;
    else if (f.avgBytesPerSec != 0)
        out = int64_t(m_info.dataSize) * kTicks / f.avgBytesPerSec;
    else
        return false;
    return true;
}

bool WaveParser::Run()
{
    if (!m_output || !m_output->IsConnected())
        return false;
    // An earlier worker must be joined before m_thread is assigned again, and m_stop cleared only
    // after that, or the old worker could carry on.
    Stop();
    m_stop = false;
    m_state = State::Running;
    if (!StreamsOnCaller())
        m_thread = std::thread([this] { Stream(); });
    return true;
}

void WaveParser::StreamOnCaller()
{
    if (m_state == State::Running && StreamsOnCaller())
        Stream();
}

void WaveParser::Stop()
{
    m_stop = true;
    // Waits for the delivery in progress, so Stop must not be called from the worker itself.
    if (m_thread.joinable())
        m_thread.join();
    m_state = State::Stopped;
}

void WaveParser::Stream()
{
    const WavFormat& f = m_info.format;
    const bool pcm = f.formatTag == uint16_t(WavFormatTag::Pcm);
    // PCM chunks hold whole frames, 16384 bytes for 16-bit stereo. MP3 is cut at a fixed byte
    // count, so a frame may span two samples.
    const size_t chunk = pcm ? kChunkFrames * f.blockAlign : 16384;
    const uint64_t rate = pcm ? uint64_t(f.blockAlign) * f.sampleRate : std::max<uint32_t>(f.avgBytesPerSec, 1);
    uint64_t offset = 0;
    bool delivered = true;
    // The image stays whole while the graph runs: each chunk is lent to the next filter.
    while (!m_stop && offset < m_info.dataSize && delivered && KeepGoing()) {
        const size_t n = size_t(std::min<uint64_t>(chunk, m_info.dataSize - offset));
        MediaSample sample;
        sample.lent = m_data + m_info.dataOffset + offset;
        sample.length = n;
        sample.hasTime = true;
        // Times come from the total offset, so rounding does not add up and each chunk starts
        // where the last stopped. At 44100 Hz in 16-bit stereo the second chunk starts at 16384 *
        // 10000000 / 176400 = 928798.
        sample.start = int64_t(offset * kTicks / rate);
        sample.stop = int64_t((offset + n) * kTicks / rate);
        sample.syncPoint = true;
        delivered = m_output->Deliver(sample);
        offset += n;
    }
    // Sent only when the whole chunk was accepted, not after a stop or a refusal; an empty data
    // chunk ends the stream at once.
    if (!m_stop && delivered && offset >= m_info.dataSize)
        m_output->DeliverEndOfStream();
}

}  // namespace rwsound
