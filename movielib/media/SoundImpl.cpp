/*
 * Implements the sound symbol: its data block, analysis, waveform peaks, file import and export,
 * and MP3 conversion. The block is either malloc'd and owned or borrowed from elsewhere, and code
 * that alters the bytes must first obtain an owned one. Analysis wraps bare samples into a WAV
 * image if needed, runs a wave graph over the data and writes what it finds back into the format
 * fields; peaks are kept at once or built on the first request. Conversion encodes through a
 * temporary file into a second sound, unless the data are already MP3 with the wanted settings.
 */
#include "media/SoundImpl.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "WorkContext.h"
#include "media/sound/AudioGraphs.h"
#include "media/sound/Mp3Encoding.h"
#include "media/sound/Mp3Source.h"
#include "media/sound/SoundData.h"
#include "media/sound/Wav.h"
#include "swf/io/BufManager.h"

using SWFMovieData::CSound;

namespace {

// The caller's work context as the media layer sees it.
class ContextProgress : public rwsound::WorkProgress {
public:
    // The context may be null here: callers build this object regardless, but pass its address on
    // only when there is a context.
    explicit ContextProgress(CWorkContext* context) : m_context(context) {}
    int64_t Maximum() const override { return m_context->GetMax(); }
    int64_t Position() const override { return m_context->GetPosition(); }
    void SetProgress(int64_t position) override
    {
        // The media layer counts in 64 bits and the context in int, so positions beyond the int
        // range stick at its ends.
        m_context->SetProgress(static_cast<int>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX)), 1);
    }
    bool IsCancelled() const override { return m_context->IsCancelled(); }

private:
    CWorkContext* m_context;
};

rwsound::Mp3Settings MediaSettings(const MP3Settings& settings)
{
    rwsound::Mp3Settings out;
    out.sampleRate = settings.sampleRate;
    out.bitRateKbps = settings.bitRate;
    out.channels = settings.channels;
    return out;
}

// Fails for a null path, an unreadable file or one longer than INT_MAX bytes, the most a sound's
// int length can express. An empty file succeeds with no bytes.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes)
{
    std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = ok && length >= 0 && length <= std::numeric_limits<int>::max() && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(length));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

}  // namespace

// ---- the waveform container ------------------------------------------------------------

CWaveData::CWaveData(int count, int channelCount, int rate, int perPoint)
    : pointCount(count < 0 ? 0 : count), channels(channelCount), sampleRate(rate), samplesPerPoint(perPoint)
{
    for (int i = 0; i < ArrayCount(); ++i)
        peaks[i].assign(static_cast<size_t>(pointCount), 0);
}

CWaveData::~CWaveData() = default;

CWaveData* CWaveData::Clone() const
{
    // Built with a count of 0 so that no zero-filled arrays are allocated just to be replaced by
    // the copies; the real count is set afterwards.
    auto* copy = new CWaveData(0, channels, sampleRate, samplesPerPoint);
    copy->pointCount = pointCount;
    copy->bytesPerSample = bytesPerSample;
    for (int i = 0; i < 4; ++i)
        copy->peaks[i] = peaks[i];
    return copy;
}

bool MP3Settings::IsValid() const
{
    return MediaSettings(*this).IsValid();
}

// ---- the plain sound: a model record without data operations --------------------------

namespace SWFMovieData {

int CSound::ExportToFile(const char*) { return rwsound::kExportNoData; }
int CSound::ConvertFileToMP3(const char*, const char*, const MP3Settings*) { return rwsound::kConvertMissingSource; }
int CSound::LoadFromFile(const char*, int) { return -1; }
int CSound::AppendData(const void*, int, int) { return 0; }
bool CSound::AllocData(int) { return false; }
CSound* CSound::Clone() const { return nullptr; }
bool CSound::Analyse() { return false; }
bool CSound::ConvertToMP3(CSound*, const MP3Settings*) { return false; }
const CWaveData* CSound::Peaks() { return wave; }

void CSound::CheckCancel()
{
    if (workContext != nullptr && workContext->IsCancelled())
        workContext->Abort();
}

}  // namespace SWFMovieData

// ---- the library's sound ---------------------------------------------------------------

int64_t GrownSoundCapacity(int64_t needed)
{
    // Half as much again plus 64 KiB keeps many small appends from copying the block each time:
    // 100000 needed bytes give 215536. The result may exceed the int range, so AppendData caps it.
    return static_cast<int64_t>(static_cast<double>(needed) * 1.5 + 65536);
}

