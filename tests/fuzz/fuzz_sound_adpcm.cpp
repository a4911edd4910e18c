// SWF ADPCM and uncompressed sound data over arbitrary bytes: the first byte is the sound's
// flags byte, the next four its declared sample count, the rest its data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/sound/Adpcm.h"
#include "media/sound/SoundData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const rwsound::SoundFormatFields fields = rwsound::SoundFormatFields::FromFlags(data[0]);
    const uint32_t declared = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
    std::vector<int16_t> samples;
    rwsound::DecodeAdpcmSound(data + 5, size - 5, fields.Channels(), declared, samples);
    const rwsound::PreparedSoundData prepared = rwsound::PrepareEventSoundData(fields, declared, data + 5, size - 5);
    if (prepared.bytes.size() > 46 + (size - 5) * 8 + 64)
        __builtin_trap();   // never more than the data can hold
    return 0;
}
