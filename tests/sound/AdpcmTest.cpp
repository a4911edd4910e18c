// SWF ADPCM and uncompressed sound data: our decoder beside libavcodec's SWF ADPCM
// decoder, and the data blocks and files made from DefineSound data.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "SoundCorpus.h"
#include "media/sound/Adpcm.h"
#include "media/sound/SoundData.h"
#include "media/sound/Wav.h"
#include "WholeFile.h"

using namespace rwsound;

namespace {

// libavcodec's SWF ADPCM decoder over one data block (it decodes whatever the bytes hold).
std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t>& data, int channels)
{
    std::vector<int16_t> out;
    // A libavcodec built without this decoder gives an empty result, which makes the random data
    // test fail on the sample counts.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_SWF);
    if (codec == nullptr || data.empty())
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // The channel layout and rate have to be set before avcodec_open2, since the data does not
    // state them.
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->sample_rate = 44100;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // av_new_packet allocates the padding that libavcodec's bit readers may read beyond the
        // data. The vector has none, so its bytes are copied instead of being pointed to.
        av_new_packet(pkt, int(data.size()));
        std::copy(data.begin(), data.end(), pkt->data);
        if (avcodec_send_packet(ctx, pkt) == 0) {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                // This decoder gives interleaved 16-bit samples, all in the first plane.
                // nb_samples counts per channel, so the number of values is that times the
                // channels.
                const int16_t* s = reinterpret_cast<const int16_t*>(frame->data[0]);
                out.insert(out.end(), s, s + size_t(frame->nb_samples) * channels);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&ctx);
    return out;
}

// libavcodec's SWF ADPCM encoder (4-bit codes, one 4096-sample packet per frame, each with
// its own code-size field), so that the corpus's own sounds can be turned into ADPCM.
std::vector<std::vector<uint8_t>> ReferenceEncode(const std::vector<int16_t>& pcm, int channels)
{
    std::vector<std::vector<uint8_t>> packets;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_SWF);
    if (codec == nullptr)
        return packets;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->sample_rate = 22050;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVFrame* frame = av_frame_alloc();
        AVPacket* pkt = av_packet_alloc();
        // The encoder sets frame_size when it is opened, so it can be read only from here on.
        const size_t per = size_t(ctx->frame_size);
        // Only whole frames are encoded and a shorter tail is left out: 10000 mono samples give
        // two packets of 4096, and the last 1808 are not used.
        for (size_t at = 0; at + per * channels <= pcm.size(); at += per * channels) {
            frame->nb_samples = int(per);
            frame->format = AV_SAMPLE_FMT_S16;
            // av_frame_get_buffer works out the size from the sample count, format and layout, so
            // all three come first. They are set in each pass because av_frame_unref at its end
            // resets them.
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            av_frame_get_buffer(frame, 0);
            std::copy(pcm.begin() + long(at), pcm.begin() + long(at + per * channels), reinterpret_cast<int16_t*>(frame->data[0]));
            if (avcodec_send_frame(ctx, frame) == 0) {
                while (avcodec_receive_packet(ctx, pkt) == 0) {
                    // The bytes are copied out here, before the packet's reference to them is
                    // dropped.
                    packets.emplace_back(pkt->data, pkt->data + pkt->size);
                    av_packet_unref(pkt);
                }
            }
            av_frame_unref(frame);
        }
        av_packet_free(&pkt);
        av_frame_free(&frame);
    }
    avcodec_free_context(&ctx);
    return packets;
}

// The default count is far more than the test data can hold, so decoding runs until the data ends.
std::vector<int16_t> Decode(const std::vector<uint8_t>& data, int channels, uint64_t declared = UINT32_MAX)
{
    std::vector<int16_t> out;
    DecodeAdpcmSound(data.data(), data.size(), channels, declared, out);
    return out;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    return rwtest::ReadWholeFile<std::vector<uint8_t>>(path);
}

std::string TempPath(const std::string& name)
{
    // The process id keeps test programs running at the same time from writing to each other's
    // files.
    return (std::filesystem::temp_directory_path() / ("rwsound-" + std::to_string(::getpid()) + "-" + name)).string();
}

// Reads a little-endian 32-bit header field. There is no bounds check: the caller must know that
// at + 3 is inside the vector. The casts keep a high top byte from being shifted into the sign bit
// of an int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

