// Where a graph's data comes from: the memory source, which serves a sound block and tells
// a WAV image from MPEG audio, and the WAVE parser, which streams a WAV image's samples.
#pragma once

#include <atomic>
#include <thread>

#include "media/sound/Graph.h"

namespace rwsound {

class MemorySource : public Filter {
public:
    MemorySource() : Filter("AudioMemSource"), m_pin(*this) {}
    // Serves the block, which must stay valid and unchanged while the filter exists; a
    // block of more than 32 bytes with a usable "fmt " chunk is offered as a WAVE stream,
    // anything else as MPEG audio. Always true.
    bool SetData(const uint8_t* data, size_t size);

    int PinCount() const override { return 1; }
    Pin* GetPin(int index) override { return index == 0 ? &m_pin : nullptr; }

    bool IsWav() const { return m_isWav; }
    bool IsMp3() const { return m_isMp3; }
    int Channels() const { return m_channels; }
    int SampleRate() const { return m_sampleRate; }
    int BitRate() const { return m_bitRate; }

private:
    class Out : public OutputPin {
    public:
        explicit Out(MemorySource& owner) : OutputPin(owner, "Output"), m_owner(owner) {}
        bool CheckMediaType(const MediaType& type) const override { return type == m_owner.m_offered; }
        bool GetMediaType(int index, MediaType& out) const override;
        const ByteReader* Reader() const override { return &m_owner.m_reader; }

    private:
        MemorySource& m_owner;
    };

    Out m_pin;
    MemoryByteReader m_reader{nullptr, 0};
    MediaType m_offered = MediaType::Stream(SubType::MpegAudio);
    bool m_hasData = false;
    bool m_isWav = false;
    bool m_isMp3 = false;
    int m_channels = 0;
    int m_sampleRate = 0;
    int m_bitRate = 0;
};

// Pulls a WAV image from the reader of its upstream pin and streams the "data" chunk:
// PCM as PCM audio, format tag 85 as MP3 audio.
class WaveParser : public Filter {
public:
    static constexpr size_t kChunkFrames = 4096;

    WaveParser();
    ~WaveParser() override;
    int PinCount() const override { return m_output ? 2 : 1; }
    Pin* GetPin(int index) override;
    bool Run() override;
    void Stop() override;
    void StreamOnCaller() override;
    bool Duration(int64_t& out) const override;

private:
    class In : public InputPin {
    public:
        explicit In(WaveParser& owner) : InputPin(owner, "Input"), m_owner(owner) {}
        bool CheckMediaType(const MediaType& type) const override
        {
            return type.major == MajorType::Stream && type.sub == SubType::Wave;
        }

    protected:
        bool CompleteConnect(Pin& peer) override { return m_owner.OpenStream(peer); }
        void BreakConnect() override { m_owner.m_output.reset(); }

    private:
        WaveParser& m_owner;
    };
    class Out : public SingleTypeOutputPin {
    public:
        Out(WaveParser& owner, MediaType type) : SingleTypeOutputPin(owner, "Output", std::move(type)) {}
    };

    bool OpenStream(Pin& peer);
    void Stream();

    In m_input;
    std::unique_ptr<Out> m_output;
    std::vector<uint8_t> m_copy;        // the stream, when its reader holds no single block
    const uint8_t* m_data = nullptr;
    WavInfo m_info;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

}  // namespace rwsound
