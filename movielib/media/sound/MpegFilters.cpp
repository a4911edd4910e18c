#include "media/sound/MpegFilters.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace rwsound {

bool AudioPacketQueue::Push(std::unique_ptr<AudioPacket> packet)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const size_t size = packet ? packet->bytes.size() : 0;
    const auto fits = [&] { return m_closed || m_bytes == 0 || m_bytes + size <= m_maxBytes; };
    if (!fits()) {
        m_changed.notify_all();   // a full queue always gets its reader going
        m_changed.wait(lock, fits);
    }
    if (m_closed)
        return false;
    // The reader is woken once a batch is queued (or the stream ends), not for every packet:
    // a reader woken per packet would trade places with the writer at every frame.
    const size_t batch = std::min(m_maxBytes / 2, kWakeBytes);
    const bool wake = !packet || (m_bytes < batch && m_bytes + size >= batch);
    m_bytes += size;
    m_packets.push_back(std::move(packet));
    lock.unlock();
    if (wake)
        m_changed.notify_all();
    return true;
}

bool AudioPacketQueue::Pop(std::unique_ptr<AudioPacket>& out)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closed || !m_packets.empty(); });
    if (m_closed)
        return false;
    const bool wasFull = m_bytes > m_maxBytes / 2;
    out = std::move(m_packets.front());
    m_packets.pop_front();
    m_bytes -= out ? out->bytes.size() : 0;
    // A writer waiting for room is woken once half the queue is free (or it is empty), so
    // that it refills a batch instead of trading places with the reader at every packet.
    const bool halfFree = wasFull && m_bytes <= m_maxBytes / 2;
    const bool drained = m_packets.empty();
    lock.unlock();
    if (halfFree || drained)
        m_changed.notify_all();
    return true;
}

void AudioPacketQueue::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_packets.clear();
        m_bytes = 0;
    }
    m_changed.notify_all();
}

void AudioPacketQueue::Reopen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
}

size_t AudioPacketQueue::Bytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

MpegSplitter::MpegSplitter() : Filter("AudioSplitter"), m_input(*this) {}

MpegSplitter::~MpegSplitter()
{
    Stop();
}

Pin* MpegSplitter::GetPin(int index)
{
    if (index == 0)
        return &m_input;
    return index == 1 ? m_output.get() : nullptr;
}

bool MpegSplitter::CreateOutputs(Pin& peer)
{
    const ByteReader* reader = peer.Reader();
    if (reader == nullptr)
        return false;
    auto parser = std::make_unique<MpegAudioParser>(*reader);
    if (!parser->Init())
        return false;
    m_output = std::make_unique<Out>(*this, MediaType::Audio(SubType::Mp3, parser->Format()));
    m_parser = std::move(parser);
    return true;
}

void MpegSplitter::In::BreakConnect()
{
    m_owner.Stop();
    m_owner.m_output.reset();
    m_owner.m_parser.reset();
}

bool MpegSplitter::Duration(int64_t& out) const
{
    if (!m_parser)
        return false;
    out = m_parser->VbrDuration() > 0 ? m_parser->VbrDuration() : m_parser->DurationEstimate();
    return true;
}

bool MpegSplitter::Run()
{
    if (!m_parser || !m_output)
        return false;
    Stop();
    m_stop = false;
    m_queue.Reopen();
    m_state = State::Running;
    if (StreamsOnCaller())
        return true;
    m_delivery = std::thread([this] { DeliveryLoop(); });
    m_demux = std::thread([this] { DemuxLoop(); });
    return true;
}

void MpegSplitter::Stop()
{
    m_stop = true;
    m_queue.Close();
    if (m_demux.joinable())
        m_demux.join();
    if (m_delivery.joinable())
        m_delivery.join();
    m_state = State::Stopped;
}

