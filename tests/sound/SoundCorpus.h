// A tiny SWF tag walker for the sound tests: the sound tags of the corpus movies (main
// timeline and sprites), without the movie library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

struct CorpusSound {
    std::string where;           // movie and tag position, for messages
    bool stream = false;         // SoundStreamHead blocks rather than a DefineSound
    bool inSprite = false;       // on a DefineSprite's timeline
    uint8_t flags = 0;           // format << 4 | rate << 2 | 16-bit << 1 | stereo
    int16_t seekSamples = 0;     // DefineSound of MP3: samples to skip at the start
    uint32_t sampleCount = 0;    // DefineSound's count, or the sum of the blocks' counts for MP3 streams
    std::vector<uint8_t> data;   // DefineSound: the data after the fixed fields; stream: the blocks'
                                 // data (behind the 4-byte header for MP3)
    std::vector<std::vector<uint8_t>> blocks;   // stream only: each block's data, as above
};

// Every DefineSound and every stream sound of every corpus movie.
std::vector<CorpusSound> CollectCorpusSounds();

// The same of the given movies; where names each movie by its path below root.
std::vector<CorpusSound> CollectSounds(const std::vector<std::string>& movies, const std::string& root);

}  // namespace soundtest
