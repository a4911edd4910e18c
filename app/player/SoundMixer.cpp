/*
 * Keeps a list of voices and adds them into 44.1 kHz stereo blocks. Start adds a voice that reads
 * a shared sound, while AppendStream feeds one that owns its samples. Time advances only in Mix,
 * which the SDL callback calls once a device is open and KeepTime calls with no buffer when there
 * is none. Callers and the audio thread share the voice list, so it is touched only under m_mutex.
 */
#include "SoundMixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "sound/Envelope.h"

namespace rwplayer {

namespace {

// Voices that may play at once; more starts are dropped.
constexpr size_t kMaxVoices = 64;
// Stream samples kept ahead of the play position at most (a stream that is never played
// out does not grow without bound).
constexpr size_t kMaxStreamSamples = kMixRate * 2 * 60;

int16_t Saturated(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

SoundMixer::SoundMixer() = default;

SoundMixer::~SoundMixer()
{
    // Closing ends the callbacks before the voices and the mutex they use are destroyed.
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool SoundMixer::OpenDevice()
{
    if (m_device != 0)
        return true;
    // Without a device the mixer keeps time silently; opening is not tried again.
    if (m_deviceTried)
        return false;
    // Set before the first attempt, so a failed SDL start also counts as tried.
    m_deviceTried = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec wanted{};
    wanted.freq = kMixRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &SoundMixer::Callback;
    wanted.userdata = this;
    // With no allowed changes SDL converts to the hardware itself, so Mix can rely on 44.1 kHz
    // stereo 16-bit.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (m_device == 0) {
        // Balances the init above; the destructor quits the subsystem only when a device was
        // opened.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused; the callbacks begin here.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SoundMixer::Callback(void* user, uint8_t* stream, int bytes)
{
    // A stereo frame is two 16-bit samples, 4 bytes: 4096 bytes make 1024 frames.
    static_cast<SoundMixer*>(user)->Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 4);
}

void SoundMixer::Start(uint32_t key, std::shared_ptr<const PcmSound> sound, const PlayOptions& options,
                       bool noMultiple)
{
    if (!sound || sound->Frames() == 0 || sound->rate <= 0 || sound->channels < 1 || sound->channels > 2)
        return;
    // In and out points count 44100 Hz samples whatever the sound's rate.
    const double toFrames = static_cast<double>(sound->rate) / kMixRate;
    const double length = static_cast<double>(sound->Frames());
    // For a 22050 Hz sound toFrames is 0.5, so an in point of 44100 becomes source frame 22050.
    // Points past the end are cut to the sound's length.
    const double begin = std::min(length, options.inPoint * toFrames);
    const double end = options.outPoint != 0 ? std::min(length, options.outPoint * toFrames) : length;
    if (!(begin < end))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_voices.size() >= kMaxVoices)
        return;
    if (noMultiple && std::any_of(m_voices.begin(), m_voices.end(), [key](const Voice& v) { return v.key == key; }))
        return;
    Voice voice;
    voice.key = key;
    voice.rate = sound->rate;
    voice.channels = sound->channels;
    // Moved last, since rate and channels are read through the pointer just above.
    voice.sound = std::move(sound);
    // A count of zero or less still plays once.
    voice.loopsLeft = std::max(1, options.loops);
    voice.position = voice.begin = begin;
    voice.end = end;
    voice.envelope = options.envelope;
    m_voices.push_back(std::move(voice));
}

void SoundMixer::Stop(uint32_t key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_voices, [key](const Voice& v) { return v.key == key; });
}

void SoundMixer::StopAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_voices.clear();
}

void SoundMixer::AppendStream(uint32_t key, int rate, int channels, const std::vector<int16_t>& samples)
{
    if (samples.empty() || rate <= 0 || channels < 1 || channels > 2)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find_if(m_voices.begin(), m_voices.end(), [key](const Voice& v) { return v.key == key && v.isStream; });
    if (it == m_voices.end()) {
        if (m_voices.size() >= kMaxVoices)
            return;
        Voice voice;
        voice.key = key;
        voice.isStream = true;
        m_voices.push_back(std::move(voice));
        it = std::prev(m_voices.end());
    }
    it->rate = rate;
    it->channels = channels;
    // Drop what has been played, and keep the stream within its bound.
    const size_t played = std::min(it->stream.size(), static_cast<size_t>(it->position) * static_cast<size_t>(channels));
    // Whole played frames go and the fraction stays: in stereo at position 1000.5, 2000 samples
    // are erased, position becomes 0.5 and dropped grows by 1000, so PlayedSeconds does not jump.
    it->stream.erase(it->stream.begin(), it->stream.begin() + static_cast<ptrdiff_t>(played));
    it->position -= static_cast<double>(played / static_cast<size_t>(channels));
    it->dropped += played / static_cast<size_t>(channels);
    // A block that would pass the bound is left out whole, never cut.
    if (it->stream.size() + samples.size() <= kMaxStreamSamples)
        it->stream.insert(it->stream.end(), samples.begin(), samples.end());
}

bool SoundMixer::IsPlaying(uint32_t key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_voices.begin(), m_voices.end(), [key](const Voice& v) { return v.key == key; });
}

