// The player's sounds: the mixer's voices (rates, loops, no-multiple starts, stops), the
// decoding of movie sounds by format, and what a movie's frames and buttons send to the audio
// device, checked through SDL's disk audio driver, which writes the device's output to a file.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "MovieDefinition.h"
#include "Player.h"
#include "DrawingFixtures.h"
#include "PlayerMovies.h"
#include "RenderCompare.h"
#include "SoundDecoding.h"
#include "SoundMixer.h"

using namespace pm;
using fx::operator+;
using rwplayer::PcmSound;
using rwplayer::SoundMixer;

namespace {

constexpr int16_t kLevel = 1000;

std::shared_ptr<const PcmSound> Constant(int rate, int channels, size_t frames, int16_t level = kLevel)
{
    auto sound = std::make_shared<PcmSound>();
    sound->rate = rate;
    sound->channels = channels;
    sound->samples.assign(frames * static_cast<size_t>(channels), level);
    return sound;
}

// The left channel of the next frames of output, and the frames in it that are not silent.
std::vector<int16_t> MixLeft(SoundMixer& mixer, size_t frames)
{
    std::vector<int16_t> out(frames * 2);
    mixer.Mix(out.data(), frames);
    std::vector<int16_t> left(frames);
    for (size_t i = 0; i < frames; ++i)
        left[i] = out[2 * i];
    return left;
}

size_t Heard(const std::vector<int16_t>& samples)
{
    return static_cast<size_t>(std::count_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; }));
}

// DefineSound: format flags, the declared frame count, the data.
Bytes SoundDef(uint16_t id, uint8_t flags, uint32_t frames, const Bytes& data)
{
    Bytes body;
    Put16(body, id);
    body.push_back(flags);
    fx::Put32(body, frames);
    return Tag(kTagDefineSound, body + data);
}

Bytes StartSound(uint16_t id, uint8_t infoFlags = 0)
{
    Bytes body;
    Put16(body, id);
    body.push_back(infoFlags);
    return Tag(kTagStartSound, body);
}

// 16-bit little-endian samples of one level.
Bytes Samples16(size_t count, int16_t level)
{
    Bytes data;
    for (size_t i = 0; i < count; ++i)
        Put16(data, static_cast<uint16_t>(level));
    return data;
}

}  // namespace

