// The sound tags over arbitrary bodies: DefineSound into a sound symbol and back, a stream
// head with its blocks assembled and analysed, StartSound read and written, and a mixing
// source decoding whatever the data hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "SWFTags.h"
#include "media/SoundImpl.h"
#include "media/StreamSoundWriter.h"
#include "swf/codecs/SoundTagCodec.h"
#include "swf/io/BitStream.h"

namespace {

// A raw tag (short or long header) around the body, in a block the caller keeps.
TagBase RawTag(int code, const uint8_t* body, size_t size, std::vector<uint8_t>& block)
{
    // The header is always the long form, even for a short body: a length field of 0x3F, then the
    // real length in four bytes, low byte first. Code 14 gives BF 03, and 300 body bytes give 2C
    // 01 00 00.
    block.assign(6, 0);
    block[0] = uint8_t((code << 6 | 0x3F) & 0xFF);
    block[1] = uint8_t(code >> 2);
    for (int i = 0; i < 4; ++i)
        block[2 + i] = uint8_t(size >> (8 * i));
    block.insert(block.end(), body, body + size);
    TagBase raw;
    raw.SetRaw(code, int(size), block.data(), 6);
    return raw;
}

// Frees the raw block that building gave the tag. Not for a tag made by RawTag, whose bytes belong
// to a vector.
template <class Tag>
struct Built : Tag {
    ~Built() override { FreeTagBuffer(this->m_raw); }
};

void EventSound(const uint8_t* data, size_t size)
{
    // Declared before the sound and so destroyed after it, which keeps the tag's bytes in place
    // for the sound's whole life.
    std::vector<uint8_t> block;
    auto* tag = new TagDefineSound(RawTag(kTagDefineSound, data, size, block));
    CSoundImpl sound;
    tag->BindSymbol(&sound);
    tag->ParseIntoSound(&sound);
    Built<TagDefineSound> rebuilt;
    rebuilt.SetCharacterId(1);
    rebuilt.BuildFromSound(&sound);
    sound.ExportToFile("/dev/null");
}

void StreamSound(const uint8_t* data, size_t size)
{
    const size_t headSize = std::min<size_t>(size, 6);
    std::vector<uint8_t> headBlock;
    auto* head = new TagSoundStreamHead(RawTag(kTagSoundStreamHead, data, headSize, headBlock));
    CSoundImpl sound;
    head->ParseIntoSound(&sound);
    // The rest: blocks, each after a length byte.
    size_t at = headSize;
    std::vector<uint8_t> blockBytes;
    while (at < size) {
        // The length byte is cut to what remains after it, so the walk ends exactly at size: with
        // size 10, at 6 and a length byte of 200, the block gets 3 bytes and at becomes 10.
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        TagSoundStreamBlock block(RawTag(kTagSoundStreamBlock, data + at + 1, length, blockBytes));
        block.AppendToSound(&sound);
        at += 1 + length;
    }
    sound.Analyse();
    sound.ExportToFile("/dev/null");
}

void StartSound(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block;
    TagStartSound tag(RawTag(kTagStartSound, data, size, block));
    SoundInfo info;
    tag.ParseSoundInfo(&info);
    const std::vector<uint8_t> body = WriteStartSound(info, info.sound);
    SoundInfo again;
    ReadStartSound(body.data(), body.size(), again);
    // The envelope count is a single byte in the tag, so at most 255 points can come back: 300
    // written points must be read as 255.
    if (again.sound != info.sound || again.envelope.size() != std::min<size_t>(info.envelope.size(), 255) ||
        again.noMultiple != info.noMultiple)
        __builtin_trap();
}

void MixSource(const uint8_t* data, size_t size)
{
    CSoundImpl sound;
    sound.format = 2;
    sound.AppendData(data, int(size), 0);
    SoundInfo info;
    info.loopCount = 2;
    info.envelope.push_back({0, 32768, 16384});
    info.envelope.push_back({4000, 0, 32768});
    CMP3Source source;
    if (!source.OpenForMix(&sound, &info, 10))
        return;
    std::vector<int16_t> mix(2 * kMixStepSamples, 0);
    // Zero ends the mixing, while a negative result only skips this step's mix. The limit of 64
    // steps stops a source that never returns zero.
    for (int step = 0; step < 64; ++step) {
        const int got = source.DecodeNext();
        if (got == 0)
            break;
        if (got > 0)
            source.MixInto(mix.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Only the low two bits choose the path, so a first byte of 5 runs StreamSound; the byte
    // itself is not part of the body.
    switch (data[0] & 3) {
    case 0: EventSound(data + 1, size - 1); break;
    case 1: StreamSound(data + 1, size - 1); break;
    case 2: StartSound(data + 1, size - 1); break;
    default: MixSource(data + 1, size - 1); break;
    }
    return 0;
}