template <typename Take>
bool MpegSplitter::ReadFrames(Take&& take)
{
    MpegAudioParser& parser = *m_parser;
    parser.Seek(parser.DataStart());
    int64_t time = 0;
    std::vector<uint8_t> copy;
    while (!m_stop && parser.DataEnd() - parser.Pos() > 9) {
        const int64_t before = parser.Pos();
        int size = 0;
        int64_t duration = 0;
        if (!parser.NextFrame(size, duration)) {
            if (parser.Pos() <= before)
                break;   // no progress: nothing more to find
            continue;
        }
        size_t got = 0;
        const uint8_t* bytes = parser.LendFrameBytes(size_t(size), got);
        if (bytes == nullptr) {
            copy.resize(size_t(size));
            got = parser.ReadFrameBytes(copy.data(), copy.size());
            bytes = copy.data();
        }
        if (got == 0)
            break;
        const int64_t start = time;
        time += duration;
        if (!take(bytes, got, start, time))
            return false;
    }
    return !m_stop;
}

void MpegSplitter::DemuxLoop()
{
    const auto queue = [this](const uint8_t* bytes, size_t size, int64_t start, int64_t stop) {
        auto packet = std::make_unique<AudioPacket>();
        packet->bytes.assign(bytes, bytes + size);
        packet->start = start;
        packet->stop = stop;
        return m_queue.Push(std::move(packet));
    };
    if (ReadFrames(queue))
        m_queue.Push(nullptr);
}

// The frames go straight to the decoder, lent where they lie.
void MpegSplitter::StreamOnCaller()
{
    if (m_state != State::Running || !StreamsOnCaller())
        return;
    const auto deliver = [this](const uint8_t* bytes, size_t size, int64_t start, int64_t stop) {
        return KeepGoing() && DeliverFrame(bytes, size, start, stop);
    };
    if (ReadFrames(deliver))
        m_output->DeliverEndOfStream();
}

void MpegSplitter::DeliveryLoop()
{
    std::unique_ptr<AudioPacket> packet;
    while (m_queue.Pop(packet)) {
        if (!packet) {
            m_output->DeliverEndOfStream();
            return;
        }
        if (!DeliverFrame(packet->bytes.data(), packet->bytes.size(), packet->start, packet->stop)) {
            // The downstream filter refused the frame (it reports its own errors): stop reading.
            m_queue.Close();
            return;
        }
    }
}

bool MpegSplitter::DeliverFrame(const uint8_t* bytes, size_t size, int64_t start, int64_t stop)
{
    if (!m_output->IsConnected())
        return true;   // dropped
    MediaSample sample;
    sample.lent = bytes;
    sample.length = size;
    sample.start = start;
    sample.stop = stop;
    sample.hasTime = true;
    sample.syncPoint = true;
    return !m_stop && m_output->Deliver(sample);
}

namespace {

bool LibraryReady()
{
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

// A decoder handle of libmpg123 kept by a thread between the sounds it decodes: a new
// handle sets up its buffers and tables again at its first frame, which for a short
// sound costs about as much as one more frame.
class IdleHandle {
public:
    ~IdleHandle()
    {
        if (m_handle != nullptr)
            mpg123_delete(m_handle);
    }
    mpg123_handle* Take() { return std::exchange(m_handle, nullptr); }
    // Keeps `handle` when the thread keeps none yet. Its next stream starts with
    // mpg123_open_feed, which closes the last one and resets the decoder.
    bool Keep(mpg123_handle* handle)
    {
        if (m_handle != nullptr)
            return false;
        m_handle = handle;
        return true;
    }

private:
    mpg123_handle* m_handle = nullptr;
};

thread_local IdleHandle t_idleHandle;

mpg123_handle* NewHandle()
{
    if (mpg123_handle* kept = t_idleHandle.Take())
        return kept;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr)
        return nullptr;
    // Every frame decodes to its full length: frames x samples per frame.
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    return handle;
}

}  // namespace

MpegDecoder::MpegDecoder() : Filter("MpegDecoder"), m_input(*this), m_output(*this)
{
    if (!LibraryReady())
        return;
    // The feed is opened by Run, once the output format is set.
    m_handle = NewHandle();
}

MpegDecoder::~MpegDecoder()
{
    if (m_handle != nullptr && !t_idleHandle.Keep(m_handle))
        mpg123_delete(m_handle);
}

