// MPEG audio in a graph: the splitter, which cuts a Layer III stream into time-stamped
// frames, and the decoder, which turns MP3 frames into 16-bit PCM with libmpg123.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "media/sound/Graph.h"
#include "media/sound/MpegAudioParser.h"

struct mpg123_handle_struct;

namespace rwsound {

// One MPEG frame on its way from the reading thread to the delivering thread.
struct AudioPacket {
    std::vector<uint8_t> bytes;
    int64_t start = 0;
    int64_t stop = 0;
};

// First in, first out, bounded by the bytes it holds; a null packet ends the stream.
class AudioPacketQueue {
public:
    // Bytes queued before a waiting reader is woken (half the bound when that is smaller).
    static constexpr size_t kWakeBytes = 16 * 1024;

    explicit AudioPacketQueue(size_t maxBytes) : m_maxBytes(maxBytes) {}
    // Waits while the queue is full; false once it is closed.
    bool Push(std::unique_ptr<AudioPacket> packet);
    // Waits for a packet; false once the queue is closed.
    bool Pop(std::unique_ptr<AudioPacket>& out);
    // Wakes every waiter and drops what is queued; Push and Pop then fail.
    void Close();
    void Reopen();
    size_t Bytes() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<AudioPacket>> m_packets;
    size_t m_bytes = 0;
    size_t m_maxBytes;
    bool m_closed = false;
};

class MpegSplitter : public Filter {
public:
    // Frames read ahead of the decoder: two wake-up batches keep both threads busy, and a
    // sound analysed while its movie is read is not held a second time in the queue.
    static constexpr size_t kQueueBytes = 2 * AudioPacketQueue::kWakeBytes;

    MpegSplitter();
    ~MpegSplitter() override;
    int PinCount() const override { return m_output ? 2 : 1; }
    Pin* GetPin(int index) override;
    bool Run() override;
    void Stop() override;
    void StreamOnCaller() override;
    // The VBR header's duration when there is one, else the parser's estimate.
    bool Duration(int64_t& out) const override;

    bool HasVbrHeader() const { return m_parser && m_parser->HasVbrHeader(); }
    int BitRate() const { return m_parser ? m_parser->BitRate() : 0; }
    int SampleRate() const { return m_parser ? m_parser->SampleRate() : 0; }
    int Channels() const { return m_parser ? m_parser->Channels() : 0; }
    int64_t VbrDuration() const { return m_parser ? m_parser->VbrDuration() : 0; }

private:
    class In : public InputPin {
    public:
        explicit In(MpegSplitter& owner) : InputPin(owner, "Input"), m_owner(owner) {}
        bool CheckMediaType(const MediaType&) const override { return true; }

    protected:
        bool CompleteConnect(Pin& peer) override { return m_owner.CreateOutputs(peer); }
        void BreakConnect() override;

    private:
        MpegSplitter& m_owner;
    };
    class Out : public SingleTypeOutputPin {
    public:
        Out(MpegSplitter& owner, MediaType type) : SingleTypeOutputPin(owner, "OutPin", std::move(type)) {}
    };

    bool CreateOutputs(Pin& peer);
    // Hands the frames one by one to take(bytes, size, start, stop): bytes where they lie
    // when the stream is one block in memory, else copied into a buffer that the next frame
    // reuses. False from take stops the reading; false when it stopped before the end.
    template <typename Take>
    bool ReadFrames(Take&& take);
    void DemuxLoop();
    void DeliveryLoop();
    bool DeliverFrame(const uint8_t* bytes, size_t size, int64_t start, int64_t stop);

    In m_input;
    std::unique_ptr<Out> m_output;
    std::unique_ptr<MpegAudioParser> m_parser;
    AudioPacketQueue m_queue{kQueueBytes};
    std::thread m_demux;
    std::thread m_delivery;
    std::atomic<bool> m_stop{false};
};

class MpegDecoder : public Filter {
public:
    MpegDecoder();
    ~MpegDecoder() override;
    int PinCount() const override { return 2; }
    Pin* GetPin(int index) override;
    bool Run() override;
    void Stop() override;

    // Whether libmpg123 could be set up; a decoder without it refuses every type.
    bool IsReady() const { return m_handle != nullptr; }

private:
    class In : public InputPin {
    public:
        explicit In(MpegDecoder& owner) : InputPin(owner, "In"), m_owner(owner) {}
        bool CheckMediaType(const MediaType& type) const override;
        bool Receive(const MediaSample& sample) override { return m_owner.Decode(sample.Data(), sample.length); }
        void EndOfStream() override { m_owner.Finish(); }

    private:
        MpegDecoder& m_owner;
    };
    class Out : public OutputPin {
    public:
        explicit Out(MpegDecoder& owner) : OutputPin(owner, "Out"), m_owner(owner) {}
        bool CheckMediaType(const MediaType& type) const override;
        bool GetMediaType(int index, MediaType& out) const override;

    private:
        MpegDecoder& m_owner;
    };

    bool Decode(const uint8_t* data, size_t size);
    bool DeliverDecoded();
    void Finish();
    MediaType OutputType() const;

    In m_input;
    Out m_output;
    ::mpg123_handle_struct* m_handle = nullptr;
    int64_t m_framesOut = 0;
    bool m_failed = false;
};

// Adds the MPEG decoder to a graph's choice of filters to insert between pins.
void AddMpegDecoderTransform(FilterGraph& graph);

}  // namespace rwsound
