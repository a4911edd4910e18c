// The stream-sound mixer: a timeline's streaming-sound segments decoded, brought to
// 44100 Hz, shaped by their envelopes, mixed and encoded again as one MP3 stream that is
// cut into one block per frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "SWFMovieData.h"
#include "media/sound/Mp3Encoding.h"
#include "media/sound/Mp3Source.h"
#include "media/sound/Resampler.h"

struct mpg123_handle_struct;

// Samples per channel of one mixing step, at 44100 Hz.
constexpr int kMixStepSamples = 1152;
constexpr int kMixRate = 44100;

// One mixing source: a sound's MP3 data decoded frame by frame.
class CMP3Source {
public:
    static constexpr int kOutputSamples = 4 * kMixStepSamples;

    CMP3Source() = default;
    ~CMP3Source();
    CMP3Source(const CMP3Source&) = delete;
    CMP3Source& operator=(const CMP3Source&) = delete;

    // Opens the sound's data for mixing until endFrame; false unless it is MPEG layer III.
    bool OpenForMix(const SWFMovieData::CSound* sound, const SoundInfo* info, int endFrame);
    void Close();
    // 1 when decoded samples are still waiting, 0 when the source has ended, -1 when
    // resampling failed, else the count of 44100 Hz samples made available.
    int DecodeNext();

    int EndFrame() const { return m_endFrame; }
    bool Finished() const { return m_finished; }
    void SetFinished() { m_finished = true; }
    // Adds the next step's samples into the interleaved mix (positions past the decoded
    // count are silence), each sum clamped, and moves the read index on by one step.
    void MixInto(int16_t* mix);

private:
    bool GatherFrames(std::vector<int16_t>& interleaved);
    bool DecodeFrame(const uint8_t* frame, size_t size, std::vector<int16_t>& interleaved);
    void ApplyEnvelope(const int16_t* left, const int16_t* right, int count);

    rwsound::Mp3Source m_reader;
    rwsound::MpegAudioHeader m_first;
    mpg123_handle_struct* m_decoder = nullptr;
    rwsound::Resampler m_resampler;
    std::vector<uint8_t> m_frame;
    std::vector<int16_t> m_resampled;
    std::array<int16_t, kOutputSamples> m_left{};
    std::array<int16_t, kOutputSamples> m_right{};
    int m_decoded = 0;
    int m_readIndex = 0;
    bool m_finished = false;
    bool m_dataUsedUp = false;
    int m_endFrame = 0;
    int64_t m_delivered = 0;
    int m_loopsLeft = 0;
    std::vector<SoundEnvelopePoint> m_envelope;
};

class CStreamSoundWriter {
public:
    CStreamSoundWriter() = default;
    ~CStreamSoundWriter();
    CStreamSoundWriter(const CStreamSoundWriter&) = delete;
    CStreamSoundWriter& operator=(const CStreamSoundWriter&) = delete;

    // Takes the movie's streaming-sound export settings; ok is false when the encoder
    // cannot be set up or the frame rate is below one frame per second (no stream then).
    void Open(const SWFMovieData::CMovieProperty* property, int lastFrame, bool* ok);
    bool InitEncoder();
    // Adds the sound to the mix until the smaller of stopFrame and the last frame; false
    // when it is no MP3 layer III sound.
    bool AddSource(const SWFMovieData::CSound* sound, const SoundInfo* info, int stopFrame);
    // Drops every source whose end frame is not after frame; true while any remains.
    bool RemoveFinishedSources(int frame);
    // Mixes and encodes the next frame's block; its body length (MP3 bytes + 4).
    int MixBlock();
    // Writes the block into a SoundStreamBlock body of MixBlock's length.
    void TakeBlock(uint8_t* body);
    void Close();

    int FrameRate() const { return m_frameRate; }
    int StreamRate() const { return m_streamRate; }
    int Channels() const { return m_channels; }
    int BlockSamples() const { return m_blockSamples; }
    // Samples per channel of the output stream that one mixing step yields.
    int StepSamples() const { return m_stepSamples; }

private:
    void MixStep();

    int m_frameRate = 0;
    int m_streamRate = kMixRate;
    int m_bitRate = 96000;
    int m_channels = 2;
    int m_lastFrame = 0;
    int m_stepSamples = kMixStepSamples;
    std::vector<std::unique_ptr<CMP3Source>> m_sources;   // the newest first
    std::atomic<int> m_ok{1};
    std::unique_ptr<rwsound::Mp3Encoder> m_encoder;
    std::unique_ptr<rwsound::Mp3MemoryWriter> m_encoded;
    std::array<int16_t, kMixStepSamples * 2> m_mix{};     // interleaved left, right
    std::vector<uint8_t> m_block;
    int m_blockSamples = 0;
    int64_t m_emitted = 0;
    int64_t m_blocksTaken = 0;
};