CSoundImpl::CSoundImpl(TagBase* definingTag) : CSound(definingTag)
{
    kind = static_cast<int>(SWFMovieData::SymbolKind::kSound);
}

CSoundImpl::~CSoundImpl()
{
    FreeData();
}

// Releases the block only if the sound owns it. Length and capacity stay as they were, so the
// caller must set them to match whatever data becomes next.
void CSoundImpl::FreeData()
{
    if (!m_dataBorrowed)
        std::free(data);
    data = nullptr;
    m_dataBorrowed = false;
}

void CSoundImpl::BorrowData(const uint8_t* bytes, size_t count)
{
    FreeData();
    const bool fits = bytes != nullptr && count <= static_cast<size_t>(std::numeric_limits<int>::max());
    // The const is cast away only to suit the field's type. Nothing may write through this pointer
    // while m_dataBorrowed is set, and the bytes must outlive their use here. A null pointer or a
    // count beyond INT_MAX leaves the sound without data.
    data = fits ? const_cast<unsigned char*>(bytes) : nullptr;
    dataLength = fits ? static_cast<int>(count) : 0;
    dataCapacity = dataLength;
    m_dataBorrowed = fits;
}

// Must come before anything that writes to or reallocates the block. On failure the sound goes on
// borrowing and nothing has changed.
bool CSoundImpl::OwnData()
{
    if (!m_dataBorrowed)
        return true;
    const size_t count = static_cast<size_t>(std::max(dataLength, 0));
    auto* block = static_cast<unsigned char*>(std::malloc(count > 0 ? count : 1));
    if (block == nullptr)
        return false;
    if (count != 0)
        std::memcpy(block, data, count);
    // The borrowed pointer is simply overwritten, not freed, since its memory belongs to someone
    // else.
    data = block;
    dataCapacity = static_cast<int>(count);
    m_dataBorrowed = false;
    return true;
}

rwsound::SoundFormatFields CSoundImpl::FormatFields() const
{
    return {format, rateCode, is16Bit, stereo};
}

void CSoundImpl::SetFormatFields(const rwsound::SoundFormatFields& fields)
{
    format = fields.format;
    rateCode = fields.rateCode;
    is16Bit = fields.is16Bit;
    stereo = fields.stereo;
}

bool CSoundImpl::AssignData(const uint8_t* bytes, size_t count)
{
    // The lengths are zeroed first so that a failed allocation leaves a consistent empty sound.
    // The source bytes must not lie in this sound's own block, because AllocData frees that before
    // the copy is made.
    dataLength = 0;
    dataCapacity = 0;
    if (count > static_cast<size_t>(std::numeric_limits<int>::max()) || !AllocData(static_cast<int>(count))) {
        FreeData();
        return false;
    }
    if (count != 0)
        std::memcpy(data, bytes, count);
    dataLength = static_cast<int>(count);
    dataCapacity = static_cast<int>(count);
    return true;
}

bool CSoundImpl::AllocData(int byteCount)
{
    // The old block is gone whatever the outcome, even for a negative size. Length and capacity
    // are left to the caller, as AssignData shows.
    FreeData();
    if (byteCount < 0)
        return false;
    // malloc(0) may answer null: a block of one byte stands for an empty one.
    data = static_cast<unsigned char*>(std::malloc(byteCount > 0 ? static_cast<size_t>(byteCount) : 1));
    return data != nullptr;
}

int CSoundImpl::AppendData(const void* bytes, int byteCount, int samples)
{
    // With no bytes to add, the call still adds to the sample count and succeeds.
    if (byteCount > 0 && bytes != nullptr) {
        // Summed in 64 bits, because two int lengths can exceed the int range; such an append is
        // refused with the sound unchanged.
        const int64_t needed = int64_t(dataLength) + byteCount;
        if (needed > std::numeric_limits<int>::max())
            return 0;
        // Borrowed data have a capacity equal to their length, but the flag is tested as well so
        // that the memcpy below can never write into memory the sound does not own.
        if (needed > dataCapacity || data == nullptr || m_dataBorrowed) {
            const int64_t capacity = std::min<int64_t>(GrownSoundCapacity(needed), std::numeric_limits<int>::max());
            auto* grown = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(capacity)));
            if (grown == nullptr)
                return 0;
            if (dataLength > 0)
                std::memcpy(grown, data, static_cast<size_t>(dataLength));
            // The old block is released only after its bytes have been copied, so a failed
            // allocation above leaves the sound intact.
            FreeData();
            data = grown;
            dataCapacity = static_cast<int>(capacity);
        }
        std::memcpy(data + dataLength, bytes, static_cast<size_t>(byteCount));
        dataLength += byteCount;
    }
    sampleCount += static_cast<uint32_t>(samples);
    return 1;
}

