// Sound tag bodies: the readers and writers over their records.
#include "swf/codecs/SoundTagCodec.h"

#include <algorithm>
#include <cstring>

#include "SWFTags.h"
#include "media/SoundImpl.h"
#include "media/StreamSoundWriter.h"
#include "media/sound/Adpcm.h"
#include "media/sound/SoundData.h"
#include "media/sound/Wav.h"
#include "swf/io/BitStream.h"

namespace {

// The readers step past these sizes to find the data and the writers add them up to size a body,
// so each must equal the widths of the fields read and written: 2 + 1 + 4 bytes here.
constexpr size_t kDefineSoundFixed = 7;    // id, flags, sample count
constexpr size_t kMp3SeekField = 2;
constexpr size_t kStreamHeadFixed = 4;     // two flag bytes, samples per block
constexpr size_t kMp3BlockHeader = 4;      // sample count, seek samples
constexpr size_t kEnvelopePointSize = 8;

// The bytes behind the first `offset` of the body (none when the body is shorter).
void TakeRest(const uint8_t* body, size_t length, size_t offset, const uint8_t*& data, size_t& size)
{
    // A body that ends at the offset counts as having no data: length 7 with offset 7 gives null
    // and 0, while length 10 gives a pointer to the last 3 bytes. The pointer is into the caller's
    // body and lasts no longer than it does.
    data = body != nullptr && length > offset ? body + offset : nullptr;
    size = data != nullptr ? length - offset : 0;
}

// A writer over a new body of exactly `length` bytes.
class BodyWriter {
public:
    // The stream writes straight into the vector's storage, which does not grow, so the length has
    // to be worked out in full before the first write.
    explicit BodyWriter(size_t length) : m_bytes(length) { m_stream.Attach(m_bytes.data(), int64_t(length)); }
    CSWFBitStream& operator*() { return m_stream; }
    CSWFBitStream* operator->() { return &m_stream; }
    // Moves the storage out from under the stream, so this is the last call on a writer.
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
    CSWFBitStream m_stream;
};

}  // namespace

DefineSoundRecord ReadDefineSound(const uint8_t* body, size_t length)
{
    DefineSoundRecord r;
    CSWFBitStream in(body, int64_t(length));
    r.id = in.ReadUI16();
    r.flags = in.ReadUI8();
    r.sampleCount = in.ReadUI32();
    size_t fixed = kDefineSoundFixed;
    // The format sits in the flags byte, so it is known only after the fixed fields are read. An
    // MP3 body has its data from byte 9, the others from byte 7.
    if (r.Format() == kSoundFormatMp3) {
        r.seekSamples = in.ReadSI16();
        fixed += kMp3SeekField;
    }
    TakeRest(body, length, fixed, r.data, r.dataSize);
    return r;
}

std::vector<uint8_t> WriteDefineSound(const DefineSoundRecord& r)
{
    const bool mp3 = r.Format() == kSoundFormatMp3;
    // The size follows the same MP3 test as the seek field below; if the two differed, the body
    // would be too short or end in stray zero bytes.
    BodyWriter out(kDefineSoundFixed + (mp3 ? kMp3SeekField : 0) + r.dataSize);
    out->WriteUI16(r.id);
    out->WriteUI8(r.flags);
    out->WriteUI32(r.sampleCount);
    if (mp3)
        out->WriteUI16(uint16_t(r.seekSamples));
    if (r.dataSize != 0)
        out->WriteBytes(r.data, r.dataSize);
    return out.Take();
}

StreamHeadRecord ReadStreamHead(const uint8_t* body, size_t length)
{
    StreamHeadRecord r;
    CSWFBitStream in(body, int64_t(length));
    r.playbackFlags = in.ReadUI8();
    r.streamFlags = in.ReadUI8();
    r.samplesPerBlock = in.ReadUI16();
    // An MP3 head may end after its four fixed bytes; the seek is then left at 0. WriteStreamHead
    // writes the field for MP3 regardless, so such a head grows from 4 to 6 bytes when rewritten.
    if (r.Format() == kSoundFormatMp3 && length >= kStreamHeadFixed + 2)
        r.latencySeek = in.ReadSI16();
    return r;
}

std::vector<uint8_t> WriteStreamHead(const StreamHeadRecord& r)
{
    const bool mp3 = r.Format() == kSoundFormatMp3;
    BodyWriter out(kStreamHeadFixed + (mp3 ? 2 : 0));
    out->WriteUI8(r.playbackFlags);
    out->WriteUI8(r.streamFlags);
    out->WriteUI16(r.samplesPerBlock);
    if (mp3)
        out->WriteUI16(uint16_t(r.latencySeek));
    return out.Take();
}