// A sound at another rate lasts as long in output frames; loops repeat it, a start without
// multiples leaves a playing sound alone, another start mixes beside it, and a stop ends it.
TEST(PlayerSound, MixerPlaysLoopsAndStopsItsVoices)
{
    struct Case {
        const char* what;
        int starts;
        int loops;
        bool noMultiple;
        bool stop;
        size_t heard;         // output frames heard of 0.5 s
        int16_t level;
    } cases[] = {
        {"a tenth of a second at 22.05 kHz", 1, 1, false, false, 4410, kLevel},
        {"three loops", 1, 3, false, false, 3 * 4410, kLevel},
        {"a second start mixes beside the first", 2, 1, false, false, 4410, 2 * kLevel},
        {"a start without multiples is left out", 2, 1, true, false, 4410, kLevel},
        {"stopped", 1, 1, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundMixer mixer;
        for (int i = 0; i < c.starts; ++i)
            mixer.Start(7, Constant(22050, 1, 2205), c.loops, c.noMultiple);
        if (c.stop)
            mixer.Stop(7);
        const std::vector<int16_t> left = MixLeft(mixer, rwplayer::kMixRate / 2);
        EXPECT_NEAR(static_cast<double>(Heard(left)), static_cast<double>(c.heard), 2);
        EXPECT_EQ(left[0], c.level);
        EXPECT_FALSE(mixer.IsPlaying(7));
    }
}

// Uncompressed sounds of 8 and 16 bits, mono and stereo, keep their rate and channels and
// at most the declared frames; formats the player does not decode give no sound.
TEST(PlayerSound, MovieSoundsDecodeByTheirFormat)
{
    struct Case {
        const char* what;
        uint8_t flags;        // format, rate, size, channels
        uint32_t declared;
        Bytes data;
        int rate;
        int channels;
        size_t frames;
        int16_t first;
    } cases[] = {
        {"8-bit mono at 11 kHz", 0x04, 3, {128, 255, 0}, 11025, 1, 3, 0},
        {"16-bit stereo at 44 kHz", 0x3F, 2, Samples16(4, -300), 44100, 2, 2, -300},
        {"the declared count cuts the data", 0x3A, 2, Samples16(10, 5), 22050, 1, 2, 5},
        {"data shorter than declared", 0x3A, 100, Samples16(3, 5), 22050, 1, 3, 5},
        {"a format the player does not decode", 0x62, 100, Bytes(50, 1), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes tag = SoundDef(1, c.flags, c.declared, c.data);
        const PcmSound sound = rwplayer::DecodeDefineSound(tag.data() + 2, tag.size() - 2);
        EXPECT_EQ(sound.Frames(), c.frames);
        if (c.frames == 0)
            continue;
        EXPECT_EQ(sound.rate, c.rate);
        EXPECT_EQ(sound.channels, c.channels);
        EXPECT_EQ(sound.samples[0], c.first);
    }
}

// The corpus's sound sample holds MP3 event sounds: each decodes to samples at its rate.
TEST(PlayerSound, Mp3EventSoundsDecode)
{
    const std::string path = std::string(RW_CORPUS_DIR) + "/authored-samples/sounds/sounds.swf";
    rwplayer::MovieDefinition movie;
    if (!movie.Load(path))
        GTEST_SKIP() << "corpus not present";
    int mp3Sounds = 0;
    for (const auto& [id, def] : movie.characters) {
        if (def.kind != rwplayer::CharacterKind::Sound || !def.body || def.body->size() < 3 || ((*def.body)[2] >> 4) != 2)
            continue;
        SCOPED_TRACE(id);
        ++mp3Sounds;
        const PcmSound sound = rwplayer::DecodeDefineSound(def.body->data(), def.body->size());
        EXPECT_GT(sound.Seconds(), 0.01);
        EXPECT_TRUE(sound.rate == 11025 || sound.rate == 22050 || sound.rate == 44100) << sound.rate;
    }
    EXPECT_GT(mp3Sounds, 0);
}

// DefineButtonSound with a sound for pressing the button only.
Bytes ButtonPressSound(uint16_t button, uint16_t sound)
{
    Bytes body;
    Put16(body, button);
    Put16(body, 0);
    Put16(body, 0);
    Put16(body, sound);
    body.push_back(0);   // no sound info flags
    Put16(body, 0);
    return Tag(kTagDefineButtonSound, body);
}

// What a movie sends to the device: an event sound started in the first frame, a stream
// sound block by block, a button's sound when it is pressed; each heard in the output.
TEST(PlayerSound, FramesAndButtonsSendTheirSoundsToTheDevice)
{
    const Bytes second = SoundDef(1, 0x3A, 22050, Samples16(22050, kLevel));
    struct Case {
        const char* what;
        Bytes tags;
        std::function<void(rwplayer::CPlayer&)> act;
    } cases[] = {
        {"event sound", second + StartSound(1) + fx::ShowFrame(), [](rwplayer::CPlayer&) {}},
        {"stream sound",
         Tag(kTagSoundStreamHead, {0x3A, 0x3A, 0x70, 0x03}) + Tag(kTagSoundStreamBlock, Samples16(1837, kLevel)) +
             fx::ShowFrame() + Tag(kTagSoundStreamBlock, Samples16(1837, kLevel)) + fx::ShowFrame(),
         [](rwplayer::CPlayer&) {}},
        {"button press",
         second + df::ShapeDef(2, {df::Solid({255, 0, 0, 255})}, {}, df::Rectangle(0, 0, 100, 100, 1)) +
             df::ButtonDef(3, {{0x0F, 2, 1}}) + ButtonPressSound(3, 1) + df::PlaceDef({1, 3}) + fx::ShowFrame(),
         [](rwplayer::CPlayer& player) {
             pr::RenderPlayer(player, 550, 400);
             player.MouseMove(50, 50);
             player.MouseDown();
         }},
    };
    const std::filesystem::path output = std::filesystem::temp_directory_path() / "rw_player_sound.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(output);
        {
            MovieFile movie(MovieWith(2, c.tags));
            rwplayer::CPlayer player;
            player.PutMovie(movie.path());
            c.act(player);
            player.AdvanceTime(player.FrameInterval());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        std::ifstream in(output, std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t heard = 0;
        for (size_t i = 0; i + 1 < raw.size(); i += 2) {
            const auto v = static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | static_cast<uint8_t>(raw[i + 1]) << 8);
            heard += v == kLevel ? 1 : 0;
        }
        EXPECT_GT(heard, 1000u);
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::filesystem::remove(output);
}
