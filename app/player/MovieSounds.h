// The sounds of a playing movie: event sounds decoded once per character and started or
// stopped as frames ask, and each timeline's stream sound decoded block by block, all
// played through the player's mixer.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>

#include "ClipInstance.h"
#include "SoundMixer.h"

namespace rwplayer {

class MovieSounds : public SoundSink {
public:
    MovieSounds(const MovieDefinition& movie, SoundMixer& mixer) : m_movie(movie), m_mixer(mixer) {}
    ~MovieSounds() override;

    void StartSound(const SoundCommand& sound) override;
    void StreamBlock(const Timeline& timeline, const std::vector<uint8_t>& block) override;

    // Mixer keys: event sounds play under their character id, streams above them.
    static constexpr uint32_t kStreamKeyBase = 0x10000;
    // The decoded sound of a character (null for none).
    std::shared_ptr<const PcmSound> Sound(uint16_t id);

private:
    struct Stream {
        uint32_t key;
        std::unique_ptr<StreamDecoder> decoder;
    };
    const MovieDefinition& m_movie;
    SoundMixer& m_mixer;
    std::unordered_map<uint16_t, std::shared_ptr<const PcmSound>> m_sounds;
    std::map<const Timeline*, Stream> m_streams;
};

}  // namespace rwplayer