Mp3StreamBlockRecord ReadMp3StreamBlock(const uint8_t* body, size_t length)
{
    Mp3StreamBlockRecord r;
    if (length < kMp3BlockHeader)
        return r;   // no header, no frames
    CSWFBitStream in(body, int64_t(length));
    r.sampleCount = in.ReadUI16();
    r.seekSamples = in.ReadSI16();
    TakeRest(body, length, kMp3BlockHeader, r.data, r.dataSize);
    return r;
}

std::vector<uint8_t> WriteMp3StreamBlock(const Mp3StreamBlockRecord& r)
{
    BodyWriter out(kMp3BlockHeader + r.dataSize);
    out->WriteUI16(r.sampleCount);
    // The cast keeps the bit pattern of a negative seek: -1 goes out as 0xFFFF and ReadSI16 gives
    // -1 again.
    out->WriteUI16(uint16_t(r.seekSamples));
    if (r.dataSize != 0)
        out->WriteBytes(r.data, r.dataSize);
    return out.Take();
}

namespace {

constexpr uint16_t kStartSoundLoopsFrom = 2;

// Derives the flags from the field values alone. SoundInfoSize and WriteSoundInfo both call it,
// which keeps the computed size and the written bytes in step. An in point of 100 and a loop count
// of 3 with loopsFrom 2 give 0x01 | 0x04 = 0x05.
uint8_t SoundInfoFlags(const SoundInfo& info, uint16_t loopsFrom)
{
    uint8_t flags = 0;
    if (info.sync == 1)
        flags |= kSoundSyncStop;
    if (info.noMultiple != 0)
        flags |= kSoundSyncNoMultiple;
    if (!info.envelope.empty())
        flags |= kSoundHasEnvelope;
    if (info.loopCount >= loopsFrom)
        flags |= kSoundHasLoops;
    if (info.outPoint != 0)
        flags |= kSoundHasOutPoint;
    if (info.inPoint != 0)
        flags |= kSoundHasInPoint;
    return flags;
}

size_t WrittenEnvelopePoints(const SoundInfo& info)
{
    // An envelope that is not empty yields at least one point here, so the envelope flag and the
    // count byte appear together or not at all.
    return std::min<size_t>(info.envelope.size(), 255);
}

}  // namespace

// Fields without a flag keep what the caller had in the record, and envelope points are appended,
// so a reused record must be cleared first. The order of the reads is the order in the body: in
// point, out point, loops, envelope.
void ReadSoundInfo(CSWFBitStream& in, SoundInfo& info)
{
    const uint8_t flags = in.ReadUI8();
    info.sync = (flags & kSoundSyncStop) ? 1 : 0;
    info.noMultiple = (flags & kSoundSyncNoMultiple) ? 1 : 0;
    if ((flags & kSoundHasInPoint) && in.BytesLeft() >= 4)
        info.inPoint = in.ReadUI32();
    if ((flags & kSoundHasOutPoint) && in.BytesLeft() >= 4)
        info.outPoint = in.ReadUI32();
    if ((flags & kSoundHasLoops) && in.BytesLeft() >= 2)
        info.loopCount = in.ReadUI16();
    if ((flags & kSoundHasEnvelope) && in.BytesLeft() >= 1) {
        const size_t declared = in.ReadUI8();
        // The declared count is cut to the whole points that remain: 5 declared with 20 bytes left
        // gives 2 points, and the last 4 bytes stay unread.
        const size_t count = std::min<size_t>(declared, size_t(in.BytesLeft()) / kEnvelopePointSize);
        for (size_t i = 0; i < count; ++i) {
            SoundEnvelopePoint point;
            point.position = in.ReadUI32();
            point.leftLevel = in.ReadUI16();
            point.rightLevel = in.ReadUI16();
            info.envelope.push_back(point);
        }
    }
}

size_t SoundInfoSize(const SoundInfo& info, uint16_t loopsFrom)
{
    const uint8_t flags = SoundInfoFlags(info, loopsFrom);
    const size_t points = WrittenEnvelopePoints(info);
    // One flags byte plus what is flagged: an in point and loops make 1 + 4 + 2 = 7 bytes, and two
    // envelope points would add 1 + 16.
    return 1 + ((flags & kSoundHasInPoint) ? 4 : 0) + ((flags & kSoundHasOutPoint) ? 4 : 0) +
           ((flags & kSoundHasLoops) ? 2 : 0) + (points > 0 ? 1 + points * kEnvelopePointSize : 0);
}

