// The sounds of a playing movie: event sounds decoded once per character and started or
// stopped as frames ask, and each timeline's stream sound decoded block by block, all
// played through the player's mixer. A stream plays its blocks at their frames: a frame
// that does not follow the one before (a seek, a jump, the loop back to the start) starts
// the stream again at that frame's block, and the timelines wait while a stream has more
// than a few frames of sound still to play.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "ClipInstance.h"
#include "SoundMixer.h"

namespace rwplayer {

class MovieSounds : public SoundSink {
public:
    MovieSounds(const MovieDefinition& movie, SoundMixer& mixer) : m_movie(movie), m_mixer(mixer) {}
    ~MovieSounds() override;

    void StartSound(const SoundCommand& sound) override;
    void StreamBlock(const Timeline& timeline, int frame, const std::vector<uint8_t>& block) override;

    // Frames of stream sound that may wait to be heard before the timelines hold on; a
    // stream whose blocks hold more sound than that (MP3 blocks of 1,152 samples at 11 kHz
    // last over three frames at 30 fps) may lead by its longest block and a frame more, so
    // that the frames do not wait for each block and then jump to catch up.
    static constexpr double kMaxStreamLead = 2.0;
    // Whether the timelines may show their next frame: no stream is further ahead of what
    // has been heard than its lead allows (frames of that interval).
    bool StreamsKeepUp(double frameInterval) const;

    // Mixer keys: event sounds play under their character id, streams above them.
    static constexpr uint32_t kStreamKeyBase = 0x10000;
    // The decoded sound of a character (null for none).
    std::shared_ptr<const PcmSound> Sound(uint16_t id);

private:
    struct Stream {
        uint32_t key;
        std::unique_ptr<StreamDecoder> decoder;
        int lastFrame = -1;   // the frame whose block came last
        double longestBlock = 0;   // seconds of the longest block decoded
    };
    const MovieDefinition& m_movie;
    SoundMixer& m_mixer;
    std::unordered_map<uint16_t, std::shared_ptr<const PcmSound>> m_sounds;
    std::map<const Timeline*, Stream> m_streams;

    // Whether frame follows lastFrame with no stream block between them.
    static bool Follows(const Timeline& timeline, int lastFrame, int frame);
};

// "m:ss.t" of a time in seconds, cut to the tenth ("0:00.4", "1:05.0"): a sound's
// position and length in the sound panel. Negative times read as 0.
std::string SoundClockText(double seconds);

}  // namespace rwplayer