// Every code size and channel count over data of many lengths: any bytes are valid ADPCM,
// so the two decoders must agree sample for sample, also on the partial last packet.
TEST(AdpcmDecoding, MatchesLibavcodecForEveryCodeSizeAndChannelCount)
{
    // The fixed seed makes the bytes the same in each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int codeBits = 2; codeBits <= 5; ++codeBits) {
        for (int channels = 1; channels <= 2; ++channels) {
            // 3 bytes are exactly a mono packet header (2 + 22 bits), and 6 bytes just cover the
            // stereo one (2 + 44 bits). 20000 bytes span several packets even with 5-bit stereo
            // codes, where a packet takes 44 + 4095 * 10 bits, about 5 KB.
            for (size_t size : {size_t(3), size_t(6), size_t(40), size_t(2100), size_t(9000), size_t(20000)}) {
                std::vector<uint8_t> data(size);
                for (auto& b : data)
                    b = uint8_t(rng());
                // The top two bits of the first byte hold the code size less 2, so 4-bit codes
                // give 2 << 6 = 0x80. The other six bits stay random.
                data[0] = uint8_t((data[0] & 0x3F) | (codeBits - 2) << 6);
                const std::vector<int16_t> ours = Decode(data, channels);
                const std::vector<int16_t> theirs = ReferenceDecode(data, channels);
                SCOPED_TRACE(testing::Message() << codeBits << " bits, " << channels << " channels, " << size << " bytes");
                // Different lengths stop the test here, before the two whole vectors are compared
                // and printed.
                ASSERT_EQ(ours.size(), theirs.size());
                EXPECT_EQ(ours, theirs);
            }
        }
    }
}

// The corpus's sounds as ADPCM: its ADPCM sounds decoded directly, and its uncompressed
// 16-bit sounds encoded by libavcodec and decoded by both decoders.
TEST(AdpcmDecoding, MatchesLibavcodecOnCorpusSounds)
{
    int checked = 0;
    for (const soundtest::CorpusSound& s : soundtest::CollectCorpusSounds()) {
        const SoundFormatFields f = SoundFormatFields::FromFlags(s.flags);
        SCOPED_TRACE(s.where);
        if (f.format == uint8_t(SoundCodec::Adpcm)) {
            // A stream is decoded block by block, since each block starts with a code size field
            // of its own. An event sound is wrapped as a single block so that one loop serves
            // both.
            for (const auto& block : s.stream ? s.blocks : std::vector<std::vector<uint8_t>>{s.data}) {
                EXPECT_EQ(Decode(block, f.Channels()), ReferenceDecode(block, f.Channels()));
                ++checked;
            }
        } else if (f.format == uint8_t(SoundCodec::LittlePcm) && f.is16Bit && !s.stream) {
            // The division drops an odd last byte. The copy takes the data as the host's own
            // int16_t, which is right for little-endian samples on a little-endian host.
            std::vector<int16_t> pcm(s.data.size() / 2);
            std::memcpy(pcm.data(), s.data.data(), pcm.size() * 2);
            for (const auto& packet : ReferenceEncode(pcm, f.Channels())) {
                EXPECT_EQ(Decode(packet, f.Channels()), ReferenceDecode(packet, f.Channels()));
                ++checked;
            }
        }
    }
    // Without this the test would pass having compared nothing.
    if (checked == 0)
        GTEST_SKIP() << "no ADPCM or 16-bit uncompressed sounds in the corpus";
}

TEST(AdpcmDecoding, StopsAtTheDeclaredCountAndAtTheEndOfTheData)
{
    std::vector<uint8_t> data(2000, 0x5A);
    data[0] = 0x80;   // 4-bit codes
    struct Case {
        uint64_t declared;
        size_t bytes;
        uint64_t frames;
    };
    // One mono packet: 2 + 22 header bits, then 4 bits per sample.
    const Case cases[] = {
        {1, 2000, 1},
        {4097, 2000, 3995},           // (2000 * 8 - 24) / 4 + 1: the data ends first
        {10, 2000, 10},
        {4000000000u, 20, 35},        // a 20-byte body declaring 4 billion samples
        {100, 3, 1},                  // just the packet header: its initial sample
        {100, 2, 0},                  // no complete packet header
        {100, 0, 0},
    };
    for (const Case& c : cases) {
        // The copy has exactly the stated length, so the decoder is told of no bytes beyond it.
        std::vector<uint8_t> body(data.begin(), data.begin() + long(c.bytes));
        EXPECT_EQ(Decode(body, 1, c.declared).size(), c.frames) << c.declared << " declared, " << c.bytes << " bytes";
    }
}