CSoundImpl* CSoundImpl::Clone() const
{
    auto* copy = new CSoundImpl(nullptr);
    copy->format = format;
    copy->rateCode = rateCode;
    copy->is16Bit = is16Bit;
    copy->stereo = stereo;
    copy->sampleCount = sampleCount;
    copy->seekSamples = seekSamples;
    // The copy gets a block of its own even when this sound only borrows its data. If memory runs
    // out, the half-built copy is deleted and the caller sees bad_alloc rather than a sound
    // without data.
    if (data != nullptr && dataLength >= 0 && !copy->AssignData(data, static_cast<size_t>(dataLength))) {
        delete copy;
        throw std::bad_alloc();
    }
    copy->dataCapacity = data != nullptr ? dataLength : 0;
    copy->sampleRate = sampleRate;
    copy->bitRate = bitRate;
    copy->wave = wave != nullptr ? wave->Clone() : nullptr;
    copy->m_peaksDeferred = m_peaksDeferred;
    return copy;
}

int CSoundImpl::ExportToFile(const char* path)
{
    if (data == nullptr || dataLength <= 0)
        return rwsound::kExportNoData;
    if (path == nullptr)
        return rwsound::kExportCannotCreate;
    return rwsound::ExportSoundData(FormatFields(), sampleCount, data, static_cast<size_t>(dataLength), path);
}

// Answers 1 on success, -1 when the file cannot be read or stored, and -5 when the analysis
// rejects the data. In the last case the new bytes have already replaced the old ones.
int CSoundImpl::LoadFromFile(const char* path, int)
{
    std::vector<uint8_t> bytes;
    // An unreadable file leaves the sound as it was.
    if (!ReadWholeFile(path, bytes))
        return -1;
    if (!AssignData(bytes.data(), bytes.size()))
        return -1;
    return Analyse() ? 1 : -5;
}

// Replaces the waveform by moving the arrays out of the given peaks, which are spent afterwards;
// null just removes the old waveform.
void CSoundImpl::TakePeaks(rwsound::WavePeaks* peaks)
{
    delete wave;
    wave = nullptr;
    if (peaks == nullptr)
        return;
    const int points = peaks->PointCount();
    // A count of 0 avoids allocating arrays that the moves below would throw away, hence the point
    // count is set separately. Arrays 0 and 1 hold the positive and negative peaks of the first
    // channel, 2 and 3 those of the second.
    wave = new CWaveData(0, peaks->channels, peaks->sampleRate, peaks->samplesPerPoint);
    wave->pointCount = points;
    wave->bytesPerSample = peaks->bytesPerSample;
    wave->peaks[0] = std::move(peaks->positive[0]);
    wave->peaks[1] = std::move(peaks->negative[0]);
    if (wave->ArrayCount() == 4) {
        // A mono stream has no second channel: its arrays repeat nothing but zeroes.
        wave->peaks[2] = std::move(peaks->positive[1]);
        wave->peaks[3] = std::move(peaks->negative[1]);
        wave->peaks[2].resize(static_cast<size_t>(points), 0);
        wave->peaks[3].resize(static_cast<size_t>(points), 0);
    }
}

bool CSoundImpl::WrapInWavImage(const rwsound::WavFormat& format)
{
    // The samples move behind the header within their own block, which is sized to the
    // image: a sound of stream blocks never exists twice.
    const size_t samples = static_cast<size_t>(std::max(dataLength, 0));
    // OwnData has to succeed before the realloc below, which is valid only for a block this sound
    // allocated itself.
    if (data == nullptr || uint64_t(samples) > rwsound::kWavMaxDataBytes || !OwnData())
        return false;
    // An odd number of sample bytes gets one padding byte, as RIFF chunks are aligned to two
    // bytes: 5 sample bytes take 6 behind the header.
    const uint64_t total = rwsound::kWavHeaderSize + uint64_t(samples) + (samples & 1);
    if (total > uint64_t(std::numeric_limits<int>::max()))
        return false;
    // When realloc fails the old block stays valid and data still points to it, so the bare
    // samples survive a false result.
    auto* block = static_cast<unsigned char*>(std::realloc(data, static_cast<size_t>(total)));
    if (block == nullptr)
        return false;
    data = block;
    dataCapacity = static_cast<int>(total);
    const std::vector<uint8_t> header = rwsound::WavHeader(format, static_cast<uint32_t>(samples));
    // Source and target overlap, which rules out memcpy, and the samples must move before the
    // header is written over their old place. The header's length has to equal kWavHeaderSize,
    // from which the block was sized.
    std::memmove(data + header.size(), data, samples);
    std::memcpy(data, header.data(), header.size());
    if (samples & 1)
        data[total - 1] = 0;
    dataLength = static_cast<int>(total);
    return true;
}

