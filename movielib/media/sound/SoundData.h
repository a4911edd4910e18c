// A SWF sound's bytes as the sound symbol keeps them, and writing them to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/sound/SoundFormat.h"

namespace rwsound {

struct PreparedSoundData {
    std::vector<uint8_t> bytes;
    uint8_t format = 0;          // the format code afterwards (3 for decoded ADPCM)
    uint32_t sampleCount = 0;    // never more than the data holds for PCM and ADPCM
};

// The data block of an event sound from the sound data of its DefineSound: uncompressed
// samples become a WAV image of the bytes present, ADPCM becomes a WAV image of the
// decoded 16-bit samples (at most the declared count, never more than the data holds),
// any other format is kept as it is. `ok` is false when a WAV image could not be made.
PreparedSoundData PrepareEventSoundData(const SoundFormatFields& fields, uint32_t declaredSamples,
                                        const uint8_t* data, size_t size, bool* ok = nullptr);

enum ExportResult : int {
    kExportOk = 1,
    kExportNoData = -1,
    kExportBadFormat = -2,
    kExportCannotCreate = -3,
};

// Writes a sound's data block to `path`: ADPCM data decoded into a WAV file (at most
// `sampleCount` frames), uncompressed samples that are not yet a WAV image wrapped in one,
// anything else (a WAV image, MP3 frames) unchanged.
int ExportSoundData(const SoundFormatFields& fields, uint32_t sampleCount, const uint8_t* data, size_t size,
                    const std::string& path);

}  // namespace rwsound