TEST(EventSoundData, HostileSampleCountsMakeImagesOfTheDataPresentOnly)
{
    struct Case {
        // Laid out as in DefineSound: format in the top four bits, then two bits of rate, one for
        // 16-bit samples and one for stereo. 0x17 is thus format 1 (ADPCM), rate code 1, 16-bit,
        // stereo.
        uint8_t flags;
        size_t bytes;
        uint64_t imageBytes;
        uint32_t samples;
    };
    const Case cases[] = {
        {0x16, 13, kWavHeaderSize + 21 * 2 * 1, 21},    // ADPCM mono, 4-bit: (104 - 2 - 22) / 4 + 1
        {0x17, 13, kWavHeaderSize + 8 * 2 * 2, 8},      // ADPCM stereo: (104 - 2 - 44) / 8 + 1
        {0x3E, 13, kWavHeaderSize + 13 + 1, 6},         // 16-bit mono PCM: odd bytes padded, 6 whole samples
        {0x30, 13, kWavHeaderSize + 13 + 1, 13},        // 8-bit mono PCM
        {0x02 | 0x00, 0, kWavHeaderSize, 0},            // no data at all
    };
    std::vector<uint8_t> data(20, 0x33);
    // The top bits choose 4-bit codes in the ADPCM cases; for the PCM cases this is just another
    // sample byte.
    data[0] = 0x80;
    for (const Case& c : cases) {
        bool ok = false;
        // Every case declares 4 billion samples, so the sizes and counts expected below can come
        // only from the bytes present.
        const PreparedSoundData d =
            PrepareEventSoundData(SoundFormatFields::FromFlags(c.flags), 4000000000u, data.data(), c.bytes, &ok);
        SCOPED_TRACE(int(c.flags));
        // Data that falls short of the declared count, or is missing altogether, still counts as
        // success and gives a valid image.
        EXPECT_TRUE(ok);
        EXPECT_EQ(d.bytes.size(), c.imageBytes);
        EXPECT_EQ(d.sampleCount, c.samples);
        const auto info = ParseWav(d.bytes.data(), d.bytes.size());
        ASSERT_TRUE(info.has_value());
        // The RIFF size at offset 4 leaves out the 8 bytes of the tag and the size field itself.
        EXPECT_EQ(Le32(d.bytes, 4), d.bytes.size() - 8);
    }
}

TEST(EventSoundData, AdpcmOfOneSampleIsAFortyEightByteImage)
{
    // In bits this is 10, then 0000010010001101, then 000101: the code size field, the initial
    // sample 0x048D and the step index 5. The header uses up all 24 bits, so the one sample comes
    // from it alone.
    const std::vector<uint8_t> body = {0x81, 0x23, 0x45};   // 4-bit codes, sample 0x048D
    const PreparedSoundData d = PrepareEventSoundData(SoundFormatFields::FromFlags(0x12), 1, body.data(), body.size());
    ASSERT_EQ(d.bytes.size(), 48u);
    EXPECT_EQ(d.format, uint8_t(SoundCodec::LittlePcm));
    EXPECT_EQ(d.sampleCount, 1u);
    // The header takes 46 of the 48 bytes, so the sample is in the last two, low byte first.
    EXPECT_EQ(int16_t(d.bytes[46] | d.bytes[47] << 8), int16_t(0x048D));
    EXPECT_EQ(Le32(d.bytes, 24), 5512u);   // rate code 0
}

TEST(EventSoundData, OtherFormatsKeepTheirBytes)
{
    const std::vector<uint8_t> body = {1, 2, 3, 4, 5};
    const PreparedSoundData mp3 = PrepareEventSoundData(SoundFormatFields::FromFlags(0x2E), 1152, body.data(), body.size());
    EXPECT_EQ(mp3.bytes, body);
    EXPECT_EQ(mp3.sampleCount, 1152u);
    EXPECT_EQ(mp3.format, 2);
    // Null data with length 0 is accepted and gives an empty result, even though 7 samples are
    // declared.
    const PreparedSoundData empty = PrepareEventSoundData(SoundFormatFields::FromFlags(0x2E), 7, nullptr, 0);
    EXPECT_TRUE(empty.bytes.empty());
}