// Has to write exactly the bytes SoundInfoSize counts, since WriteStartSound sizes its body with
// that before calling here.
void WriteSoundInfo(CSWFBitStream& out, const SoundInfo& info, uint16_t loopsFrom)
{
    const uint8_t flags = SoundInfoFlags(info, loopsFrom);
    out.WriteUI8(flags);
    if (flags & kSoundHasInPoint)
        out.WriteUI32(info.inPoint);
    if (flags & kSoundHasOutPoint)
        out.WriteUI32(info.outPoint);
    if (flags & kSoundHasLoops)
        out.WriteUI16(info.loopCount);
    const size_t points = WrittenEnvelopePoints(info);
    if (points > 0) {
        out.WriteUI8(uint32_t(points));
        for (size_t i = 0; i < points; ++i) {
            out.WriteUI32(info.envelope[i].position);
            out.WriteUI16(info.envelope[i].leftLevel);
            out.WriteUI16(info.envelope[i].rightLevel);
        }
    }
}

void ReadStartSound(const uint8_t* body, size_t length, SoundInfo& info)
{
    CSWFBitStream in(body, int64_t(length));
    info.sound = in.ReadUI16();
    ReadSoundInfo(in, info);
}

std::vector<uint8_t> WriteStartSound(const SoundInfo& info, uint16_t soundId)
{
    // The first 2 bytes are the sound id. A plain start with no optional fields therefore takes 3
    // bytes in all.
    BodyWriter out(2 + SoundInfoSize(info, kStartSoundLoopsFrom));
    out->WriteUI16(soundId);
    WriteSoundInfo(*out, info, kStartSoundLoopsFrom);
    return out.Take();
}

// ---- the sound tag classes over the records ------------------------------------------------


namespace {

CSoundImpl* LibrarySound(SWFMovieData::CSound* sound)
{
    // Gives null for a null sound and for a sound of another class; callers must handle both.
    return dynamic_cast<CSoundImpl*>(sound);
}

// The samples of a block of bare PCM (the stream's frames that the bytes hold whole).
uint32_t PcmFrames(const rwsound::SoundFormatFields& fields, size_t bytes)
{
    // Bytes of one sample across all channels. Two channels of 16 bits take 4, so a block of 10
    // bytes counts as 2 frames and the odd 2 bytes are not counted.
    const size_t frameBytes = size_t(fields.Channels()) * (fields.is16Bit ? 2 : 1);
    return uint32_t(std::min<size_t>(bytes / frameBytes, UINT32_MAX));
}

}  // namespace

// Copies the header into the tag, then hands the data over in one of three ways: borrowed as
// compressed data, borrowed as bare samples, or prepared and copied. The last branch takes ADPCM
// and also any format whose body has no data.
int TagDefineSound::ParseIntoSound(SWFMovieData::CSound* sound)
{
    const DefineSoundRecord r = ReadDefineSound(GetBody(), size_t(std::max(m_length, 0)));
    m_characterId = r.id;
    m_soundFormat = r.flags;
    m_sampleCount = r.sampleCount;
    CSoundImpl* impl = LibrarySound(sound);
    // Without a library sound there is nowhere to put the data: the symbol is still bound, but the
    // result is 0.
    if (impl == nullptr) {
        BindSymbol(sound);
        return 0;
    }
    const rwsound::SoundFormatFields fields = rwsound::SoundFormatFields::FromFlags(r.flags);
    impl->SetFormatFields(fields);
    impl->sampleCount = r.sampleCount;
    if (r.Format() == kSoundFormatMp3)
        impl->seekSamples = r.seekSamples;
    if (!StreamBlocksHoldSamples(fields.format) && r.dataSize != 0) {
        // Compressed data are kept as they stand: the sound points into the body.
        impl->BorrowData(r.data, r.dataSize);
    } else if (fields.format != uint8_t(rwsound::SoundCodec::Adpcm) && r.dataSize != 0) {
        // Uncompressed samples become the WAV image in the sound's own block when it is
        // analysed: the samples are copied once, never held three times on the way.
        impl->BorrowData(r.data, r.dataSize);
        impl->bareSamples = true;
        // The declared count is not allowed past what the bytes hold: 1000 declared over 1200
        // bytes of 16-bit mono becomes 600.
        impl->sampleCount = std::min(r.sampleCount, PcmFrames(fields, r.dataSize));
    } else {
        // The prepared bytes are gone before the analysis decodes the sound's copy.
        bool ok = true;
        const rwsound::PreparedSoundData prepared =
            rwsound::PrepareEventSoundData(fields, r.sampleCount, r.data, r.dataSize, &ok);
        // Data that could not be prepared leave the sound without data.
        if (!ok || !impl->AssignData(prepared.bytes.data(), prepared.bytes.size()))
            impl->dataLength = 0;
        // Preparing may change format and count, so the values set from the tag above are replaced
        // by those that describe the prepared bytes.
        impl->format = prepared.format;
        impl->sampleCount = prepared.sampleCount;
    }
    BindSymbol(sound);
    return impl->AnalyseDeferringPeaks() ? 1 : 0;
}

