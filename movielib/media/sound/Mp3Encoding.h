// Converting audio to MP3: a decode graph feeds PCM to the LAME encoder stage, which feeds
// MP3 bytes to a file or memory writer stage.
#pragma once

#include "ReplacingFile.h"
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "media/sound/ChainStage.h"
#include "media/sound/Resampler.h"

struct lame_global_struct;

namespace rwsound {

struct Mp3Settings {
    int sampleRate = 44100;   // Hz: 11025, 22050 or 44100
    int bitRateKbps = 128;
    int channels = 2;

    bool IsValid() const;
};

enum class Mp3Mode : int { Stereo = 0, Mono = 3 };

// Encodes 16-bit PCM with LAME: constant bit rate, quality 2, no VBR tag. A different
// output rate is reached by resampling before LAME.
class Mp3Encoder : public ChainStage {
public:
    static constexpr int kMaxSamplesPerCall = 1152;
    static constexpr size_t kOutputBytes = 0x24000;

    explicit Mp3Encoder(std::atomic<int>* ok);
    ~Mp3Encoder() override;

    // 0 on success, -1 when LAME refuses the parameters or could not be created.
    int Init(int channels, int inRate, int outRate, int bitRateKbps, Mp3Mode mode);
    int Process(ChainBlock& block) override;
    // Encodes what LAME still holds; returns the samples encoded (frames x frame size).
    int Flush() override;
    int EncoderDelay() const;

private:
    void Encode(const int16_t* samples, int frames, int64_t timeMs);
    void PassOn(int bytes, int64_t timeMs);

    ::lame_global_struct* m_lame = nullptr;
    std::vector<uint8_t> m_output;
    int m_channels = 0;
    int m_inRate = 0;
    Resampler m_resampler;
    std::vector<int16_t> m_resampled;
};

// Writes every block to a file it creates at once.
class Mp3FileWriter : public ChainStage {
public:
    Mp3FileWriter(std::atomic<int>* ok, const std::string& path);
    ~Mp3FileWriter() override;
    int Process(ChainBlock& block) override;
    int Flush() override;

private:
    CReplacingFile m_target;   // an earlier file of that name stays until the new one is complete
    std::FILE* m_file = nullptr;
};

// Collects every block in memory.
class Mp3MemoryWriter : public ChainStage {
public:
    using ChainStage::ChainStage;
    int Process(ChainBlock& block) override;
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

enum ConvertResult : int {
    kConvertMissingSource = -1,
    kConvertCannotBuild = -2,
    kConvertNoAudio = -3,
    kConvertBadSettings = -4,
    kConvertRunFailed = -5,
    kConvertOntoItself = -6,
};

struct Mp3Conversion {
    int result = 0;          // encoded samples (0 or more), or a ConvertResult
    int encoderDelay = 0;    // LAME's delay, once the encoder was set up
};

// Converts an audio file (WAV or MP3) into an MP3 file. The source must exist and must
// not be the target.
Mp3Conversion ConvertFileToMp3(const std::string& source, const std::string& mp3Path, const Mp3Settings& settings,
                               WorkProgress* progress = nullptr);
// Encodes a sound's data (a WAV image or MP3 frames) into an MP3 file.
Mp3Conversion EncodeDataToMp3File(const uint8_t* data, size_t size, const std::string& mp3Path,
                                  const Mp3Settings& settings, WorkProgress* progress = nullptr);
// The same into memory.
Mp3Conversion EncodeDataToMp3(const uint8_t* data, size_t size, std::vector<uint8_t>& mp3,
                              const Mp3Settings& settings, WorkProgress* progress = nullptr);

// The bare frames of MP3 data (from the first audio frame to the end of the audio, a
// trailing ID3v1 tag excluded); false when no first frame is found.
bool CopyMp3Frames(const uint8_t* data, size_t size, std::vector<uint8_t>& frames);

}  // namespace rwsound
