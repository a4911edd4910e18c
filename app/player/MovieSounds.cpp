/*
 * Feeds the mixer from two paths. Event sounds are decoded whole on first use and kept by
 * character id; stream sounds are decoded one block at a time by a decoder kept per timeline,
 * which is replaced when the frames stop running on. Both maps only grow until destruction, and
 * their entries name the mixer keys to stop. StreamsKeepUp looks at the sound still queued per
 * stream to tell the caller when to hold its next frame.
 */
#include "MovieSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rwplayer {

std::string SoundClockText(double seconds)
{
    // Counted in whole tenths, so 59.96 s reads "0:59.9", never "0:60.0".
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 3.6e8) : 0.0;
    // The small addition lifts sums that land just under a tenth: 0.1 + 0.7 gives
    // 7.999999999999999 tenths, which would be cut to 7 instead of 8.
    const auto tenths = static_cast<long long>(std::floor(clamped * 10.0 + 1e-6));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

namespace {

// Timelines with a stream sound that play at once, at most.
constexpr size_t kMaxStreams = 64;

}  // namespace

// The mixer outlives this object and may be playing others' sounds, so only the keys started here
// are stopped.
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
        // A null result is stored too, so an id that names no sound is looked up only once.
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
    m_mixer.Start(sound.soundId, Sound(sound.soundId), sound.play, sound.noMultiple);
}

void MovieSounds::StreamBlock(const Timeline& timeline, int frame, const std::vector<uint8_t>& block)
{
    if (!timeline.streamFormat)
        return;
    auto it = m_streams.find(&timeline);
    if (it == m_streams.end()) {
        if (m_streams.size() >= kMaxStreams)
            return;
        // Entries are never erased, so the size gives each stream its own key: the third gets
        // 0x10002, above every 16-bit character id.
        const auto key = static_cast<uint32_t>(kStreamKeyBase + m_streams.size());
        it = m_streams.emplace(&timeline, Stream{key, nullptr}).first;
    }
    Stream& stream = it->second;
    // Must be worked out before lastFrame is overwritten. A new stream has no decoder yet and so
    // starts afresh.
    const bool follows = stream.decoder && Follows(timeline, stream.lastFrame, frame);
    stream.lastFrame = frame;
    if (!follows) {
        // The stream starts again here: what was queued belongs to other frames, and the
        // decoder must not lean on frames that are not this one's neighbours.
        m_mixer.Stop(stream.key);
        stream.decoder = std::make_unique<StreamDecoder>(*timeline.streamFormat);
    }
    std::vector<int16_t> samples;
    stream.decoder->DecodeBlock(block.data(), block.size(), samples);
    if (!follows) {
        // The first samples of the block belong to the frame before.
        const size_t skip = static_cast<size_t>(stream.decoder->SeekSamples(block.data(), block.size())) *
                            static_cast<size_t>(stream.decoder->Channels());
        // Samples are interleaved, so a seek of 100 in stereo drops 200 values, at most the whole
        // block.
        samples.erase(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(std::min(skip, samples.size())));
    }
    // Seconds per block: 2,304 stereo values at 11,025 Hz last about 0.104 s. The maximum survives
    // restarts of the stream.
    if (stream.decoder->Rate() > 0 && stream.decoder->Channels() > 0)
        stream.longestBlock = std::max(stream.longestBlock, static_cast<double>(samples.size()) /
                                                               stream.decoder->Channels() / stream.decoder->Rate());
    m_mixer.OpenDevice();
    m_mixer.AppendStream(stream.key, stream.decoder->Rate(), stream.decoder->Channels(), samples);
}

bool MovieSounds::Follows(const Timeline& timeline, int lastFrame, int frame)
{
    // Repeating a frame counts as a break, like going back. The upper bound keeps the loop's index
    // inside frames.
    if (frame <= lastFrame || frame > static_cast<int>(timeline.frames.size()))
        return false;
    // Frames without a block (MP3 streams at low rates leave some out) lie between.
    for (int f = lastFrame + 1; f < frame; ++f)
        if (timeline.frames[static_cast<size_t>(f)].streamBlock)
            return false;
    return true;
}

bool MovieSounds::StreamsKeepUp(double frameInterval) const
{
    for (const auto& [timeline, stream] : m_streams) {
        // At 30 fps with blocks of 0.104 s the second term wins: 0.137 s against 0.067 s.
        const double lead = std::max(kMaxStreamLead * frameInterval, stream.longestBlock + frameInterval);
        if (m_mixer.QueuedSeconds(stream.key) > lead)
            return false;
    }
    return true;
}

}  // namespace rwplayer