TEST(SoundExport, ResultCodesAndFiles)
{
    const std::string path = TempPath("export.wav");
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    // A file left by an earlier run would make the two checks that nothing was created fail.
    std::remove(path.c_str());
    EXPECT_EQ(ExportSoundData(SoundFormatFields::FromFlags(0x3E), 2, nullptr, 0, path), kExportNoData);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Format 4 is refused before the file is created, just as missing data is above.
    EXPECT_EQ(ExportSoundData(SoundFormatFields::FromFlags(0x4E), 2, bytes.data(), bytes.size(), path), kExportBadFormat);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ExportSoundData(SoundFormatFields::FromFlags(0x3E), 2, bytes.data(), bytes.size(), "/nonexistent-dir/x.wav"),
              kExportCannotCreate);

    // A stored WAV image is written byte for byte.
    const PreparedSoundData d = PrepareEventSoundData(SoundFormatFields::FromFlags(0x3E), 2, bytes.data(), bytes.size());
    // The exporter has to recognise that its input is already a WAV image; a second header would
    // make the file longer than the input.
    ASSERT_EQ(ExportSoundData(SoundFormatFields::FromFlags(0x3E), 2, d.bytes.data(), d.bytes.size(), path), kExportOk);
    EXPECT_EQ(ReadAll(path), d.bytes);
    // Bare stream samples are wrapped in a WAV header.
    ASSERT_EQ(ExportSoundData(SoundFormatFields::FromFlags(0x3E), 2, bytes.data(), bytes.size(), path), kExportOk);
    const std::vector<uint8_t> wrapped = ReadAll(path);
    const auto info = ParseWav(wrapped.data(), wrapped.size());
    ASSERT_TRUE(info.has_value());
    // Only the four sample bytes count as data, which shows the header was added in front of them.
    EXPECT_EQ(info->dataSize, 4u);
    std::remove(path.c_str());
}

// 4097 frames need two packets; the header states the bytes written.
TEST(SoundExport, AdpcmStreamIsWrittenInPacketsAndTheHeaderStatesTheBytes)
{
    for (int channels = 1; channels <= 2; ++channels) {
        std::vector<uint8_t> data(12000, 0x6B);
        // Top bits 01 mean 1 + 2 = 3-bit codes. 4097 stereo frames then need a little over 3 KB,
        // so the 12000 bytes are enough and the declared count is what ends the decoding.
        data[0] = 0x40;   // 3-bit codes
        const std::string path = TempPath("adpcm.wav");
        // The lowest flag bit is the stereo bit, so two channels turn 0x1E into 0x1F.
        const uint8_t flags = uint8_t(0x1E | (channels - 1));
        ASSERT_EQ(ExportSoundData(SoundFormatFields::FromFlags(flags), 4097, data.data(), data.size(), path), kExportOk);
        const std::vector<uint8_t> file = ReadAll(path);
        ASSERT_EQ(file.size(), kWavHeaderSize + size_t(channels) * 4097 * 2);
        // The data size is the last field of the 46-byte header, at offset 42; the samples follow
        // directly.
        EXPECT_EQ(Le32(file, 42), uint32_t(channels) * 4097 * 2);
        EXPECT_EQ(Le32(file, 4), file.size() - 8);
        std::vector<int16_t> expected;
        // Decoding everything in one call gives the samples to compare with, so a slip where the
        // exporter passes from the first packet to the second would show.
        DecodeAdpcmSound(data.data(), data.size(), channels, 4097, expected);
        EXPECT_EQ(0, std::memcmp(file.data() + kWavHeaderSize, expected.data(), expected.size() * 2));

        // A 20-byte block declaring 4 billion samples writes only what the data holds.
        ASSERT_EQ(ExportSoundData(SoundFormatFields::FromFlags(flags), 4000000000u, data.data(), 20, path), kExportOk);
        const std::vector<uint8_t> small = ReadAll(path);
        // 20 bytes hold (160 - 24) / 3 + 1 = 46 mono frames, or (160 - 46) / 6 + 1 = 20 stereo
        // ones, so the file has 138 or 126 bytes. The bound also shows that the longer file
        // written before to the same path was cut off.
        EXPECT_LT(small.size(), 200u);
        EXPECT_EQ(Le32(small, 42), small.size() - kWavHeaderSize);
        std::remove(path.c_str());
    }
}
