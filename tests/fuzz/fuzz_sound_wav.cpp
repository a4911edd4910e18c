// WAV parsing and the memory source's sniffing over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "media/sound/Sources.h"
#include "media/sound/Wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const auto info = rwsound::ParseWav(data, size)) {
        if (info->hasData && info->dataOffset + info->dataSize > size)
            __builtin_trap();   // the samples must lie inside the block
        volatile uint8_t sink = 0;
        for (uint64_t i = 0; i < info->dataSize; i += 4096)
            sink = sink + data[info->dataOffset + i];
    }
    rwsound::MemorySource source;
    source.SetData(data, size);
    return 0;
}
