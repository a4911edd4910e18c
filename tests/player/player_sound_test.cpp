// The player's sounds: the mixer's voices (rates, loops, no-multiple starts, stops), the
// decoding of movie sounds by format, and what a movie's frames and buttons send to the audio
// device, checked through SDL's disk audio driver, which writes the device's output to a file.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "ClipInstance.h"
#include "MovieDefinition.h"
#include "MovieSounds.h"
#include "Player.h"
#include "DrawingFixtures.h"
#include "EncoderFixtures.h"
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

// The next frames of stereo output as they are.
std::vector<int16_t> MixStereo(SoundMixer& mixer, size_t frames)
{
    std::vector<int16_t> out(frames * 2);
    mixer.Mix(out.data(), frames);
    return out;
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
        rwplayer::PlayOptions options;
        options.loops = c.loops;
        for (int i = 0; i < c.starts; ++i)
            mixer.Start(7, Constant(22050, 1, 2205), options, c.noMultiple);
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

namespace {

// A frame script: s = new Sound(); s.attachSound("snd"); s.start();
Bytes AttachAndStartScript()
{
    const auto push = [](std::initializer_list<std::pair<bool, std::string>> items) {
        Bytes data;
        for (const auto& [isText, item] : items) {
            data.push_back(isText ? 0 : 7);
            if (isText) {
                data.insert(data.end(), item.begin(), item.end());
                data.push_back(0);
            } else {
                fx::Put32(data, static_cast<uint32_t>(std::stoi(item)));
            }
        }
        Bytes record = {quillon::kActionPush};
        Put16(record, static_cast<uint32_t>(data.size()));
        return record + data;
    };
    const Bytes body = push({{true, "s"}, {false, "0"}, {true, "Sound"}}) + Bytes{quillon::kActionNewObject} +
                       Bytes{quillon::kActionSetVariable} + push({{true, "snd"}, {false, "1"}, {true, "s"}}) +
                       Bytes{quillon::kActionGetVariable} + push({{true, "attachSound"}}) +
                       Bytes{quillon::kActionCallMethod, quillon::kActionPop} + push({{false, "0"}, {true, "s"}}) +
                       Bytes{quillon::kActionGetVariable} + push({{true, "start"}}) +
                       Bytes{quillon::kActionCallMethod, quillon::kActionPop, quillon::kActionEnd};
    return Tag(kTagDoAction, body);
}

Bytes ExportAs(uint16_t id, const std::string& name)
{
    Bytes body;
    Put16(body, 1);
    Put16(body, id);
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    return Tag(kTagExportAssets, body);
}

}  // namespace

// What a movie sends to the device: an event sound started in the first frame, a stream
// sound block by block, a button's sound when it is pressed, a sound a script attaches and
// starts; each heard in the output.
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
        {"script sound", second + ExportAs(1, "snd") + AttachAndStartScript() + fx::ShowFrame(),
         [](rwplayer::CPlayer&) {}},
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

namespace {

// A sound info record: flags, then in point, out point, loops and envelope where flagged.
struct InfoDef {
    uint32_t inPoint = 0, outPoint = 0;
    uint16_t loops = 0;
    std::vector<SoundEnvelopePoint> envelope;
};

Bytes SoundInfoBytes(const InfoDef& info)
{
    Bytes b;
    b.push_back(static_cast<uint8_t>((info.inPoint ? 0x01 : 0) | (info.outPoint ? 0x02 : 0) | (info.loops ? 0x04 : 0) |
                                     (info.envelope.empty() ? 0 : 0x08)));
    if (info.inPoint)
        fx::Put32(b, info.inPoint);
    if (info.outPoint)
        fx::Put32(b, info.outPoint);
    if (info.loops)
        Put16(b, info.loops);
    if (!info.envelope.empty()) {
        b.push_back(static_cast<uint8_t>(info.envelope.size()));
        for (const SoundEnvelopePoint& p : info.envelope) {
            fx::Put32(b, p.position);
            Put16(b, p.leftLevel);
            Put16(b, p.rightLevel);
        }
    }
    return b;
}

// A pure tone at the rate, half of full scale.
std::vector<int16_t> Tone(int rate, int frames, double hz = 440)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * hz * i / rate));
    return samples;
}