bool CSoundImpl::WrapBareSamples()
{
    if (!bareSamples)
        return true;
    const bool adpcm = format == uint8_t(rwsound::SoundCodec::Adpcm);
    // ADPCM blocks were decoded to 16-bit samples on arrival, so their width does not depend on
    // the is16Bit field.
    const int bits = adpcm || is16Bit ? 16 : 8;
    const rwsound::WavFormat wav = rwsound::WavFormat::Pcm(stereo ? 2 : 1, rwsound::RateOfCode(rateCode), bits);
    if (!WrapInWavImage(wav))
        return false;
    // Cleared only after a successful wrap; a later analysis then finds the flag down and does not
    // put a second header in front of the first.
    bareSamples = false;
    // The data are now plain 16-bit samples, so the fields must stop calling them ADPCM.
    if (adpcm) {
        format = uint8_t(rwsound::SoundCodec::LittlePcm);
        is16Bit = 1;
    }
    return true;
}

bool CSoundImpl::Analyse()
{
    return AnalyseKeeping(true);
}

bool CSoundImpl::AnalyseDeferringPeaks()
{
    return AnalyseKeeping(false);
}

const CWaveData* CSoundImpl::Peaks()
{
    // Peaks are built only if the last analysis put them off; otherwise the present waveform,
    // possibly null, is the answer.
    if (wave != nullptr || !m_peaksDeferred || data == nullptr || dataLength <= 0)
        return wave;
    // The data were analysed already: only the peaks are taken from a second run.
    rwsound::WaveGraph graph;
    // The deferred flag stays set on this path, so the next call tries again.
    if (graph.BuildFromMemory(data, static_cast<size_t>(dataLength)) != rwsound::WaveGraph::kReady)
        return nullptr;
    std::unique_ptr<rwsound::WavePeaks> peaks;
    // No progress object is attached, so this run neither reports to the work context nor asks it
    // about cancellation.
    graph.Run(peaks);
    TakePeaks(peaks.get());
    m_peaksDeferred = false;
    return wave;
}

bool CSoundImpl::AnalyseKeeping(bool keepPeaks)
{
    // Bare samples are wrapped first because the graph is built from a complete sound image in
    // memory.
    if (data == nullptr || dataLength <= 0 || !WrapBareSamples())
        return false;
    rwsound::WaveGraph graph;
    graph.SetKeepPoints(keepPeaks);
    if (graph.BuildFromMemory(data, static_cast<size_t>(dataLength)) != rwsound::WaveGraph::kReady)
        return false;
    CheckCancel();
    ContextProgress progress(workContext);
    graph.SetWorkProgress(workContext != nullptr ? &progress : nullptr);
    std::unique_ptr<rwsound::WavePeaks> peaks;
    const rwsound::WaveGraph::RunResult run = graph.Run(peaks);
    // The old waveform is replaced before the run's result is looked at, so it is gone even if the
    // run was cancelled or failed.
    TakePeaks(keepPeaks ? peaks.get() : nullptr);
    m_peaksDeferred = !keepPeaks;
    if (run == rwsound::WaveGraph::RunResult::Cancelled)
        CheckCancel();
    if (run != rwsound::WaveGraph::RunResult::Completed)
        return false;
    // A graph format code of 2 is kept and every other one becomes 0, so the field may change from
    // what it was before the analysis.
    format = static_cast<uint8_t>(graph.formatCode == 2 ? 2 : 0);
    rateCode = rwsound::RateCodeOfRate(graph.sampleRate);
    // The stereo field can tell only one channel from two, so a sound with more is refused.
    if (graph.channels > 2)
        return false;
    sampleRate = graph.sampleRate;
    is16Bit = graph.bitsPerSample != 8 ? 1 : 0;
    stereo = graph.channels != 1 ? 1 : 0;
    // Totals outside the 32-bit range are pinned to 0 or UINT32_MAX instead of wrapping round.
    sampleCount = static_cast<uint32_t>(std::clamp<int64_t>(graph.totalFrames, 0, UINT32_MAX));
    bitRate = graph.bitRate;
    return true;
}