Pin* MpegDecoder::GetPin(int index)
{
    if (index == 0)
        return &m_input;
    return index == 1 ? &m_output : nullptr;
}

bool MpegDecoder::In::CheckMediaType(const MediaType& type) const
{
    return m_owner.IsReady() && type.major == MajorType::Audio && type.sub == SubType::Mp3 &&
           type.format.formatTag == uint16_t(WavFormatTag::MpegLayer3) && type.format.sampleRate > 0 &&
           (type.format.channels == 1 || type.format.channels == 2);
}

MediaType MpegDecoder::OutputType() const
{
    const WavFormat& in = m_input.ConnectedType().format;
    return MediaType::Audio(SubType::Pcm, WavFormat::Pcm(in.channels, int(in.sampleRate), 16));
}

bool MpegDecoder::Out::CheckMediaType(const MediaType& type) const
{
    return m_owner.m_input.IsConnected() && type == m_owner.OutputType();
}

bool MpegDecoder::Out::GetMediaType(int index, MediaType& out) const
{
    if (index != 0 || !m_owner.m_input.IsConnected())
        return false;
    out = m_owner.OutputType();
    return true;
}

bool MpegDecoder::Run()
{
    if (m_handle == nullptr || !m_output.IsConnected())
        return false;
    const WavFormat& in = m_input.ConnectedType().format;
    // The output keeps the stream's rate and channel count whatever a later frame says.
    mpg123_format_none(m_handle);
    if (mpg123_format(m_handle, long(in.sampleRate), in.channels == 1 ? MPG123_MONO : MPG123_STEREO,
                      MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_open_feed(m_handle) != MPG123_OK)
        return false;
    m_framesOut = 0;
    m_failed = false;
    m_state = State::Running;
    return true;
}

void MpegDecoder::Stop()
{
    m_state = State::Stopped;
}

bool MpegDecoder::Decode(const uint8_t* data, size_t size)
{
    if (m_state != State::Running || m_failed)
        return false;
    if (mpg123_feed(m_handle, data, size) != MPG123_OK) {
        m_failed = true;
        if (FilterGraph* g = Graph())
            g->NotifyError();
        return false;
    }
    return DeliverDecoded();
}

bool MpegDecoder::DeliverDecoded()
{
    const int channels = m_input.ConnectedType().format.channels;
    const long rate = long(m_input.ConnectedType().format.sampleRate);
    while (true) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int rc = mpg123_decode_frame(m_handle, &frameNumber, &audio, &bytes);
        if (rc == MPG123_NEED_MORE)
            return true;
        if (rc == MPG123_NEW_FORMAT)
            continue;
        if (rc != MPG123_OK) {
            m_failed = true;
            if (FilterGraph* g = Graph())
                g->NotifyError();
            return false;
        }
        if (bytes == 0)
            continue;
        // mpg123's output buffer stays valid until the next decode call, which comes after
        // the synchronous delivery.
        MediaSample sample;
        sample.lent = audio;
        sample.length = bytes;
        const int64_t frames = int64_t(bytes / (2 * size_t(channels)));
        sample.hasTime = true;
        sample.start = m_framesOut * 10000000 / rate;
        m_framesOut += frames;
        sample.stop = m_framesOut * 10000000 / rate;
        sample.syncPoint = true;
        if (m_state != State::Running || !m_output.Deliver(sample))
            return false;
    }
}

void MpegDecoder::Finish()
{
    if (m_state == State::Running && !m_failed)
        DeliverDecoded();
    m_output.DeliverEndOfStream();
}

void AddMpegDecoderTransform(FilterGraph& graph)
{
    graph.AddTransform([](const MediaType& from) -> std::unique_ptr<Filter> {
        if (from.major != MajorType::Audio || from.sub != SubType::Mp3)
            return nullptr;
        auto decoder = std::make_unique<MpegDecoder>();
        if (!decoder->IsReady())
            return nullptr;
        return decoder;
    });
}

}  // namespace rwsound
