// Model comparison and small fixtures for the button and text codec tests: what "the same
// button" and "the same text field" mean after a write and a read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "SwfFixture.h"
#include "swf/io/BitStream.h"

namespace textbutton {

using fx::Bytes;

inline Bytes ActionBytes(const SWF_BinaryCode& code)
{
    if (code.m_data == nullptr || code.m_length <= 0)
        return {};
    return Bytes(code.m_data, code.m_data + code.m_length);
}

inline void ExpectSameMatrix(const SWFMatrix& a, const SWFMatrix& b)
{
    EXPECT_FLOAT_EQ(a.scaleX, b.scaleX);
    EXPECT_FLOAT_EQ(a.scaleY, b.scaleY);
    EXPECT_FLOAT_EQ(a.rotateSkew0, b.rotateSkew0);
    EXPECT_FLOAT_EQ(a.rotateSkew1, b.rotateSkew1);
    EXPECT_FLOAT_EQ(a.translateX, b.translateX);
    EXPECT_FLOAT_EQ(a.translateY, b.translateY);
}

inline void ExpectSameColorTransform(const SWFColorTransform& a, const SWFColorTransform& b)
{
    const float x[8] = {a.redMult, a.greenMult, a.blueMult, a.alphaMult, a.redAdd, a.greenAdd, a.blueAdd, a.alphaAdd};
    const float y[8] = {b.redMult, b.greenMult, b.blueMult, b.alphaMult, b.redAdd, b.greenAdd, b.blueAdd, b.alphaAdd};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(x[i], y[i]) << "colour transform value " << i;
}

inline void ExpectSameSound(const SoundInfo& a, const SoundInfo& b, int slot)
{
    SCOPED_TRACE("sound slot " + std::to_string(slot));
    EXPECT_EQ(a.sound, b.sound);
    if (a.sound == 0 || b.sound == 0)
        return;
    EXPECT_EQ(a.sync, b.sync);
    EXPECT_EQ(a.noMultiple, b.noMultiple);
    EXPECT_EQ(a.inPoint, b.inPoint);
    EXPECT_EQ(a.outPoint, b.outPoint);
    EXPECT_EQ(a.loopCount, b.loopCount);
    ASSERT_EQ(a.envelope.size(), b.envelope.size());
    for (size_t i = 0; i < a.envelope.size(); ++i) {
        EXPECT_EQ(a.envelope[i].position, b.envelope[i].position);
        EXPECT_EQ(a.envelope[i].leftLevel, b.envelope[i].leftLevel);
        EXPECT_EQ(a.envelope[i].rightLevel, b.envelope[i].rightLevel);
    }
}

// The same button as far as a write keeps it: record state bits (the writers keep no
// filter list or blend mode), characters, depths, transforms, actions and sounds.
inline void ExpectSameButton(const SWFMovieData::CBtn& a, const SWFMovieData::CBtn& b)
{
    EXPECT_EQ(a.characterId, b.characterId);
    EXPECT_EQ(a.trackAsMenu, b.trackAsMenu);
    EXPECT_EQ(a.dependencies, b.dependencies);
    ASSERT_EQ(a.records.size(), b.records.size());
    for (size_t i = 0; i < a.records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(a.records[i]->flags & 0x0F, b.records[i]->flags & 0x0F);
        EXPECT_EQ(a.records[i]->character, b.records[i]->character);
        EXPECT_EQ(a.records[i]->depth, b.records[i]->depth);
        ExpectSameMatrix(a.records[i]->matrix, b.records[i]->matrix);
        ExpectSameColorTransform(a.records[i]->colorTransform, b.records[i]->colorTransform);
    }
    EXPECT_EQ(ActionBytes(a.actions), ActionBytes(b.actions));
    for (int slot = 0; slot < 4; ++slot)
        ExpectSameSound(a.sounds[slot], b.sounds[slot], slot);
}

inline void ExpectSameEditText(const SWFMovieData::CTextField& a, const SWFMovieData::CTextField& b)
{
    EXPECT_EQ(a.characterId, b.characterId);
    EXPECT_EQ(a.bounds.xMin, b.bounds.xMin);
    EXPECT_EQ(a.bounds.xMax, b.bounds.xMax);
    EXPECT_EQ(a.bounds.yMin, b.bounds.yMin);
    EXPECT_EQ(a.bounds.yMax, b.bounds.yMax);
    EXPECT_EQ(a.textKind, b.textKind);
    EXPECT_EQ(a.noSelect, b.noSelect);
    EXPECT_EQ(a.border, b.border);
    EXPECT_EQ(a.editable, b.editable);
    EXPECT_EQ(a.lineType, b.lineType);
    EXPECT_EQ(a.maxLength, b.maxLength);
    EXPECT_EQ(a.variableName, b.variableName);
    EXPECT_EQ(a.initialText, b.initialText);
    EXPECT_EQ(a.embeddedCharacters, b.embeddedCharacters);
    EXPECT_EQ(a.fontFamily, b.fontFamily);
    EXPECT_EQ(a.fontStyle, b.fontStyle);
    EXPECT_EQ(a.fontHeight, b.fontHeight);
    EXPECT_EQ(a.textColor, b.textColor);
    EXPECT_EQ(a.align, b.align);
    EXPECT_EQ(a.leading, b.leading);
    EXPECT_EQ(a.indent, b.indent);
    EXPECT_EQ(a.leftMargin, b.leftMargin);
    EXPECT_EQ(a.rightMargin, b.rightMargin);
    EXPECT_EQ(a.dependencies, b.dependencies);
}

// A tag object over a copy of its raw bytes (the copy is exactly the tag: a read past the
// body is reported by the sanitizers).
template <typename T>
struct RawTag {
    Bytes raw;
    T tag;
    RawTag(int code, const Bytes& body) : raw(fx::Tag(code, body, true))
    {
        tag.SetRaw(code, static_cast<int>(body.size()), raw.data(), static_cast<int>(raw.size() - body.size()));
    }
};

// The body a tag object was given by its writer.
inline Bytes BodyOf(const TagBase& tag)
{
    if (tag.GetRawTag() == nullptr)
        return {};
    return Bytes(tag.GetBody(), tag.GetBody() + tag.GetLength());
}

// Record bytes written by the library's own bit writer (their encodings are the bit
// stream's, tested on their own).
template <class Write>
Bytes WrittenRecord(Write&& write)
{
    uint8_t block[64] = {};
    CSWFBitStream w(block, sizeof block);
    write(w);
    w.PadByte();
    return Bytes(block, block + w.WrittenBytes());
}

inline Bytes MatrixBytes(const SWFMatrix& m)
{
    return WrittenRecord([&](CSWFBitStream& w) { w.WriteMatrix(m); });
}

inline Bytes ColorTransformBytes(const SWFColorTransform& c)
{
    return WrittenRecord([&](CSWFBitStream& w) { w.WriteCXForm(c); });
}

}  // namespace textbutton
