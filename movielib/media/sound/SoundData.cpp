/*
 * Turns SWF sound data into WAV, as an image in memory or as a file. In both entry points the
 * format code picks the path: PCM is wrapped in a header and ADPCM is decoded to 16 bits, all at
 * once for the image and packet by packet for the file. An exported file counts as written only
 * once its commit has succeeded.
 */
#include "ReplacingFile.h"
#include "media/sound/SoundData.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "media/sound/Adpcm.h"
#include "media/sound/Wav.h"

namespace rwsound {
namespace {

bool IsPcm(uint8_t format)
{
    return format == uint8_t(SoundCodec::NativePcm) || format == uint8_t(SoundCodec::LittlePcm);
}

WavFormat PcmFormatOf(const SoundFormatFields& fields, int bits)
{
    return WavFormat::Pcm(fields.Channels(), RateOfCode(fields.rateCode), bits);
}

int WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    CReplacingFile file;
    if (!file.Open(path.c_str()))
        return kExportCannotCreate;
    return file.Write(data, size) && file.Commit() ? kExportOk : kExportCannotCreate;
}

int WriteAdpcmAsWav(const SoundFormatFields& fields, uint32_t sampleCount, const uint8_t* data, size_t size,
                    const std::string& path)
{
    WavFileWriter writer;
    if (!writer.Open(PcmFormatOf(fields, 16), path))
        return kExportCannotCreate;
    MsbBitReader bits(data, size);
    AdpcmDecoder decoder;
    // The data opens with a 2-bit field holding the code width less 2, so a stored 3 means 5 bits
    // per code. Reading it also moves `bits` on to the first packet.
    decoder.Init(static_cast<int>(bits.Read(2)) + 2, fields.Channels());
    int16_t packet[AdpcmDecoder::kPacketSamples * 2];
    uint64_t left = std::min<uint64_t>(sampleCount, decoder.FramesAvailable(bits));
    bool ok = true;
    while (left > 0 && ok) {
        const int want = static_cast<int>(std::min<uint64_t>(left, AdpcmDecoder::kPacketSamples));
        const int got = decoder.Decode(bits, packet, want);
        ok = writer.Write(packet, size_t(got) * fields.Channels() * sizeof(int16_t));
        // A short packet means the data has run out; dropping `left` to 0 ends the loop even when
        // nothing was decoded.
        left = got < want ? 0 : left - uint64_t(got);
    }
    // Close stands first so that it runs after a failed write too, when it abandons the target.
    ok = writer.Close() && ok;
    return ok ? kExportOk : kExportCannotCreate;
}

}  // namespace

PreparedSoundData PrepareEventSoundData(const SoundFormatFields& fields, uint32_t declaredSamples,
                                        const uint8_t* data, size_t size, bool* ok)
{
    PreparedSoundData out;
    out.format = fields.format;
    out.sampleCount = declaredSamples;
    if (ok != nullptr)
        *ok = true;
    if (data == nullptr)
        size = 0;
    if (IsPcm(fields.format)) {
        const WavFormat format = PcmFormatOf(fields, fields.is16Bit ? 16 : 8);
        out.bytes = BuildWavImage(format, data, size);
        // Counts whole frames only: 1003 bytes of 16-bit stereo hold 250, so a declared 300
        // becomes 250.
        out.sampleCount = static_cast<uint32_t>(std::min<uint64_t>(declaredSamples, size / format.blockAlign));
    } else if (fields.format == uint8_t(SoundCodec::Adpcm)) {
        std::vector<int16_t> samples;
        const uint64_t frames = DecodeAdpcmSound(data, size, fields.Channels(), declaredSamples, samples);
        out.bytes = BuildWavImage(PcmFormatOf(fields, 16), reinterpret_cast<const uint8_t*>(samples.data()),
                                  samples.size() * sizeof(int16_t));
        out.sampleCount = static_cast<uint32_t>(frames);
        // The code must follow the bytes, or a later export would run the WAV image through the
        // ADPCM decoder.
        out.format = uint8_t(SoundCodec::LittlePcm);
    } else {
        if (size != 0)
            out.bytes.assign(data, data + size);
        return out;
    }
    // Even zero samples give an image with a header, so empty bytes mean the samples exceeded the
    // WAV size limit.
    if (out.bytes.empty()) {
        out.sampleCount = 0;
        if (ok != nullptr)
            *ok = false;
    }
    return out;
}

int ExportSoundData(const SoundFormatFields& fields, uint32_t sampleCount, const uint8_t* data, size_t size,
                    const std::string& path)
{
    if (data == nullptr || size == 0)
        return kExportNoData;
    if (fields.format > uint8_t(SoundCodec::LittlePcm))
        return kExportBadFormat;
    if (fields.format == uint8_t(SoundCodec::Adpcm))
        return WriteAdpcmAsWav(fields, sampleCount, data, size, path);
    // PCM data prepared for a symbol is already a WAV image; a second header would be played as
    // samples.
    if (IsPcm(fields.format) && !LooksLikeWav(data, size)) {
        const std::vector<uint8_t> image = BuildWavImage(PcmFormatOf(fields, fields.is16Bit ? 16 : 8), data, size);
        if (image.empty())
            return kExportCannotCreate;
        return WriteBytes(path, image.data(), image.size());
    }
    return WriteBytes(path, data, size);
}

}  // namespace rwsound
