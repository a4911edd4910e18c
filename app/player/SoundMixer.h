// The sounds that play at once, mixed into 44.1 kHz stereo 16-bit output: event sounds
// (each may loop), one stream per timeline that grows block by block, and the sound
// preview's sound. The mixer plays through an SDL2 audio device when there is one; without
// a device it plays silently and keeps time, so sounds still end when they would.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "SoundDecoding.h"

namespace rwplayer {

constexpr int kMixRate = 44100;

class SoundMixer {
public:
    SoundMixer();
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // Opens the SDL audio device (the driver SDL picks, or the one SDL_AUDIODRIVER names)
    // the first time it is asked; false when there is none, and the mixer keeps time
    // without output.
    bool OpenDevice();
    bool HasDevice() const { return m_device != 0; }

    // Starts a sound under a key (a character id, or another number the caller chooses),
    // played as the options say. A sound already playing under the key is left alone when
    // noMultiple is set, else the new one plays beside it.
    void Start(uint32_t key, std::shared_ptr<const PcmSound> sound, const PlayOptions& options, bool noMultiple);
    void Stop(uint32_t key);
    void StopAll();
    // Appends samples to the stream under the key (a new stream when there is none).
    void AppendStream(uint32_t key, int rate, int channels, const std::vector<int16_t>& samples);
    bool IsPlaying(uint32_t key) const;
    // Seconds played of the first voice under the key (of a stream: since it started).
    double PlayedSeconds(uint32_t key) const;
    // Seconds of a stream appended but not yet played (0 without one).
    double QueuedSeconds(uint32_t key) const;

    // Mixes frames of stereo output into out (null: the time passes unheard).
    void Mix(int16_t* out, size_t frames);
    // Lets the time pass when no device pulls the output.
    void KeepTime(double seconds);

private:
    struct Voice {
        uint32_t key = 0;
        std::shared_ptr<const PcmSound> sound;
        std::vector<int16_t> stream;   // streams hold their own growing samples
        int rate = 0, channels = 0;
        double position = 0;           // in source frames
        double begin = 0, end = 0;     // the part an event sound plays, in source frames
        int loopsLeft = 1;
        bool isStream = false;
        size_t dropped = 0;            // stream frames played and let go
        int64_t mixed = 0;             // output frames since the voice started
        std::vector<SoundEnvelopePoint> envelope;
        size_t Length() const { return isStream ? stream.size() / static_cast<size_t>(channels) : sound->Frames(); }
    };
    static void Callback(void* user, uint8_t* stream, int bytes);
    void MixVoice(Voice& voice, int32_t* mix, size_t frames);

    mutable std::mutex m_mutex;
    std::vector<Voice> m_voices;
    uint32_t m_device = 0;
    bool m_deviceTried = false;
};

}  // namespace rwplayer