// The id comes from the tag, so m_characterId has to be set before this call. The sound must not
// be null.
int TagDefineSound::BuildFromSound(const SWFMovieData::CSound* sound)
{
    DefineSoundRecord r;
    r.id = m_characterId;
    // The masks keep each value inside its own bits of the flags byte, so that a larger value
    // cannot spill into its neighbour.
    rwsound::SoundFormatFields fields{sound->format, uint8_t(sound->rateCode & 3), uint8_t(sound->is16Bit & 1),
                                      uint8_t(sound->stereo & 1)};
    r.sampleCount = sound->sampleCount;
    r.seekSamples = int16_t(sound->seekSamples);
    r.data = sound->data;
    r.dataSize = sound->data != nullptr ? size_t(std::max(sound->dataLength, 0)) : 0;
    // A WAV image is never sound data of a DefineSound: the tag carries its samples, with
    // the format the image states.
    if (r.data != nullptr && (fields.format == 0 || fields.format == 3) && rwsound::LooksLikeWav(r.data, r.dataSize)) {
        // Only a WAV whose format tag is 1 (PCM) is unwrapped; other bytes go out as they stand
        // with the sound's own fields.
        if (const auto wav = rwsound::ParseWav(r.data, r.dataSize); wav && wav->format.formatTag == 1) {
            fields.format = 3;
            fields.stereo = wav->format.channels == 2 ? 1 : 0;
            fields.is16Bit = wav->format.bitsPerSample == 16 ? 1 : 0;
            fields.rateCode = rwsound::RateCodeOfRate(int(wav->format.sampleRate));
            r.data += wav->dataOffset;
            r.dataSize = size_t(wav->dataSize);
            // Counts whole frames: 4000 data bytes with a block align of 4 are 1000 samples. The
            // lower bound of 1 prevents a division by zero.
            r.sampleCount = uint32_t(r.dataSize / std::max<uint16_t>(wav->format.blockAlign, 1));
        }
    }
    r.flags = fields.ToFlags();
    // The body is composed before Alloc is called because the sound's data may point into this
    // tag's present body, where ParseIntoSound borrowed it.
    const std::vector<uint8_t> body = WriteDefineSound(r);
    Alloc(kTagDefineSound, int(body.size()));
    if (GetBody() != nullptr)
        std::memcpy(GetBody(), body.data(), body.size());
    return 1;
}

int CStreamSoundTagBase::ParseIntoSound(SWFMovieData::CSound* sound)
{
    const StreamHeadRecord r = ReadStreamHead(GetBody(), size_t(std::max(m_length, 0)));
    m_soundFormat = r.streamFlags;
    // AppendToSound adds each block's samples to this count, so it starts from 0 when the head is
    // parsed.
    m_sampleCount = 0;
    if (CSoundImpl* impl = LibrarySound(sound)) {
        const rwsound::SoundFormatFields fields = rwsound::SoundFormatFields::FromFlags(r.streamFlags);
        impl->SetFormatFields(fields);
        impl->sampleCount = 0;
        if (r.Format() == kSoundFormatMp3)
            impl->seekSamples = r.latencySeek;
        // Uncompressed and ADPCM blocks bring bare samples.
        impl->bareSamples = StreamBlocksHoldSamples(fields.format);
    }
    return BindSymbol(sound);
}