int CSoundImpl::ConvertFileToMP3(const char* sourcePath, const char* mp3Path, const MP3Settings* settings)
{
    CheckCancel();
    struct stat info {};
    if (sourcePath == nullptr || ::stat(sourcePath, &info) != 0)
        return rwsound::kConvertMissingSource;
    if (mp3Path == nullptr || settings == nullptr)
        return rwsound::kConvertBadSettings;
    ContextProgress progress(workContext);
    const rwsound::Mp3Conversion done = rwsound::ConvertFileToMp3(
        sourcePath, mp3Path, MediaSettings(*settings), workContext != nullptr ? &progress : nullptr);
    // Cancellation is checked before the outcome is stored, so that an Abort that does not return
    // leaves seekSamples untouched.
    CheckCancel();
    // The old seekSamples is kept only when the conversion failed and also reported no encoder
    // delay.
    if (done.result >= 0 || done.encoderDelay != 0)
        seekSamples = done.encoderDelay;
    return done.result;
}

// Works like ConvertFileToMP3 but reads the data block, and takes its context as an argument
// because ConvertToMP3 passes the target's rather than this sound's.
int CSoundImpl::EncodeDataToMP3(const char* mp3Path, const MP3Settings* settings, CWorkContext* context)
{
    if (data == nullptr || dataLength <= 0)
        return rwsound::kConvertMissingSource;
    if (mp3Path == nullptr || settings == nullptr)
        return rwsound::kConvertBadSettings;
    ContextProgress progress(context);
    const rwsound::Mp3Conversion done = rwsound::EncodeDataToMp3File(
        data, static_cast<size_t>(dataLength), mp3Path, MediaSettings(*settings), context != nullptr ? &progress : nullptr);
    if (context != nullptr && context->IsCancelled())
        context->Abort();
    if (done.result >= 0 || done.encoderDelay != 0)
        seekSamples = done.encoderDelay;
    return done.result;
}

bool CSoundImpl::ConvertToMP3(CSound* target, const MP3Settings* settings)
{
    auto* out = dynamic_cast<CSoundImpl*>(target);
    // The target must be a different CSoundImpl: its fields are overwritten below while this
    // sound's are still being read.
    if (out == nullptr || settings == nullptr || out == this)
        return false;
    out->format = uint8_t(rwsound::SoundCodec::Mp3);
    // Settings give kilobits per second and the sound stores bits per second, so 128 becomes
    // 128000.
    out->bitRate = settings->bitRate * 1000;
    out->sampleRate = settings->sampleRate;
    // When the rate maps to code 0, the target keeps the rate code it already had.
    if (rwsound::RateCodeOfRate(settings->sampleRate) != 0)
        out->rateCode = rwsound::RateCodeOfRate(settings->sampleRate);
    out->is16Bit = 1;
    out->stereo = static_cast<uint8_t>(settings->channels == 2 ? 1 : 0);

    // Data that are already MP3 with the same channels, rate and bit rate are copied frame by
    // frame, which avoids the loss of a second encoding.
    const bool sameMp3 = format == uint8_t(rwsound::SoundCodec::Mp3) && (stereo ? 2 : 1) == settings->channels &&
                         is16Bit == 1 && sampleRate == settings->sampleRate && bitRate == settings->bitRate * 1000;
    if (sameMp3) {
        std::vector<uint8_t> frames;
        if (data == nullptr || !rwsound::CopyMp3Frames(data, static_cast<size_t>(std::max(dataLength, 0)), frames))
            return false;
        if (!out->AssignData(frames.data(), frames.size()))
            return false;
        out->sampleCount = sampleCount;
        return true;
    }

    const std::string temp = MakeLibraryTempFileName("sound");
    if (temp.empty())
        return false;
    // The temporary file goes also when a cancellation leaves by its exception.
    struct Remover {
        // A reference is enough: temp is declared before remover and so is destroyed after it, and
        // the path is still valid in the destructor.
        const std::string& path;
        ~Remover() { std::remove(path.c_str()); }
    } remover{temp};
    const int result = EncodeDataToMP3(temp.c_str(), settings, out->workContext);
    std::vector<uint8_t> bytes;
    // The order matters: the target's block is replaced only once the encoding has succeeded and
    // the whole file has been read, so a failure before that leaves its old data in place.
    const bool ok = result >= 0 && ReadWholeFile(temp.c_str(), bytes) && out->AssignData(bytes.data(), bytes.size());
    if (!ok)
        return false;
    // A non-negative result is the number of encoded samples, not a status code.
    out->sampleCount = static_cast<uint32_t>(result);
    // Only the target's pointer is dropped; the context itself is not deleted here.
    out->workContext = nullptr;
    return true;
}
