// Sounds as the mixer plays them: interleaved 16-bit samples with their rate and channel
// count. Event sounds of a movie (uncompressed, ADPCM through the library's decoder, MP3
// through libmpg123, Nellymoser and Speex through libavcodec), stream sound blocks, and the
// WAV or MP3 files the sound preview plays.
// Decoding is bounded: a sound keeps at most kMaxSoundFrames frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SWFMovieData.h"

struct mpg123_handle_struct;

namespace rwplayer {

// About ten minutes at 44.1 kHz.
constexpr size_t kMaxSoundFrames = 44100u * 600u;

struct PcmSound {
    int rate = 44100;
    int channels = 1;
    std::vector<int16_t> samples;   // interleaved
    size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    double Seconds() const { return rate > 0 ? static_cast<double>(Frames()) / rate : 0; }
};

// How an event sound plays: the plays in all, the part played (positions in 44100 Hz
// samples of the sound; an out point of 0 plays to the end) and the envelope that shapes its
// levels over the time it plays (positions in 44100 Hz samples since it started).
struct PlayOptions {
    int loops = 1;
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    std::vector<SoundEnvelopePoint> envelope;
};

class CodecAudioDecoder;

// A DefineSound body (id first); an empty sound for formats the player does not decode.
PcmSound DecodeDefineSound(const uint8_t* body, size_t length);

// MPEG audio frames to samples (rate and channels from the stream).
PcmSound DecodeMp3(const uint8_t* data, size_t length);

// A sound file the sound preview plays: a WAV image of 8- or 16-bit samples, or MP3.
PcmSound DecodeSoundFile(const std::string& path);

// A timeline's stream sound: its format from the stream head, and the samples of each block
// decoded as they arrive (MP3 through one decoder, so frames may lean on the ones before).
class StreamDecoder {
public:
    explicit StreamDecoder(uint8_t formatFlags);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    // The samples of one SoundStreamBlock body, appended to out.
    void DecodeBlock(const uint8_t* body, size_t length, std::vector<int16_t>& out);
    // The samples at the start of a block's output that belong to the frame before it
    // (MP3 blocks say so; 0 for other formats).
    int SeekSamples(const uint8_t* body, size_t length) const;

private:
    uint8_t m_format;
    int m_rate;
    int m_channels;
    bool m_is16Bit;
    mpg123_handle_struct* m_mp3 = nullptr;
    std::unique_ptr<CodecAudioDecoder> m_codec;
};

}  // namespace rwplayer