// Reads the block by the format stored in the sound, so the stream head must be parsed into that
// sound first. If appending fails, it returns before the head's sample count changes.
int TagSoundStreamBlock::AppendToSound(SWFMovieData::CSound* sound)
{
    if (sound == nullptr)
        return 0;
    const uint8_t* body = GetBody();
    const size_t length = body != nullptr ? size_t(std::max(m_length, 0)) : 0;
    const rwsound::SoundFormatFields fields{sound->format, sound->rateCode, sound->is16Bit, sound->stereo};
    uint32_t samples = 0;
    if (fields.format == kSoundFormatMp3) {
        const Mp3StreamBlockRecord r = ReadMp3StreamBlock(body, length);
        samples = r.sampleCount;
        if (!sound->AppendData(r.data, int(std::min<size_t>(r.dataSize, INT32_MAX)), int(samples)))
            return 0;
    } else if (fields.format == uint8_t(rwsound::SoundCodec::Adpcm)) {
        // Each block is a whole ADPCM stream of its own: decoded as it comes, at most the
        // head's samples per block.
        auto* head = dynamic_cast<CStreamSoundTagBase*>(sound->definingTag);
        // The head's body is read again for its samples per block; without a head the default
        // record gives 0.
        const StreamHeadRecord h =
            head != nullptr ? ReadStreamHead(head->GetBody(), size_t(std::max(head->m_length, 0))) : StreamHeadRecord{};
        std::vector<int16_t> decoded;
        // A value of 0 means the head sets no limit, so the decoder may take as many samples as
        // the block holds, up to UINT32_MAX.
        const uint64_t limit = h.samplesPerBlock != 0 ? h.samplesPerBlock : UINT32_MAX;
        samples = uint32_t(rwsound::DecodeAdpcmSound(body, length, fields.Channels(), limit, decoded));
        if (!sound->AppendData(decoded.data(), int(decoded.size() * sizeof(int16_t)), int(samples)))
            return 0;
    } else {
        // Formats above LittlePcm have no fixed frame size to count by, so their bytes are
        // appended with a sample count of 0.
        if (fields.format <= uint8_t(rwsound::SoundCodec::LittlePcm))
            samples = PcmFrames(fields, length);
        if (!sound->AppendData(body, int(std::min<size_t>(length, INT32_MAX)), int(samples)))
            return 0;
    }
    if (auto* head = dynamic_cast<CSoundTagBase*>(sound->definingTag))
        head->m_sampleCount += samples;
    return 1;
}

int TagStartSound::ParseSoundInfo(SoundInfo* out, void*)
{
    if (out == nullptr)
        return 0;
    ReadStartSound(GetBody(), size_t(std::max(m_length, 0)), *out);
    return 1;
}

int TagStartSound::BuildFromSoundInfo(const SoundInfo* info, int soundId)
{
    // A null info writes a default record. The id written is the parameter cut to 16 bits; the
    // sound field of info is not used.
    const std::vector<uint8_t> body = WriteStartSound(info != nullptr ? *info : SoundInfo{}, uint16_t(soundId));
    Alloc(kTagStartSound, int(body.size()));
    if (GetBody() != nullptr)
        std::memcpy(GetBody(), body.data(), body.size());
    return 1;
}

int TagSoundStreamHead::BuildFromStream(const CStreamSoundWriter* writer)
{
    StreamHeadRecord r;
    // A rate other than these three is written as code 0.
    const uint8_t rateBits = writer->StreamRate() == 11025 || writer->StreamRate() == 22050 ||
                                     writer->StreamRate() == 44100
                                 ? rwsound::RateCodeOfRate(writer->StreamRate())
                                 : 0;
    r.playbackFlags = uint8_t(rateBits << 2 | 2 | (writer->Channels() == 2 ? 1 : 0));
    // The shift binds before the or, so the format lands in the high four bits: playback flags of
    // 0x0F, which are rate code 3, 16-bit and stereo, give stream flags of 0x2F.
    r.streamFlags = uint8_t(r.playbackFlags | kSoundFormatMp3 << 4);
    // Rounded to the nearest whole sample: 44100 Hz at 24 frames a second is 1837.5 and becomes
    // 1838. Without a positive frame rate the field stays 0.
    if (writer->FrameRate() > 0)
        r.samplesPerBlock = uint16_t(int(double(writer->StreamRate()) / writer->FrameRate() + 0.5));
    const std::vector<uint8_t> body = WriteStreamHead(r);
    Alloc(kTagSoundStreamHead, int(body.size()));
    if (GetBody() != nullptr)
        std::memcpy(GetBody(), body.data(), body.size());
    m_soundFormat = r.streamFlags;
    return 1;
}

int TagSoundStreamBlock::BuildFromStream(CStreamSoundWriter* writer)
{
    // Mixing comes first because its length sizes the tag, and the sample test is made before
    // TakeBlock hands the block over. A result of 0 still leaves the tag allocated and its block
    // taken.
    const int length = writer->MixBlock();
    const bool hasSamples = writer->BlockSamples() > 0;
    Alloc(kTagSoundStreamBlock, length);
    writer->TakeBlock(GetBody());
    return hasSamples ? 1 : 0;
}
