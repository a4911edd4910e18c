// The bodies of the sound tags: DefineSound, SoundStreamHead and SoundStreamHead2, the MP3
// SoundStreamBlock and StartSound. Each reader takes every field against the body (a
// field that does not fit whole stays 0; the data are what follows the fixed fields), and
// each writer produces the body from the same record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SWFMovieData.h"

class CSWFBitStream;

// The flags byte of a StartSound body (and of a button's sound slot).
enum StartSoundFlag : uint8_t {
    kSoundSyncStop = 0x20,
    kSoundSyncNoMultiple = 0x10,
    kSoundHasEnvelope = 0x08,
    kSoundHasLoops = 0x04,
    kSoundHasOutPoint = 0x02,
    kSoundHasInPoint = 0x01,
};

// The sync value the parser stores in a sound record that starts a streaming-sound segment.
constexpr uint8_t kStreamStartSync = 2;

inline bool IsStreamStart(const SoundInfo& info)
{
    return (info.sync & kStreamStartSync) != 0;
}

// SWF sound format code of MP3: the only format whose DefineSound carries a seek field and
// whose stream blocks carry a 4-byte header.
constexpr uint8_t kSoundFormatMp3 = 2;

struct DefineSoundRecord {
    uint16_t id = 0;
    uint8_t flags = 0;            // format << 4 | rate code << 2 | 16-bit << 1 | stereo
    uint32_t sampleCount = 0;
    int16_t seekSamples = 0;      // MP3 only
    const uint8_t* data = nullptr;
    size_t dataSize = 0;

    uint8_t Format() const { return flags >> 4; }
};
DefineSoundRecord ReadDefineSound(const uint8_t* body, size_t length);
std::vector<uint8_t> WriteDefineSound(const DefineSoundRecord& record);

struct StreamHeadRecord {
    uint8_t playbackFlags = 0;
    uint8_t streamFlags = 0;      // packed as the DefineSound flags
    uint16_t samplesPerBlock = 0;
    int16_t latencySeek = 0;      // MP3 streams only

    uint8_t Format() const { return streamFlags >> 4; }
};
StreamHeadRecord ReadStreamHead(const uint8_t* body, size_t length);
std::vector<uint8_t> WriteStreamHead(const StreamHeadRecord& record);

// A SoundStreamBlock of an MP3 stream.
struct Mp3StreamBlockRecord {
    uint16_t sampleCount = 0;
    int16_t seekSamples = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
};
Mp3StreamBlockRecord ReadMp3StreamBlock(const uint8_t* body, size_t length);
std::vector<uint8_t> WriteMp3StreamBlock(const Mp3StreamBlockRecord& record);

// The sound-info record of StartSound bodies and button sound slots: the flags byte and
// the fields it flags, each only when it fits whole; envelope points as far as the body
// holds them.
void ReadSoundInfo(CSWFBitStream& in, SoundInfo& info);
// Writes it: a loop count below loopsFrom and zero in and out points are left out (they
// mean the same as absent fields), the stream-start sync value is no stop, and at most
// 255 envelope points are written (the count is one byte).
void WriteSoundInfo(CSWFBitStream& out, const SoundInfo& info, uint16_t loopsFrom);
// The bytes WriteSoundInfo writes.
size_t SoundInfoSize(const SoundInfo& info, uint16_t loopsFrom);

// A StartSound body into a zeroed record: the sound id, the two sync flags and the optional
// fields that are flagged and fit; envelope points only as far as the body holds them.
void ReadStartSound(const uint8_t* body, size_t length, SoundInfo& info);
// The body for a sound with that id: a loop count below 2 and zero in and out points are
// left out (they mean the same as absent fields); the stream-start sync value is no stop.
std::vector<uint8_t> WriteStartSound(const SoundInfo& info, uint16_t soundId);
