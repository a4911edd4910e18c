// The library's sound symbol: owns its data block (a C-allocator block) and implements the
// sound operations over the sound media layer (WAV images, ADPCM, the waveform graph and
// the MP3 encoding chain).
#pragma once

#include <cstdint>
#include <string>

#include "SWFMovieData.h"
#include "media/sound/SoundFormat.h"

namespace rwsound {
struct WavePeaks;
struct WavFormat;
}

class BRIMCAST_API CSoundImpl : public SWFMovieData::CSound {
public:
    explicit CSoundImpl(TagBase* definingTag = nullptr);
    ~CSoundImpl() override;

    int ExportToFile(const char* path) override;
    int ConvertFileToMP3(const char* sourcePath, const char* mp3Path, const MP3Settings* settings) override;
    int LoadFromFile(const char* path, int unused) override;
    int AppendData(const void* bytes, int byteCount, int samples) override;
    bool AllocData(int byteCount) override;
    CSoundImpl* Clone() const override;
    bool Analyse() override;
    bool ConvertToMP3(SWFMovieData::CSound* target, const MP3Settings* settings) override;
    const CWaveData* Peaks() override;

    // Analyse without keeping the peaks (the reader's analysis): Peaks builds them when
    // they are first asked for.
    bool AnalyseDeferringPeaks();

    // Encodes this sound's data into an MP3 file with the given context for progress and
    // cancellation; the encoded sample count or a negative result as ConvertFileToMP3.
    int EncodeDataToMP3(const char* mp3Path, const MP3Settings* settings, CWorkContext* context);

    // Replaces the data block by a copy of the bytes (size and capacity = count); false when
    // memory runs out (the sound then holds no data).
    bool AssignData(const uint8_t* bytes, size_t count);
    // Points the data at bytes the sound does not own (a definition's body in the movie's
    // file image, which lives as long as the movie): nothing is copied. Every operation
    // that changes the data gives the sound a block of its own first.
    void BorrowData(const uint8_t* bytes, size_t count);
    bool DataBorrowed() const { return m_dataBorrowed; }
    // The four format fields as the sound media layer takes them.
    rwsound::SoundFormatFields FormatFields() const;
    void SetFormatFields(const rwsound::SoundFormatFields& fields);

    // Set while the data are the bare samples of uncompressed or ADPCM stream blocks (ADPCM
    // decoded to 16 bits as each block arrives); the analysis wraps them into a WAV image.
    bool bareSamples = false;

private:
    // Stream sounds of uncompressed or decoded ADPCM blocks hold bare samples: they become a
    // WAV image before the analysis.
    bool WrapBareSamples();
    // Turns the data block of bare samples into a WAV image of them; false (data unchanged)
    // when they do not fit one or memory runs out.
    bool WrapInWavImage(const rwsound::WavFormat& format);
    bool AnalyseKeeping(bool keepPeaks);
    void TakePeaks(rwsound::WavePeaks* peaks);
    void FreeData();
    // Copies borrowed data into a block of the sound's own; false when memory runs out.
    bool OwnData();

    bool m_dataBorrowed = false;
    bool m_peaksDeferred = false;   // the last analysis kept no peaks: Peaks builds them
};

// Whether stream blocks of that format bring bare samples (uncompressed or ADPCM, which is
// decoded as each block arrives) rather than data kept as they are.
inline bool StreamBlocksHoldSamples(uint8_t format)
{
    return format == uint8_t(rwsound::SoundCodec::NativePcm) || format == uint8_t(rwsound::SoundCodec::Adpcm) ||
           format == uint8_t(rwsound::SoundCodec::LittlePcm);
}

// Growth of a sound's data block: what AppendData allocates when size + count no longer fits.
int64_t GrownSoundCapacity(int64_t needed);