// The packets libavcodec's encoder of that name makes of mono samples; empty without it.
std::vector<Bytes> EncodeAudio(const char* encoder, int rate, const std::vector<int16_t>& samples)
{
    size_t at = 0;
    const ef::Encoded encoded = ef::Encode(
        encoder,
        [rate](AVCodecContext* context) {
            context->sample_rate = rate;
            av_channel_layout_default(&context->ch_layout, 1);
            context->sample_fmt = context->codec->sample_fmts[0];
            context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        },
        [&](AVCodecContext* context, AVFrame* frame, size_t) {
            const size_t step = static_cast<size_t>(context->frame_size > 0 ? context->frame_size : 1024);
            if (at + step > samples.size())
                return false;
            frame->format = context->sample_fmt;
            frame->nb_samples = static_cast<int>(step);
            av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
            frame->sample_rate = rate;
            av_frame_get_buffer(frame, 0);
            for (size_t i = 0; i < step; ++i, ++at) {
                if (context->sample_fmt == AV_SAMPLE_FMT_FLT)
                    reinterpret_cast<float*>(frame->data[0])[i] = samples[at] / 32768.0f;
                else
                    reinterpret_cast<int16_t*>(frame->data[0])[i] = samples[at];
            }
            return true;
        });
    std::vector<Bytes> packets;
    for (const ef::Packet& p : encoded.packets)
        packets.push_back(p.data);
    return packets;
}

// The share of the samples' power that lies in the tone of that frequency.
double ToneShare(const std::vector<int16_t>& samples, int rate, double hz)
{
    double sine = 0, cosine = 0, power = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double phase = 2 * M_PI * hz * static_cast<double>(i) / rate;
        sine += samples[i] * std::sin(phase);
        cosine += samples[i] * std::cos(phase);
        power += static_cast<double>(samples[i]) * samples[i];
    }
    const double n = static_cast<double>(samples.size());
    return power > 0 ? 2 * (sine * sine + cosine * cosine) / (n * power) : 0;
}

double Rms(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (int16_t v : samples)
        sum += static_cast<double>(v) * v;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// A movie without an audio device: the mixer keeps time silently.
struct NoAudioDevice {
    NoAudioDevice() { setenv("SDL_AUDIODRIVER", "rw-no-such-driver", 1); }
    ~NoAudioDevice() { unsetenv("SDL_AUDIODRIVER"); }
};

}  // namespace

