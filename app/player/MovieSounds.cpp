#include "MovieSounds.h"

namespace rwplayer {

namespace {

// Timelines with a stream sound that play at once, at most.
constexpr size_t kMaxStreams = 64;

}  // namespace

MovieSounds::~MovieSounds()
{
    for (const auto& [timeline, stream] : m_streams)
        m_mixer.Stop(stream.key);
    for (const auto& [id, sound] : m_sounds)
        m_mixer.Stop(id);
}

std::shared_ptr<const PcmSound> MovieSounds::Sound(uint16_t id)
{
    auto it = m_sounds.find(id);
    if (it == m_sounds.end()) {
        const CharacterDef* def = m_movie.Find(id);
        std::shared_ptr<const PcmSound> sound;
        if (def != nullptr && def->kind == CharacterKind::Sound && def->body)
            sound = std::make_shared<const PcmSound>(DecodeDefineSound(def->body->data(), def->body->size()));
        it = m_sounds.emplace(id, std::move(sound)).first;
    }
    return it->second;
}

void MovieSounds::StartSound(const SoundCommand& sound)
{
    if (sound.stop) {
        m_mixer.Stop(sound.soundId);
        return;
    }
    m_mixer.OpenDevice();
    m_mixer.Start(sound.soundId, Sound(sound.soundId), sound.loops, sound.noMultiple);
}

void MovieSounds::StreamBlock(const Timeline& timeline, const std::vector<uint8_t>& block)
{
    if (!timeline.streamFormat)
        return;
    auto it = m_streams.find(&timeline);
    if (it == m_streams.end()) {
        if (m_streams.size() >= kMaxStreams)
            return;
        const auto key = static_cast<uint32_t>(kStreamKeyBase + m_streams.size());
        it = m_streams.emplace(&timeline, Stream{key, std::make_unique<StreamDecoder>(*timeline.streamFormat)}).first;
    }
    std::vector<int16_t> samples;
    it->second.decoder->DecodeBlock(block.data(), block.size(), samples);
    m_mixer.OpenDevice();
    m_mixer.AppendStream(it->second.key, it->second.decoder->Rate(), it->second.decoder->Channels(), samples);
}

}  // namespace rwplayer