double SoundMixer::PlayedSeconds(uint32_t key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Voice& v : m_voices)
        if (v.key == key && v.rate > 0)
            return (v.isStream ? v.position + static_cast<double>(v.dropped) : v.position - v.begin) / v.rate;
    return 0;
}

double SoundMixer::QueuedSeconds(uint32_t key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Position may overshoot the last frame by part of a step, hence the floor at zero.
    for (const Voice& v : m_voices)
        if (v.key == key && v.isStream && v.rate > 0)
            return std::max(0.0, static_cast<double>(v.Length()) - v.position) / v.rate;
    return 0;
}

void SoundMixer::MixVoice(Voice& voice, int32_t* mix, size_t frames)
{
    const std::vector<int16_t>& samples = voice.isStream ? voice.stream : voice.sound->samples;
    const size_t channels = static_cast<size_t>(voice.channels);
    const double end = voice.isStream ? static_cast<double>(voice.Length()) : voice.end;
    // Source frames per output frame: 0.5 at 22050 Hz, so each source frame is heard twice,
    // without interpolation.
    const double step = static_cast<double>(voice.rate) / kMixRate;
    for (size_t i = 0; i < frames; ++i, ++voice.mixed) {
        // A stream that runs dry keeps its place and waits for more samples. For an event sound,
        // loopsLeft of 3 drops to 2 and 1 for two replays, then to 0, which ends it.
        if (voice.position >= end) {
            if (voice.isStream || --voice.loopsLeft <= 0)
                return;
            // Carries the overshoot into the next pass, so loops keep exact time.
            voice.position = voice.begin + (voice.position - end);
            if (voice.position >= end)
                return;
        }
        const auto frame = static_cast<size_t>(voice.position);
        voice.position += step;
        // Unheard time still moves position and the envelope clock.
        if (mix == nullptr)
            continue;
        int32_t left = samples[frame * channels];
        // Mono has channels - 1 = 0, so both sides take the same sample.
        int32_t right = samples[frame * channels + channels - 1];
        if (!voice.envelope.empty()) {
            int64_t leftLevel = 0, rightLevel = 0;
            // Timed by output frames since the start, so the envelope runs on across loops.
            rwsound::EnvelopeLevels(voice.envelope, voice.mixed, leftLevel, rightLevel);
            // A level of 32768 leaves the sample unchanged; 16384 halves it.
            left = static_cast<int32_t>(left * leftLevel / 32768);
            right = static_cast<int32_t>(right * rightLevel / 32768);
        }
        mix[2 * i] += left;
        mix[2 * i + 1] += right;
    }
}

void SoundMixer::Mix(int16_t* out, size_t frames)
{
    std::vector<int32_t> mix(out != nullptr ? frames * 2 : 0, 0);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Voice& voice : m_voices)
        MixVoice(voice, out != nullptr ? mix.data() : nullptr, frames);
    // Sounds that ran out end; streams stay while their timeline may add to them.
    std::erase_if(m_voices, [](const Voice& v) {
        if (v.isStream)
            return false;
        // A last pass may end exactly with the block, leaving loopsLeft at 1, or be noticed inside
        // MixVoice, which leaves it at 0; both match here.
        return v.loopsLeft <= 1 && v.position >= v.end;
    });
    // Clamped only after all voices are summed, so loud voices of opposite sign can still cancel.
    if (out != nullptr)
        for (size_t i = 0; i < frames * 2; ++i)
            out[i] = Saturated(mix[i]);
}

void SoundMixer::KeepTime(double seconds)
{
    // With a device open the callback already moves time, and advancing here too would count it
    // twice. The negated test also turns away NaN.
    if (m_device != 0 || !(seconds > 0))
        return;
    // One call passes at most 10 seconds, 441000 frames; the rest of a longer gap is not made up.
    Mix(nullptr, static_cast<size_t>(std::min(seconds, 10.0) * kMixRate));
}

}  // namespace rwplayer
