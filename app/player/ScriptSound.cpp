/*
 * Times the plays of a script's sound by the player's clock and reads the length and tag of a
 * loaded MP3. Start records a play and, given a mixer and samples, makes it heard; positions and
 * ends are worked out from that record alone, so they come out the same when nothing is audible.
 * ReadSoundFileInfo turns a file's bytes into a length and text frames, MakeId3Object turns those
 * frames into a script object, and ExposeSoundProperties attaches getters that read the current
 * state at each access.
 */
#include "ScriptSound.h"

#include <algorithm>
#include <cmath>

#include "SoundDecoding.h"
#include "SoundMixer.h"
#include "avm1/Machine.h"
#include "avm1/TextCodes.h"

namespace rwplayer {

double ScriptSound::PositionOf(const Play& play, double nowMs) const
{
    // A clock reading before the start counts as no time played, so the position is never before
    // the offset.
    const double played = play.offsetMs + std::max(0.0, nowMs - play.startedMs);
    if (durationMs <= 0)
        return 0;
    const double end = play.offsetMs + durationMs * std::max(1, play.loops);
    // The end is tested first because the remainder alone would give 0 there: 1000 ms twice from
    // offset 0 is at 500 after 1500 ms, and at 1000 after 2000 ms.
    return played >= end ? durationMs : std::fmod(played, durationMs);
}

bool ScriptSound::Ended(const Play& play, double nowMs) const
{
    // Only the first pass is shortened by the offset: 1000 ms from 400 with 3 loops lasts 600 +
    // 2000 = 2600 ms.
    const double length = std::max(0.0, durationMs - play.offsetMs) + durationMs * (std::max(1, play.loops) - 1);
    return nowMs - play.startedMs >= length;
}

double ScriptSound::PositionNow(double nowMs) const
{
    return plays.empty() ? positionMs : std::round(PositionOf(plays.back(), nowMs));
}

void ScriptSound::Start(double nowMs, double offsetMs, int loops)
{
    if (plays.size() >= kMaxPlays)
        return;
    // An offset past the end becomes the end, and 0 loops become 1. The clamp needs a durationMs
    // that is not negative.
    plays.push_back({nowMs, std::clamp(offsetMs, 0.0, durationMs), std::clamp(loops, 1, 0x7FFF)});
    if (mixer && pcm && !pcm->samples.empty()) {
        PlayOptions options;
        options.loops = plays.back().loops;
        // The clamped offset is used, turned from milliseconds into samples at the mixer's rate:
        // 500 ms gives kMixRate / 2.
        options.inPoint = static_cast<uint32_t>(plays.back().offsetMs * kMixRate / 1000);
        mixer->OpenDevice();
        mixer->Start(mixerKey, pcm, options, false);
    }
}

void ScriptSound::StopAll(double nowMs)
{
    // Must come before the plays are cleared: PositionNow reads the latest play, and with none
    // left would only answer the old positionMs.
    positionMs = PositionNow(nowMs);
    plays.clear();
    if (mixer)
        mixer->Stop(mixerKey);
}

std::shared_ptr<ScriptSound> ScriptSoundOf(avm1::Object* o)
{
    // The cast is unchecked: the class name alone vouches for the type, so a "Sound" object's
    // nativeData must hold a ScriptSound or nothing.
    return o && o->className == "Sound" ? std::static_pointer_cast<ScriptSound>(o->nativeData) : nullptr;
}

namespace {

// Seven bits count in each byte: 00 00 02 01 is 2 * 128 + 1 = 257 here, but 513 for Plain32.
uint32_t SyncSafe(const uint8_t* p) { return (p[0] & 0x7Fu) << 21 | (p[1] & 0x7Fu) << 14 | (p[2] & 0x7Fu) << 7 | (p[3] & 0x7Fu); }
uint32_t Plain32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A text frame's text in UTF-8: by its encoding byte (Latin-1, UTF-16 with a mark, UTF-16
// big-endian, UTF-8), up to its first terminator.
std::string FrameText(const uint8_t* data, size_t length)
{
    if (length == 0)
        return {};
    const uint8_t encoding = data[0];
    ++data;
    --length;
    std::vector<uint32_t> codes;
    if (encoding == 1 || encoding == 2) {
        bool bigEndian = encoding == 2;
        size_t i = 0;
        // The mark sets the byte order and is not part of the text. Without one, encoding 1 is
        // read as little-endian.
        if (encoding == 1 && length >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
            bigEndian = data[0] == 0xFE;
            i = 2;
        }
        for (; i + 1 < length; i += 2) {
            const uint32_t code = bigEndian ? (data[i] << 8 | data[i + 1]) : (data[i + 1] << 8 | data[i]);
            if (code == 0)
                break;
            codes.push_back(code);
        }
        return avm1::FromCharacters(codes, 0, codes.size(), 6);
    }
    const size_t end = std::find(data, data + length, 0) - data;
    if (encoding == 3)
        return std::string(data, data + end);
    // Latin-1 bytes equal their Unicode code points, so they serve as character codes unchanged.
    codes.assign(data, data + end);
    return avm1::FromCharacters(codes, 0, codes.size(), 6);
}

// COMM: encoding, language, a description ended by a terminator, then the text.
std::string CommentText(const uint8_t* data, size_t length)
{
    if (length < 4)
        return {};
    const bool wide = data[0] == 1 || data[0] == 2;
    size_t i = 4;
    // Wide text advances by whole pairs, so the zero high byte of a Latin letter is not taken for
    // the terminator: in 41 00 00 00 the description ends at the second pair.
    while (i + (wide ? 1 : 0) < length && (data[i] != 0 || (wide && data[i + 1] != 0)))
        i += wide ? 2 : 1;
    i += wide ? 2 : 1;
    // A description without a terminator runs to the end, and stepping over the absent one lands
    // past it: no text then.
    if (i > length)
        return {};
    // The encoding byte goes back in front, as FrameText expects it there.
    std::vector<uint8_t> frame{data[0]};
    frame.insert(frame.end(), data + i, data + length);
    return FrameText(frame.data(), frame.size());
}

void ReadId3Frames(const std::vector<uint8_t>& bytes, SoundFileInfo& info)
{
    if (bytes.size() < 10 || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3')
        return;
    const int major = bytes[3];
    if (major < 3 || major > 4)
        return;
    info.hasTag = true;
    // A tag that claims more than the file holds is cut at the file's end.
    const size_t end = std::min(bytes.size(), size_t{10} + SyncSafe(&bytes[6]));
    for (size_t at = 10; at + 10 <= end;) {
        const std::string id(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
        // Version 4 sizes are sync-safe and version 3 sizes are plain; the two readings differ
        // from 128 up.
        const size_t size = major == 4 ? SyncSafe(&bytes[at + 4]) : Plain32(&bytes[at + 4]);
        // A zero id is the padding after the last frame. The size is compared with the room left,
        // which the loop condition keeps from going below zero.
        if (id[0] == 0 || size > end - at - 10)
            break;
        const uint8_t* data = &bytes[at + 10];
        if (id[0] == 'T' && id != "TXXX")
            info.frames.emplace_back(id, FrameText(data, size));
        else if (id == "COMM")
            info.frames.emplace_back(id, CommentText(data, size));
        at += 10 + size;
    }
}

}  // namespace

SoundFileInfo ReadSoundFileInfo(const std::vector<uint8_t>& bytes)
{
    SoundFileInfo info;
    ReadId3Frames(bytes, info);
    // The length is that of the decoded samples, so the whole file is decoded here just to measure
    // it.
    const PcmSound pcm = DecodeMp3(bytes.data(), bytes.size());
    info.durationMs = pcm.rate > 0 ? std::round(pcm.Seconds() * 1000) : 0;
    return info;
}

avm1::Object* MakeId3Object(avm1::Machine& m, const SoundFileInfo& info)
{
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"TIT2", "songname"}, {"TPE1", "artist"}, {"TALB", "album"}, {"TRCK", "track"},
        {"TYER", "year"},     {"TCON", "genre"},  {"COMM", "comment"}};
    avm1::Object* id3 = m.NewObject(nullptr);
    for (const auto& [id, text] : info.frames) {
        // A repeated frame overwrites the common name, which is how "comment" ends up as the last
        // comment.
        for (const auto& [frame, name] : kNames)
            if (id == frame)
                m.Set(id3, name, text);
        if (id != "COMM") {
            m.Set(id3, id, text);
        } else if (avm1::Object* comments = m.Get(id3, id).AsObject(); comments && comments->isArray) {
            // Comments past 256 are left out of the array, though "comment" still takes them.
            if (comments->elements.size() < 256)
                m.PushElement(comments, text);
        } else {
            m.Set(id3, id, m.NewArray({text}));
        }
    }
    return id3;
}

namespace {

void ReadOnly(avm1::Machine& m, avm1::Object* o, const std::string& name, avm1::NativeFunction get)
{
    // The null in the setter's place is what makes the property read-only.
    avm1::Args args{avm1::Value(name), m.NewFunction(std::move(get)), avm1::Null{}};
    m.CallMethod(o, "addProperty", args);
}

}  // namespace

void ExposeSoundProperties(avm1::Machine& m, avm1::Object* sound, avm1::Object* id3)
{
    using avm1::Value;
    // An object with only one of the two still gets both.
    if (!(m.FindOwn(sound, "duration") && m.FindOwn(sound, "position"))) {
        ReadOnly(m, sound, "duration", [](avm1::Machine&, Value self, avm1::Args&) -> Value {
            const std::shared_ptr<ScriptSound> s = ScriptSoundOf(self.AsObject());
            return s ? Value(s->durationMs) : Value();
        });
        ReadOnly(m, sound, "position", [](avm1::Machine& m, Value self, avm1::Args&) -> Value {
            const std::shared_ptr<ScriptSound> s = ScriptSoundOf(self.AsObject());
            return s ? Value(s->PositionNow(m.Host().Timer())) : Value();
        });
    }
    if (id3 && !m.FindOwn(sound, "id3")) {
        // The id3 object is stored on the sound, where garbage collection can find it; a pointer
        // captured by the getter would be hidden from it.
        m.SetHidden(sound, "__id3", id3);
        ReadOnly(m, sound, "id3", [](avm1::Machine& m, Value self, avm1::Args&) -> Value {
            return m.GetMember(self, "__id3");
        });
    }
}

}  // namespace rwplayer