// A StartSound's or a button sound's in and out points (44.1 kHz samples) choose the part
// that plays, its loops repeat that part, and its envelope shapes the levels of each channel
// over the time since the sound started (across its loops).
TEST(PlayerSound, EventSoundsPlayTheirPartLoopsAndEnvelope)
{
    struct Level {
        size_t frame;   // output frame
        int left, right;
    };
    struct Case {
        const char* what;
        InfoDef info;
        bool button;
        size_t heard;   // output frames of 0.5 s
        std::vector<Level> levels;
    } cases[] = {
        {"the in point skips the start", {2205, 0, 0, {}}, false, 4410 - 2205, {{0, kLevel, kLevel}}},
        {"the out point ends early", {0, 2205, 0, {}}, false, 2205, {{2204, kLevel, kLevel}, {2206, 0, 0}}},
        {"in and out points, played three times", {1000, 3000, 3, {}}, false, 3 * 2000, {{5999, kLevel, kLevel}}},
        {"an in point past the out point plays nothing", {3000, 1000, 0, {}}, false, 0, {}},
        {"an in point past the end plays nothing", {9000, 0, 0, {}}, false, 0, {}},
        {"a fade in", {0, 0, 0, {{0, 0, 0}, {4410, 32768, 32768}}}, false, 4405, {{0, 0, 0}, {2205, kLevel / 2, kLevel / 2}}},
        {"left channel only, points out of order",
         {0, 0, 0, {{3000, 32768, 0}, {0, 32768, 0}}},
         false,
         4410,
         {{100, kLevel, 0}}},
        {"a fade out over the first of two loops", {0, 0, 2, {{0, 32768, 32768}, {4410, 0, 0}}}, false, 4406,
         {{1, kLevel, kLevel}, {4410 + 100, 0, 0}}},
        {"a button's sound, half level, twice", {0, 0, 2, {{0, 16384, 16384}}}, true, 2 * 4410,
         {{5000, kLevel / 2, kLevel / 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes tags = SoundDef(1, 0x3A, 2205, Samples16(2205, kLevel));
        Bytes start;
        Put16(start, 1);
        if (c.button) {
            Bytes body;
            Put16(body, 2);
            for (int slot = 0; slot < 4; ++slot)
                body = body + (slot == 2 ? start + SoundInfoBytes(c.info) : Bytes{0, 0});
            tags = tags + df::ButtonDef(2, {}) + Tag(kTagDefineButtonSound, body);
        } else {
            tags = tags + Tag(kTagStartSound, start + SoundInfoBytes(c.info));
        }
        MovieFile file(MovieWith(1, tags + fx::ShowFrame()));
        rwplayer::MovieDefinition movie;
        ASSERT_TRUE(movie.Load(file.path()));
        const rwplayer::SoundCommand command =
            c.button ? movie.buttonSounds.at(2)[rwplayer::kButtonSoundPress] : movie.root.frames.at(0).sounds.at(0);
        SoundMixer mixer;
        rwplayer::MovieSounds sounds(movie, mixer);
        mixer.Start(1, sounds.Sound(1), command.play, command.noMultiple);
        const std::vector<int16_t> out = MixStereo(mixer, rwplayer::kMixRate / 2);
        std::vector<int16_t> left(out.size() / 2);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = out[2 * i];
        EXPECT_NEAR(static_cast<double>(Heard(left)), static_cast<double>(c.heard), 3);
        for (const Level& l : c.levels) {
            EXPECT_NEAR(out[2 * l.frame], l.left, 2) << "frame " << l.frame;
            EXPECT_NEAR(out[2 * l.frame + 1], l.right, 2) << "frame " << l.frame;
        }
    }
}

// Nellymoser at each of its rates and Speex at 16 kHz, encoded here with libavcodec, decode
// to the tone that went in, as event sounds and block by block as stream sounds.
TEST(PlayerSound, NellymoserAndSpeexDecodeAtTheirRates)
{
    struct Case {
        const char* what;
        const char* encoder;
        uint8_t flags;   // format, rate code, 16-bit, mono
        int rate;
    } cases[] = {
        {"Nellymoser 16 kHz", "nellymoser", 0x42, 16000},
        {"Nellymoser 8 kHz", "nellymoser", 0x52, 8000},
        {"Nellymoser 5.5 kHz", "nellymoser", 0x62, 5512},
        {"Nellymoser 11 kHz", "nellymoser", 0x66, 11025},
        {"Nellymoser 22 kHz", "nellymoser", 0x6A, 22050},
        {"Nellymoser 44 kHz", "nellymoser", 0x6E, 44100},
        {"Speex", "libspeex", 0xB2, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int16_t> tone = Tone(c.rate, c.rate / 2);
        const std::vector<Bytes> packets = EncodeAudio(c.encoder, c.rate, tone);
        if (packets.empty()) {
            ADD_FAILURE() << "no " << c.encoder << " encoder";
            continue;
        }
        Bytes data;
        for (const Bytes& p : packets)
            data = data + p;
        // A Speex sound counts whole frames of 320 samples.
        const size_t declared = std::string(c.encoder) == "libspeex" ? packets.size() * 320 : tone.size();
        const Bytes tag = SoundDef(1, c.flags, static_cast<uint32_t>(declared), data);
        const size_t header = tag.size() - 7 - data.size();
        const PcmSound event = rwplayer::DecodeDefineSound(tag.data() + header, tag.size() - header);
        rwplayer::StreamDecoder stream(c.flags);
        std::vector<int16_t> streamed;
        for (const Bytes& p : packets)
            stream.DecodeBlock(p.data(), p.size(), streamed);
        EXPECT_EQ(stream.Rate(), c.rate);
        EXPECT_EQ(stream.Channels(), 1);
        for (const std::vector<int16_t>* samples : std::initializer_list<const std::vector<int16_t>*>{&event.samples, &streamed}) {
            // The codecs' delay and last partial block aside, as long as the tone.
            EXPECT_NEAR(static_cast<double>(samples->size()), static_cast<double>(tone.size()), c.rate / 10.0);
            EXPECT_GT(ToneShare(*samples, c.rate, 440), 0.7);
            EXPECT_NEAR(Rms(*samples), Rms(tone), Rms(tone) * 0.3);
        }
        EXPECT_EQ(event.rate, c.rate);
        EXPECT_EQ(event.channels, 1);
    }
}

namespace {

// Uncompressed 16-bit mono stream blocks at 22.05 kHz, a frame's worth at 12 frames per
// second each, frame n at level 100 (n + 1).
Bytes LevelledStream(int frames, size_t blockFrames = 1837)
{
    Bytes tags = Tag(kTagSoundStreamHead, {0x3A, 0x3A, 0x2D, 0x07});
    for (int f = 0; f < frames; ++f)
        tags = tags + Tag(kTagSoundStreamBlock, Samples16(blockFrames, static_cast<int16_t>(100 * (f + 1)))) +
               fx::ShowFrame();
    return tags;
}

}  // namespace

// A stream plays each frame's block when the frame is shown: frames in a row queue their
// blocks, a seek or the loop back to the first frame starts the stream at that frame's
// block, and a stream that has more than a couple of frames (or more than its longest block
// and a frame) still to play holds the frames.
TEST(PlayerSound, StreamBlocksPlayAtTheirFrames)
{
    NoAudioDevice silent;
    MovieFile file(MovieWith(6, LevelledStream(6)));
    auto movie = std::make_shared<rwplayer::MovieDefinition>();
    ASSERT_TRUE(movie->Load(file.path()));
    SoundMixer mixer;
    rwplayer::MovieSounds sounds(*movie, mixer);
    rwplayer::WorkBudget budget;
    budget.sounds = &sounds;
    rwplayer::ClipInstance clip(*movie, std::shared_ptr<const rwplayer::Timeline>(movie, &movie->root), 0, budget);
    const double interval = 1.0 / 12;
    const size_t block = 3674;   // output frames of one block

    clip.Start();
    EXPECT_EQ(MixLeft(mixer, 10)[0], 100);
    // One block outlasts two frames at 60 frames a second, yet the next frame may show.
    EXPECT_TRUE(sounds.StreamsKeepUp(1.0 / 60));
    clip.Tick();
    clip.Tick();
    // Frames 1 and 2 wait behind the rest of frame 0.
    std::vector<int16_t> left = MixLeft(mixer, 3 * block);
    EXPECT_EQ(left[block - 20], 100);
    EXPECT_EQ(left[block], 200);
    EXPECT_EQ(left[2 * block], 300);
    EXPECT_TRUE(sounds.StreamsKeepUp(interval));

    clip.GotoFrame(4);
    EXPECT_EQ(MixLeft(mixer, 10)[0], 500);
    clip.Tick();   // frame 5
    clip.Tick();   // back to frame 0: the stream starts again there
    EXPECT_EQ(clip.CurrentFrame(), 0);
    EXPECT_EQ(MixLeft(mixer, 10)[0], 100);

    for (int i = 0; i < 3; ++i)
        clip.Tick();
    EXPECT_FALSE(sounds.StreamsKeepUp(interval)) << "four frames queued";
    MixLeft(mixer, 2 * block);
    EXPECT_TRUE(sounds.StreamsKeepUp(interval));
}

// Without an audio device the frames still follow the stream: a movie whose blocks hold
// half a second of sound each shows about two frames a second, one whose blocks hold a frame
// of sound plays at its frame rate.
TEST(PlayerSound, FramesWaitForTheirStreamSound)
{
    NoAudioDevice silent;
    struct Case {
        const char* what;
        size_t blockFrames;
        int minFrame, maxFrame;   // after one second
    } cases[] = {
        {"blocks of a frame", 1837, 10, 12},
        {"blocks of half a second", 11025, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stage facts give 24 frames per second; the stream head and the test use 12.
        Bytes movieBytes = MovieWith(20, LevelledStream(20, c.blockFrames));
        movieBytes[18] = 12;
        MovieFile file(movieBytes);
        rwplayer::CPlayer player;
        player.PutMovie(file.path());
        ASSERT_DOUBLE_EQ(player.FrameInterval(), 1.0 / 12);
        for (int i = 0; i < 12; ++i)
            player.AdvanceTime(1.0 / 12);
        EXPECT_GE(player.CurrentFrame(), c.minFrame);
        EXPECT_LE(player.CurrentFrame(), c.maxFrame);
    }
}

// An 11 kHz MP3 stream at 30 frames per second as authoring tools write it: blocks of two
// MP3 frames (1,152 samples, over three frames of time) in the frames where the sound would
// fall behind the timeline without them, none in the frames between. Each frame of time
// shows the next frame: the timeline neither waits for a block nor jumps to catch up.
TEST(PlayerSound, FramesFollowALowRateMp3StreamInTurn)
{
    NoAudioDevice silent;
    constexpr int kRate = 11025, kFps = 30, kFrames = 60;
    constexpr size_t kMp3FrameSamples = 576;   // MPEG 2.5 layer III
    const std::vector<Bytes> packets = EncodeAudio("libmp3lame", kRate, Tone(kRate, kRate * 3));
    ASSERT_GT(packets.size(), 2u) << "no MP3 encoder";
    // 11 kHz 16-bit mono MP3, 367 samples a frame, no latency.
    Bytes tags = Tag(kTagSoundStreamHead, {0x06, 0x26, 0x6F, 0x01, 0x00, 0x00});
    size_t next = 0, samples = 0;
    for (int f = 0; f < kFrames; ++f) {
        const size_t due = static_cast<size_t>(f + 1) * kRate / kFps;
        Bytes frames;
        uint16_t count = 0;
        for (; samples < due && next + 1 < packets.size(); next += 2) {
            frames = frames + packets[next] + packets[next + 1];
            samples += 2 * kMp3FrameSamples;
            count = static_cast<uint16_t>(count + 2 * kMp3FrameSamples);
        }
        if (!frames.empty()) {
            Bytes block;
            Put16(block, count);
            Put16(block, 0);
            tags = tags + Tag(kTagSoundStreamBlock, block + frames);
        }
        tags = tags + fx::ShowFrame();
    }
    Bytes movieBytes = MovieWith(kFrames, tags);
    movieBytes[18] = kFps;
    MovieFile file(movieBytes);
    rwplayer::CPlayer player;
    player.PutMovie(file.path());
    ASSERT_DOUBLE_EQ(player.FrameInterval(), 1.0 / kFps);
    std::vector<int> shown;
    for (int i = 0; i < kFrames - 10; ++i) {
        player.AdvanceTime(1.0 / kFps);
        shown.push_back(player.CurrentFrame());
    }
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], static_cast<int>(i) + 1) << "after " << i + 1 << " frames of time";
}

// The sound panel's clock: minutes, seconds and tenths, so a sound shorter than a second
// shows how far it has played.
TEST(SoundClockText, ShowsTenthsOfASecond)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00.0"},    {0.4, "0:00.4"},   {0.96, "0:00.9"},    {0.3, "0:00.3"},
        {65.0, "1:05.0"},   {59.96, "0:59.9"}, {600.25, "10:00.2"}, {-2.0, "0:00.0"},
        {std::nan(""), "0:00.0"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(rwplayer::SoundClockText(seconds), text) << seconds;
}
