// Small movies for the player tests, written to temporary files.
#pragma once

#include <string>

#include "ActionCodes.h"
#include "SWFTags.h"
#include "SwfFixture.h"

namespace pm {

using fx::Bytes;
using fx::Put16;
using fx::ShowFrame;
using fx::Tag;

// A plain movie on the 550 x 400 px stage with the given root frame count.
inline Bytes MovieWith(uint16_t frames, const Bytes& tags)
{
    using fx::operator+;
    const Bytes body = fx::StageFacts(frames) + tags;
    Bytes file = {'F', 'W', 'S', 8};
    fx::Put32(file, static_cast<uint32_t>(body.size() + 8));
    return file + body;
}

// A WAV image of 16-bit mono samples: a square wave of the amplitude (0: silence).
inline Bytes WavImage(int frames, int rate, int16_t amplitude = 0)
{
    const uint32_t dataBytes = static_cast<uint32_t>(frames) * 2;
    Bytes wav = {'R', 'I', 'F', 'F'};
    fx::Put32(wav, 36 + dataBytes);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    fx::Put32(wav, 16);
    Put16(wav, 1);                               // PCM
    Put16(wav, 1);                               // mono
    fx::Put32(wav, static_cast<uint32_t>(rate));
    fx::Put32(wav, static_cast<uint32_t>(rate) * 2);
    Put16(wav, 2);
    Put16(wav, 16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    fx::Put32(wav, dataBytes);
    for (int i = 0; i < frames; ++i)
        Put16(wav, static_cast<uint16_t>((i / 50) % 2 ? amplitude : -amplitude));
    return wav;
}

// DefineShape with an id and bounds (twips) and no styles or records.
inline Bytes ShapeTag(uint16_t id, int32_t xMax, int32_t yMax)
{
    // RECT with 16-bit fields: 5 + 4 * 16 = 69 bits.
    Bytes body;
    Put16(body, id);
    uint64_t bits = 16;
    std::vector<std::pair<uint64_t, int>> fields = {{bits, 5}, {0, 16}, {uint64_t(xMax), 16}, {0, 16}, {uint64_t(yMax), 16}};
    uint64_t acc = 0;
    int used = 0;
    Bytes rect;
    for (auto [v, n] : fields) {
        for (int i = n - 1; i >= 0; --i) {
            acc = (acc << 1) | ((v >> i) & 1);
            if (++used == 8) {
                rect.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                used = 0;
            }
        }
    }
    if (used > 0)
        rect.push_back(static_cast<uint8_t>(acc << (8 - used)));
    body.insert(body.end(), rect.begin(), rect.end());
    body.insert(body.end(), {0, 0, 0x00});   // no fills, no lines, end of records
    return Tag(kTagDefineShape, body);
}

// PlaceObject2 of a new character at a depth, with an optional name and x/y scale.
inline Bytes Place(uint16_t depth, uint16_t id, const std::string& name = "", bool scaleTwice = false)
{
    Bytes body;
    uint8_t flags = 0x02;                    // has character
    if (!name.empty())
        flags |= 0x20;
    if (scaleTwice)
        flags |= 0x04;
    body.push_back(flags);
    Put16(body, depth);
    Put16(body, id);
    if (scaleTwice) {
        // HasScale, 18-bit fields of 2.0 (0x20000) each, no rotate, no translate bits.
        // bits: 1 | 10010 | 18b | 18b | 0 | 00000
        const uint32_t two = 0x20000;
        std::vector<std::pair<uint32_t, int>> fields = {{1, 1}, {18, 5}, {two, 18}, {two, 18}, {0, 1}, {0, 5}};
        uint64_t acc = 0;
        int used = 0;
        for (auto [v, n] : fields) {
            for (int i = n - 1; i >= 0; --i) {
                acc = (acc << 1) | ((v >> i) & 1);
                if (++used == 8) {
                    body.push_back(static_cast<uint8_t>(acc));
                    acc = 0;
                    used = 0;
                }
            }
        }
        if (used > 0)
            body.push_back(static_cast<uint8_t>(acc << (8 - used)));
    }
    if (!name.empty()) {
        body.insert(body.end(), name.begin(), name.end());
        body.push_back(0);
    }
    return Tag(kTagPlaceObject2, body);
}

inline Bytes Remove(uint16_t depth)
{
    Bytes body;
    Put16(body, depth);
    return Tag(kTagRemoveObject2, body);
}

inline Bytes Sprite(uint16_t id, uint16_t frames, const Bytes& tags)
{
    using fx::operator+;
    Bytes body;
    Put16(body, id);
    Put16(body, frames);
    return Tag(kTagDefineSprite, body + tags);
}

inline Bytes Label(const std::string& label)
{
    Bytes body(label.begin(), label.end());
    body.push_back(0);
    return Tag(kTagFrameLabel, body);
}

// A DoAction of single-byte actions (stop, play, next frame ...), ended.
inline Bytes Actions(std::initializer_list<int> codes)
{
    Bytes body;
    for (int c : codes)
        body.push_back(static_cast<uint8_t>(c));
    body.push_back(quillon::kActionEnd);
    return Tag(kTagDoAction, body);
}

inline Bytes GotoLabelAction(const std::string& label, bool thenPlay)
{
    Bytes body = {static_cast<uint8_t>(quillon::kActionGoToLabel)};
    Put16(body, static_cast<uint32_t>(label.size() + 1));
    body.insert(body.end(), label.begin(), label.end());
    body.push_back(0);
    body.push_back(static_cast<uint8_t>(thenPlay ? quillon::kActionPlay : quillon::kActionStop));
    body.push_back(quillon::kActionEnd);
    return Tag(kTagDoAction, body);
}

using MovieFile = fx::TempFile;

}  // namespace pm
