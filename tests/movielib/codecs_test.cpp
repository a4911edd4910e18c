// Place-object, sprite and static-text codecs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RwPlatform.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "SwfFixture.h"
#include "swf/codecs/ActionBridge.h"
#include "swf/codecs/PlaceObjectCodec.h"
#include "swf/io/BitStream.h"
#include "swf/codecs/StaticTextCodec.h"

namespace {

using fx::Bytes;
using fx::operator+;
using SWFMovieData::CSymbol;
using SWFMovieData::CTextField;
using SWFMovieData::FontRecord;

// A tag object over a copy of its raw bytes.
template <typename T>
struct RawTag {
    // Holds the header and body together. It is declared before tag so that it is destroyed after
    // it, because tag is handed a pointer into this buffer, not a vector of its own.
    Bytes raw;
    T tag;
    // The header length isn't passed in but found as total size minus body size, so the same
    // constructor serves the short two-byte header and the long six-byte one that forceLong asks
    // for.
    RawTag(int code, const Bytes& body, bool forceLong = false) : raw(fx::Tag(code, body, forceLong))
    {
        raw.resize(raw.size());
        tag.SetRaw(code, static_cast<int>(body.size()), raw.data(), static_cast<int>(raw.size() - body.size()));
    }
};

// Writes bit fields with the stream writer into a byte vector.
struct BitWriter {
    // Zeroed room for 512 bytes, declared before s because s takes its address while the members
    // are being initialised. Changing the size means changing the number given to s as well.
    Bytes block = Bytes(512, 0);
    CSWFBitStream s{block.data(), 512};
    Bytes Done()
    {
        // Copies only what the stream reports as written, so the unused zeros of the block don't
        // become trailing body bytes.
        Bytes out(block.begin(), block.begin() + s.WrittenBytes());
        return out;
    }
};

// ---- PlaceObject2 / PlaceObject3 ----

TEST(PlaceObject2Codec, MinimalMoveHasItsExactBytes)
{
    TagPlaceObject2 tag;
    tag.m_move = 1;
    tag.m_depth = 5;
    ASSERT_EQ(tag.BuildBody(), 1);
    ASSERT_NE(tag.GetRawTag(), nullptr);
    const Bytes raw(tag.GetRawTag(), tag.GetRawTag() + tag.GetTotalLength());
    // The header word is 26 << 6 | 3 = 0x0683, stored low byte first as 83 06. The body is the
    // flag byte 0x01 for the move, then the depth 5 as two bytes. Fields whose flags are clear
    // take no space.
    EXPECT_EQ(raw, (Bytes{0x83, 0x06, 0x01, 0x05, 0x00}));   // code 26, length 3
    // BuildBody leaves the tag with a buffer that the test must release. Tags read through RawTag
    // need no such call, because their bytes belong to the vector.
    FreeTagBuffer(tag.GetRawTag());
}

// The fields must be appended in exactly this order, since the body has no markers between them:
// only the flag byte tells the reader which ones are present. 0xF6 sets every bit except 0x08
// (colour transform) and 0x01 (move).
TEST(PlaceObject2Codec, DecodesEveryFieldAndBorrowsTheClipActions)
{
    // flags: clip actions, clip depth, name, ratio, no cxform, matrix, character, no move
    Bytes body = {0xF6};
    fx::Put16(body, 3);                        // depth
    fx::Put16(body, 12);                       // character
    // In bits: no scale, no rotation, a field width of 00111 = 7, then 0010100 = 20 and 1011000 =
    // 88 - 128 = -40, and three padding bits. The ratio therefore starts on the next whole byte.
    body = body + Bytes{0x0E, 0x52, 0xC0};     // matrix: translate (20, -40)
    fx::Put16(body, 300);                      // ratio
    body = body + Bytes{'b', 'a', 'l', 'l', 0};
    fx::Put16(body, 9);                        // clip depth
    const Bytes actions = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00};
    body = body + actions;
    RawTag<TagPlaceObject2> t(26, body);
    ASSERT_EQ(t.tag.Decode(8, 0), 1);
    EXPECT_EQ(t.tag.m_depth, 3);
    EXPECT_EQ(t.tag.m_characterId, 12);
    EXPECT_FLOAT_EQ(t.tag.m_matrix.translateX, 20);
    EXPECT_FLOAT_EQ(t.tag.m_matrix.translateY, -40);
    // The matrix holds no scale, so the reader has to supply 1 here; a zero would collapse the
    // placed object.
    EXPECT_FLOAT_EQ(t.tag.m_matrix.scaleX, 1.0f);
    EXPECT_EQ(t.tag.m_ratio, 300);
    EXPECT_EQ(t.tag.m_name, "ball");
    EXPECT_EQ(t.tag.m_clipDepth, 9);
    EXPECT_EQ(t.tag.m_hasColorTransform, 0);
    EXPECT_EQ(t.tag.HasClipActions(), 1);
    // Clip actions have no length field of their own: they are whatever remains of the body after
    // the last flagged field. The block must point into the body and not own it, so it is valid
    // only while the tag's bytes are.
    SWF_BinaryCode* block = t.tag.GetClipActions();
    ASSERT_EQ(block->m_length, static_cast<int>(actions.size()));
    EXPECT_EQ(block->m_owned, 0);
    EXPECT_EQ(block->m_data, t.tag.GetBody() + (body.size() - actions.size()));
}

// Puts each argument into the returned text, so one string comparison shows what the codec passed
// on. It reads data[0], so it must be called with at least one byte.
std::string FakeDecompiler(const unsigned char* data, int length, int kind, int version, int outMode)
{
    return "kind " + std::to_string(kind) + " v" + std::to_string(version) + " len " + std::to_string(length) +
           " first " + std::to_string(data[0]) + " mode " + std::to_string(outMode);
}

TEST(PlaceObjectCodec, ClipActionsBecomeTextOnlyWhenDecompiling)
{
    Bytes body = {0x80};   // clip actions only
    fx::Put16(body, 2);
    body = body + Bytes{0x09, 0x00, 0x00, 0x00};
    // The PlaceObject3 form has a second flag byte before the depth. If it were not skipped, the
    // depth and the start of the actions would both be off by one, and the text would show another
    // length or first byte.
    Bytes body3 = {0x80, 0x00};
    fx::Put16(body3, 2);
    body3 = body3 + Bytes{0x09, 0x00, 0x00, 0x00};
    // The source is set for the whole process, not per tag. It is installed before the quiet tag
    // is decoded, so the empty text there comes from the second Decode argument being 0 and not
    // from a missing source.
    SetActionScriptSource(&FakeDecompiler);
    RawTag<TagPlaceObject2> quiet(26, body);
    quiet.tag.Decode(6, 0);
    EXPECT_EQ(quiet.tag.m_clipActionText, "");
    RawTag<TagPlaceObject2> two(26, body);
    two.tag.Decode(6, 1);
    EXPECT_EQ(two.tag.m_clipActionText, "kind 2 v6 len 4 first 9 mode 0");
    RawTag<TagPlaceObject3> three(70, body3);
    three.tag.Decode(9, 1);
    EXPECT_EQ(three.tag.m_clipActionText, "kind 2 v9 len 4 first 9 mode 0");
    // Taken out again so that later tests in this binary don't run with the fake still installed.
    SetActionScriptSource(nullptr);
}

TEST(PlaceObject2Codec, BodiesEndingEarlyReadZerosAndStayInside)
{
    // Every flag set but the body stops after the depth.
    for (size_t cut : {0u, 1u, 2u, 3u}) {
        Bytes body = {0xFF, 0x07, 0x00};
        body.resize(cut);
        auto raw = std::make_unique<uint8_t[]>(2 + cut);   // exact size for the sanitizer
        // Builds the short header by hand, low byte first. This works because cut is below 0x3F,
        // the length value that marks a long header; for cut 3 the bytes are 83 06.
        raw[0] = static_cast<uint8_t>((26 << 6 | cut) & 0xFF);
        raw[1] = static_cast<uint8_t>((26 << 6 | cut) >> 8);
        std::memcpy(raw.get() + 2, body.data(), cut);
        TagPlaceObject2 tag;
        tag.SetRaw(26, static_cast<int>(cut), raw.get(), 2);
        // Running out of body isn't reported as a failure: Decode still returns 1, and the fields
        // past the end take zero, an empty name and an empty action block.
        EXPECT_EQ(tag.Decode(8, 0), 1);
        EXPECT_EQ(tag.m_characterId, 0);
        EXPECT_EQ(tag.m_name, "");
        EXPECT_EQ(tag.GetClipActions()->m_length, 0);
    }
}

// PlaceObject2 bodies as {version, record, bytes} rows: the writer turns the record into
// exactly the bytes, the reader turns the bytes back into the record.
struct Place2Record {
    // Decides which of the other members take part. A member whose flag is clear is neither in the
    // row's bytes nor compared after reading, except the name, which must then come back empty.
    uint8_t flags;   // PlaceFlag bits
    uint16_t depth;
    uint16_t characterId;
    uint16_t ratio;
    std::string name;
    uint16_t clipDepth;
};

void Assign(TagPlaceObject2& tag, const Place2Record& r)
{
    // Sets the tag's presence fields from the bits. The values below are copied whether or not
    // their flag is set, so the writer has to go by the flags and not by nonzero values.
    UnpackPlaceFlags(tag, r.flags);
    tag.m_depth = r.depth;
    tag.m_characterId = r.characterId;
    tag.m_ratio = r.ratio;
    tag.m_name = r.name;
    tag.m_clipDepth = r.clipDepth;
}

TEST(PlaceObject2Codec, RecordsAndBytesRoundTrip)
{
    // The multi-byte values have different high and low bytes, so a swapped byte order would show:
    // ratio 0x1234 is written as 34 12 and depth 0x102 as 02 01. The flag byte 0x51 is clip depth
    // 0x40, ratio 0x10 and move 0x01.
    struct Row {
        const char* name;
        int version;
        Place2Record record;
        Bytes bytes;
    } rows[] = {
        {"new placement", 6, {kPlaceHasCharacter, 3, 5, 0, "", 0}, {0x02, 3, 0, 5, 0}},
        {"move with ratio and clip depth", 6, {kPlaceMove | kPlaceHasRatio | kPlaceHasClipDepth, 2, 0, 0x1234, "", 7},
         {0x51, 2, 0, 0x34, 0x12, 7, 0}},
        {"named placement", 6, {kPlaceHasName | kPlaceHasCharacter, 1, 9, 0, "ab", 0}, {0x22, 1, 0, 9, 0, 'a', 'b', 0}},
        {"named placement, version 5", 5, {kPlaceHasName | kPlaceHasCharacter, 0x102, 9, 0, "ab", 0},
         {0x22, 2, 1, 9, 0, 'a', 'b', 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TagPlaceObject2 in;
        Assign(in, row.record);
        ASSERT_EQ(in.BuildBody(), 1);
        EXPECT_EQ(Bytes(in.GetBody(), in.GetBody() + in.GetLength()), row.bytes);
        FreeTagBuffer(in.GetRawTag());

        // Reads from the expected bytes and not from the writer's output, so a mistake made the
        // same way in both directions can't cancel out.
        RawTag<TagPlaceObject2> out(kTagPlaceObject2, row.bytes);
        ASSERT_EQ(out.tag.Decode(row.version, 0), 1);
        // Packs the decoded presence fields back into one byte, which checks all eight flags at
        // once, including those that should have stayed clear.
        EXPECT_EQ(PackPlaceFlags(out.tag), row.record.flags);
        EXPECT_EQ(out.tag.m_depth, row.record.depth);
        if (row.record.flags & kPlaceHasCharacter) {
            EXPECT_EQ(out.tag.m_characterId, row.record.characterId);
        }
        if (row.record.flags & kPlaceHasRatio) {
            EXPECT_EQ(out.tag.m_ratio, row.record.ratio);
        }
        EXPECT_EQ(out.tag.m_name, row.record.name);
        if (row.record.flags & kPlaceHasClipDepth) {
            EXPECT_EQ(out.tag.m_clipDepth, row.record.clipDepth);
        }
    }
}

TEST(PlaceObject2Codec, WrittenFieldsDecodeToTheSameValues)
{
    TagPlaceObject2 in;
    // Setting a value doesn't by itself make BuildBody write it, so each presence field is set by
    // hand. The move flag is left at its default.
    in.m_hasCharacter = in.m_hasMatrix = in.m_hasColorTransform = in.m_hasRatio = in.m_hasName = 1;
    in.m_hasClipDepth = in.m_hasClipActions = 1;
    in.m_depth = 40;
    in.m_characterId = 77;
    // These factors are powers of two, so they survive the fixed-point form exactly and the
    // comparisons below test the codec and not rounding.
    in.m_matrix.scaleX = 0.5f;
    in.m_matrix.rotateSkew0 = 0.25f;
    in.m_matrix.translateX = -100;
    SWFColorTransform transform;
    transform.alphaMult = 0.5f;
    transform.redAdd = 64;
    in.SetColorTransform(transform);
    in.m_ratio = 65535;
    in.m_name = "caf\xC3\xA9";   // the locale's text (UTF-8 here)
    in.m_clipDepth = 41;
    const Bytes actions = {1, 2, 3, 4, 5, 0};
    // Only lends the bytes to the tag, so actions has to stay alive at least until BuildBody has
    // copied them into the new body.
    in.m_clipActions.SetBorrowed(actions.data(), static_cast<int32_t>(actions.size()));
    ASSERT_EQ(in.BuildBody(), 1);

    TagPlaceObject2 out;
    // Points at the buffer that in built and takes the header length from in, so the test doesn't
    // depend on the header form chosen. That buffer can therefore be freed only after the last
    // check on out.
    out.SetRaw(26, in.GetLength(), in.GetRawTag(), in.GetHeaderLength());
    ASSERT_EQ(out.Decode(6, 0), 1);
    EXPECT_EQ(out.m_depth, 40);
    EXPECT_EQ(out.m_characterId, 77);
    EXPECT_FLOAT_EQ(out.m_matrix.scaleX, 0.5f);
    EXPECT_FLOAT_EQ(out.m_matrix.scaleY, 1.0f);
    EXPECT_FLOAT_EQ(out.m_matrix.rotateSkew0, 0.25f);
    EXPECT_FLOAT_EQ(out.m_matrix.translateX, -100);
    EXPECT_FLOAT_EQ(out.ColorTransform().alphaMult, 0.5f);
    EXPECT_FLOAT_EQ(out.ColorTransform().redAdd, 64);
    EXPECT_EQ(out.m_ratio, 65535);
    EXPECT_EQ(out.m_clipDepth, 41);
    // The written bytes are UTF-8, but the decoded name is text of the current locale, so this
    // literal is the right answer only where that locale is UTF-8.
    if (rwplat::LocaleIsUtf8()) {
        EXPECT_EQ(out.m_name, "caf\xC3\xA9");
    }
    ASSERT_EQ(out.GetClipActions()->m_length, 6);
    // The clip actions are the body's own last bytes (a short body is decoded from a copy).
    EXPECT_EQ(out.GetClipActions()->m_data, out.GetBody() + out.GetLength() - 6);
    EXPECT_EQ(std::memcmp(out.GetClipActions()->m_data, actions.data(), 6), 0);
    // The name went out as UTF-8 with its NUL.
    const Bytes raw(in.GetRawTag(), in.GetRawTag() + in.GetTotalLength());
    const std::string text(raw.begin(), raw.end());
    // The length 6 is given explicitly: three letters, two bytes for the accented one and the NUL.
    // Without it the string would stop before the NUL and the terminator would go unchecked.
    EXPECT_NE(text.find(std::string("caf\xC3\xA9\0", 6)), std::string::npos);
    FreeTagBuffer(in.GetRawTag());
}

TEST(PlaceObject2Codec, NamesOfOldMoviesUseTheLegacyCodePage)
{
    if (!rwplat::LocaleIsUtf8())
        GTEST_SKIP() << "needs a UTF-8 (or C) locale";
    Bytes body = {0x20};   // has name
    fx::Put16(body, 1);
    body = body + Bytes{'c', 'a', 'f', 0xE9, 0};
    // The same bytes are read as versions 5 and 6, on either side of the encoding change. As a
    // single-byte code, 0xE9 is U+00E9, which is C3 A9 in UTF-8. In UTF-8 it opens a longer
    // sequence, which the NUL breaks off, so U+FFFD (EF BF BD) takes its place.
    RawTag<TagPlaceObject2> old(26, body);
    old.tag.Decode(5, 0);
    EXPECT_EQ(old.tag.m_name, "caf\xC3\xA9");
    RawTag<TagPlaceObject2> modern(26, body);
    modern.tag.Decode(6, 0);
    EXPECT_EQ(modern.tag.m_name, "caf\xEF\xBF\xBD");   // not UTF-8: replaced
}

// A filter list of one filter of the kind, with its fields (their values do not matter).
Bytes OneFilter(uint8_t kind, const Bytes& fields)
{
    // A list starts with its filter count, here 1, and each filter starts with its kind byte.
    return Bytes{1, kind} + fields;
}

// Every kind of filter is walked to the fields after the list (the blend mode and the clip
// actions); a list that cannot be walked keeps the rest of the body, and nothing after it
// is read.
TEST(PlaceObject3Codec, FilterListsOfEveryKindAreWalkedToTheFieldsAfterThem)
{
    // A filter has no length field, so the reader must know the size of each kind. Some sizes
    // depend on the data: two gradient colours take 2 * 5 bytes plus 19 fixed ones, and a 2 x 3
    // convolution takes 6 * 4 bytes for its cells besides 8 before and 5 after.
    const struct {
        const char* name;
        Bytes filters;
        bool walked;
    } cases[] = {
        {"drop shadow", OneFilter(0, Bytes(23, 0x11)), true},
        {"blur", OneFilter(1, Bytes(9, 0x11)), true},
        {"glow", OneFilter(2, Bytes(15, 0x11)), true},
        {"bevel", OneFilter(3, Bytes(27, 0x11)), true},
        {"gradient glow of two colours", OneFilter(4, Bytes{2} + Bytes(10 + 19, 0x11)), true},
        {"convolution of 2 x 3", OneFilter(5, Bytes{2, 3} + Bytes(8 + 24 + 5, 0x11)), true},
        {"colour matrix", OneFilter(6, Bytes(80, 0x11)), true},
        {"gradient bevel of one colour", OneFilter(7, Bytes{1} + Bytes(5 + 19, 0x11)), true},
        {"blur then glow", Bytes{2, 1} + Bytes(9, 0x11) + Bytes{2} + Bytes(15, 0x11), true},
        {"no filters", Bytes{0}, true},
        {"a filter of unknown kind", OneFilter(8, Bytes(9, 0x11)), false},
        {"a drop shadow cut short", OneFilter(0, Bytes(6, 0x11)), false},
    };
    const Bytes actions = {0xAA, 0xBB, 0xCC};
    for (const auto& c : cases) {
        Bytes body = {0x82, 0x03};   // clip actions and character; blend mode and filter list
        fx::Put16(body, 2);
        fx::Put16(body, 5);
        // Offset of the filter list: two flag bytes, two of depth and two of character id, so 6.
        // The decoded block must start here whether or not the walk succeeds.
        const size_t at = body.size();
        body = body + c.filters + Bytes{0x0C} + actions;
        RawTag<TagPlaceObject3> t(70, body);
        // An unwalkable list makes Decode return 0, but what was read before it, such as the
        // character id, stays valid. The drop shadow cut short has 6 field bytes and 4 following
        // ones, 10 where 23 are needed, so it can't be completed from its neighbours either.
        EXPECT_EQ(t.tag.Decode(9, 0), c.walked ? 1 : 0) << c.name;
        EXPECT_EQ(t.tag.m_characterId, 5) << c.name;
        EXPECT_EQ(t.tag.m_filters.m_data, t.tag.GetBody() + at) << c.name;
        // A walked list covers just its own bytes. An unwalked one runs to the end of the body:
        // for the unknown kind that is 2 + 9 bytes of list plus 4 after it, 15 in all.
        EXPECT_EQ(t.tag.m_filters.m_length, static_cast<int>(c.walked ? c.filters.size() : body.size() - at)) << c.name;
        EXPECT_EQ(t.tag.m_blendMode, c.walked ? 0x0C : 0) << c.name;
        EXPECT_EQ(t.tag.GetClipActions()->m_length, c.walked ? 3 : 0) << c.name;
    }
}

// A body built from decoded fields has the bytes it was decoded from.
TEST(PlaceObject3Codec, BodiesBuiltFromTheDecodedFieldsHaveTheirBytes)
{
    // Puts the two flag bytes and a fixed depth of 7 in front, so each row lists only what its
    // flags ask for.
    auto body = [](uint8_t flags, uint8_t flags3, const Bytes& rest) {
        Bytes b = {flags, flags3};
        fx::Put16(b, 7);
        return b + rest;
    };
    // The rows depend on field order. 0x67 in the third sets filters, blend mode, cache,
    // visibility and background colour, so after the filter come 05, 01, 00, four colour bytes and
    // the one action byte AA. The last row shows that an empty filter list is still written as a
    // zero count.
    const struct {
        const char* name;
        Bytes body;
    } cases[] = {
        {"class name, character and name", body(0x22, 0x08, Bytes{'a', '.', 'B', 0, 9, 0, 'n', 0})},
        {"image flag on a bitmap placed by id alone", body(0x02, 0x10, Bytes{0x05, 0x00})},
        {"every look, with clip actions", body(0x81, 0x67, OneFilter(1, Bytes(9, 0x22)) +
                                                             Bytes{0x05, 0x01, 0x00, 0x10, 0x20, 0x30, 0x40, 0xAA})},
        {"an empty filter list and visibility", body(0x01, 0x21, Bytes{0x00, 0x01})},
    };
    for (const auto& c : cases) {
        RawTag<TagPlaceObject3> read(70, c.body);
        ASSERT_EQ(read.tag.Decode(11, 0), 1) << c.name;
        TagPlaceObject3& tag = read.tag;
        // Builds from the same tag object that was decoded, whose filters and clip actions still
        // point into the old body. The RawTag keeps those bytes alive while the new body is made.
        ASSERT_EQ(tag.BuildBody(), 1) << c.name;
        EXPECT_EQ(Bytes(tag.GetBody(), tag.GetBody() + tag.GetLength()), c.body) << c.name;
        // After the build, GetRawTag gives the new buffer, not the vector's bytes, so this is the
        // one to release.
        FreeTagBuffer(tag.GetRawTag());
    }
}

TEST(PlaceObject3Codec, ClipActionsStartAfterTheOptionalBytes)
{
    struct Case {
        const char* name;
        uint8_t flags2;
        Bytes extra;       // bytes between the placement fields and the clip actions
        uint8_t blend;
    } cases[] = {
        {"cache as bitmap", 0x04, {0x01}, 0},
        {"blend mode and cache", 0x06, {0x0C, 0x01}, 0x0C},
        {"visible and background", 0x60, {0x01, 0x10, 0x20, 0x30, 0xFF}, 0},
    };
    for (const Case& c : cases) {
        // No character flag is set, so the optional bytes follow the depth directly. One
        // miscounted byte would shift the actions: if the cache byte were missed, they would be 4
        // bytes long and start with 0x01.
        Bytes body = {0x80, c.flags2};
        fx::Put16(body, 4);
        body = body + c.extra + Bytes{0xAA, 0xBB, 0xCC};
        RawTag<TagPlaceObject3> t(70, body);
        EXPECT_EQ(t.tag.Decode(11, 0), 1) << c.name;
        EXPECT_EQ(t.tag.m_depth, 4) << c.name;
        EXPECT_EQ(t.tag.m_blendMode, c.blend) << c.name;
        ASSERT_EQ(t.tag.GetClipActions()->m_length, 3) << c.name;
        EXPECT_EQ(t.tag.GetClipActions()->m_data[0], 0xAA) << c.name;
    }
}

TEST(PlaceObject3Codec, ClassNameWithImageAndCharacter)
{
    // The class name flag 0x08 is clear, yet a name is expected: the image flag with a printable
    // byte after the depth is enough. The id then follows the name's NUL.
    Bytes body = {0x02, 0x10};   // character; has image
    fx::Put16(body, 1);
    body = body + Bytes{'p', 'k', 'g', '.', 'B', 'm', 'p', 0};
    fx::Put16(body, 9);
    RawTag<TagPlaceObject3> t(70, body);
    EXPECT_EQ(t.tag.Decode(10, 0), 1);
    EXPECT_EQ(t.tag.m_className, "pkg.Bmp");
    EXPECT_EQ(t.tag.m_characterId, 9);
}

// Authoring tools set the image flag on a bitmap placed by its id alone: a control byte
// where a name would start is the id's low byte, not a name.
TEST(PlaceObject3Codec, ImageFlagOnABitmapPlacedByItsIdAlone)
{
    Bytes body = {0x06, 0x10};   // character and matrix; has image
    fx::Put16(body, 1);
    // Same flags in play as in the test above, but the byte after the depth is 0x01. Reading it as
    // a name would swallow the id and part of the matrix up to the next zero byte.
    fx::Put16(body, 1);
    body = body + Bytes{0x1C, 0xA2, 0x81, 0xD6, 0x00};
    RawTag<TagPlaceObject3> t(70, body);
    EXPECT_EQ(t.tag.Decode(10, 0), 1);
    EXPECT_EQ(t.tag.m_className, "");
    EXPECT_EQ(t.tag.m_characterId, 1);
    EXPECT_EQ(t.tag.m_depth, 1);
}

// ---- DefineSprite ----

// A sprite body parsed into a fresh clip of an empty movie, as the movie parser does.
struct SpriteParse {
    SWFMovieData::CMovie movie;
    // Kept on the heap and deleted by hand, so that the destructor can detach the tag first.
    // Declare the tag before the SpriteParse in a test: the clip is then gone before the tag it
    // points to.
    SWFMovieData::CMovieClip* clip = new SWFMovieData::CMovieClip(nullptr);
    std::vector<int> ids;
    std::vector<SWFMovieData::CSound*> sounds;
    std::vector<uint16_t*> slots;
    // Passed by address and starting at 1; a timeline with nothing unusual in it must leave it so.
    int supported = 1;

    SpriteParse() { movie.property = new SWFMovieData::CMovieProperty(); }
    ~SpriteParse()
    {
        clip->definingTag = nullptr;   // the tag lives on the stack here
        delete clip;
    }
    int Parse(TagDefineSprite& tag) { return tag.ParseInto(&movie, clip, &ids, &sounds, &slots, &supported, -1); }
};

TEST(DefineSpriteCodec, ParsesTheNestedTimelineIntoTheClip)
{
    Bytes body;
    fx::Put16(body, 7);
    fx::Put16(body, 2);
    // The nested tags follow the id and the frame count. The two frame tags match the count of 2,
    // and the end tag closes the inner timeline.
    body = body + fx::ShowFrame() + fx::ShowFrame() + fx::End();
    RawTag<TagDefineSprite> t(39, body);
    SpriteParse run;
    ASSERT_EQ(run.Parse(t.tag), 1);
    EXPECT_EQ(run.clip->spriteFlag, 1);
    EXPECT_EQ(run.clip->characterId, 7);
    EXPECT_EQ(t.tag.m_frameCount, 2);
    EXPECT_EQ(run.clip->definingTag, &t.tag);
    EXPECT_EQ(run.supported, 1);
}

TEST(DefineSpriteCodec, ShortBodiesParseAsEmptyTimelines)
{
    // No body at all, half an id, and an id with half a frame count. The missing bytes count as
    // zeros and no nested tags follow, so the parse succeeds.
    for (const Bytes& body : {Bytes{}, Bytes{7}, Bytes{7, 0, 1}}) {
        RawTag<TagDefineSprite> t(39, body);
        SpriteParse run;
        EXPECT_EQ(run.Parse(t.tag), 1);
    }
}

TEST(DefineSpriteCodec, BuildFromPutsTheIdBeforeTheTimeline)
{
    TagDefineSprite tag;
    tag.SetCharacterId(0x0203);
    const Bytes timeline = {0x01, 0x00, 0x40, 0x00, 0x00, 0x00};
    ASSERT_EQ(tag.BuildFrom(timeline.data(), static_cast<int>(timeline.size())), 1);
    const Bytes raw(tag.GetRawTag(), tag.GetRawTag() + tag.GetTotalLength());
    // The header word is 39 << 6 | 8 = 0x09C8, where 8 is the two id bytes plus the six given
    // ones. The id 0x0203 goes low byte first, and the timeline, already holding its frame count,
    // is copied unchanged.
    EXPECT_EQ(raw, (Bytes{0xC8, 0x09, 0x03, 0x02, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00}));
    FreeTagBuffer(tag.GetRawTag());
}

// ---- static text ----

// The model's symbol list with one font (id 1) whose code table is "ABCD".
struct FontFixture {
    std::vector<CSymbol*> symbols;
    FontRecord* font;
    FontFixture()
    {
        font = new FontRecord(nullptr);
        font->characterId = 1;
        font->family = "Serif";
        font->style = 2;
        font->codeCount = 4;
        // Takes its size from codeCount, so it has to come after that assignment and before the
        // codes are filled in.
        font->ResizeCodes();
        const char* codes = "ABCD";
        for (int i = 0; i < 4; ++i)
            font->codes[i] = static_cast<uint16_t>(codes[i]);
        font->advances = new int16_t[4]{512, 1024, 512, 256};
        font->ascent = 800;
        font->descent = 224;
        // From here on the list owns the font, which the destructor deletes through it. A test
        // that empties the list must delete the font itself.
        symbols.push_back(font);
    }
    ~FontFixture()
    {
        for (CSymbol* s : symbols)
            delete s;
    }
};

struct Record {
    // Bits used here: 0x08 font and height, 0x04 colour, 0x02 y, 0x01 x. 0x80 marks a text record.
    // A member whose bit is clear is not written, whatever its value.
    uint8_t flags;
    int x = 0;
    int y = 0;
    int height = 200;
    std::vector<int> glyphs;
};

// A DefineText body: id 5, bounds (0, 2000, 0, 1000), identity matrix, glyph bits 4,
// advance bits 8, the records, the end byte.
Bytes TextBody(const std::vector<Record>& records, int version = 1)
{
    BitWriter w;
    w.s.WriteUI16(5);
    w.s.WriteRect(SWFRect{0, 2000, 0, 1000});
    w.s.WriteMatrix(SWFMatrix{});
    w.s.PadByte();
    // Four bits per glyph index allow 0 to 15, more than the font's four codes, so a test can
    // write an index that is valid in the stream but beyond the table.
    w.s.WriteUI8(4);
    w.s.WriteUI8(8);
    for (const Record& r : records) {
        w.s.WriteUI8(r.flags);
        if (r.flags & 0x08)
            w.s.WriteUI16(1);
        // Version 2 colours carry a fourth byte for alpha. Version 1 has none, and its runs are
        // read as opaque.
        if (r.flags & 0x04) {
            w.s.WriteUI8(0x10);
            w.s.WriteUI8(0x20);
            w.s.WriteUI8(0x30);
            if (version == 2)
                w.s.WriteUI8(0x80);
        }
        if (r.flags & 0x01)
            w.s.WriteUI16(static_cast<uint16_t>(static_cast<int16_t>(r.x)));
        if (r.flags & 0x02)
            w.s.WriteUI16(static_cast<uint16_t>(static_cast<int16_t>(r.y)));
        // Shares the font's flag bit but comes after the offsets, not next to the font id. Writing
        // it earlier would shift x and y.
        if (r.flags & 0x08)
            w.s.WriteUI16(static_cast<uint16_t>(r.height));
        w.s.WriteUI8(static_cast<uint32_t>(r.glyphs.size()));
        for (int g : r.glyphs) {
            w.s.PutBits(static_cast<uint32_t>(g), 4);
            w.s.PutBits(100, 8);
        }
        // Each record starts on a byte boundary. A glyph takes 4 + 8 = 12 bits, so an odd number
        // of glyphs would otherwise leave the next flag byte half a byte off.
        w.s.PadByte();
    }
    w.s.WriteUI8(0);
    return w.Done();
}

struct ParsedText {
    FontFixture fonts;
    RawTag<TagDefineText> t;
    CTextField* field = new CTextField(nullptr);
    explicit ParsedText(const std::vector<Record>& records) : t(11, TextBody(records))
    {
        EXPECT_EQ(t.tag.ParseInto(field, &fonts.symbols, 8), 1);
    }
    ~ParsedText()
    {
        // The tag is a member of this struct and not a heap object, so the field has to let go of
        // it before being deleted.
        field->definingTag = nullptr;
        delete field;
    }
};

TEST(StaticTextCodec, RecordsBecomeLinesOfRuns)
{
    // 0x8F carries everything, 0x86 drops font and x, 0x83 drops font and colour. The zero heights
    // in the later records are never written, so those runs keep the font and the height 200 from
    // the first.
    ParsedText p({{0x8F, 40, 1000, 200, {0, 1}},        // font, colour, x, y
                  {0x86, 0, 1000, 0, {2}},              // colour and y only: same line
                  {0x83, 500, 1400, 0, {3, 3}}});       // x and y: a new line
    EXPECT_EQ(p.t.tag.GetCharacterId(), 5);
    // Parsing widens the stored rectangle: xMax 2000 + 120 = 2120 and yMin 0 + 40 = 40. The writer
    // takes the same amounts off again.
    EXPECT_EQ(p.field->bounds.xMax, 2120);               // bounds enlarged
    EXPECT_EQ(p.field->bounds.yMin, 40);
    EXPECT_EQ(p.t.tag.m_textBounds.xMax, 2120);
    ASSERT_EQ(p.field->lines.size(), 2u);
    const auto* first = p.field->lines[0];
    ASSERT_EQ(first->runs.size(), 2u);
    EXPECT_EQ(first->xStart, 40);
    EXPECT_EQ(first->runs[0]->text, "AB");
    EXPECT_EQ(first->runs[0]->characterCount, 2);
    EXPECT_EQ(first->runs[0]->fontName, "Serif");
    EXPECT_EQ(first->runs[0]->fontStyle, 2);
    EXPECT_EQ(first->runs[0]->height, 200);
    EXPECT_EQ(first->runs[0]->red, 0x10);
    EXPECT_EQ(first->runs[0]->alpha, 255);
    EXPECT_EQ(first->runs[1]->text, "C");
    EXPECT_EQ(first->runs[1]->height, 200);              // carried over
    ASSERT_EQ(p.field->lines[1]->runs.size(), 1u);
    EXPECT_EQ(p.field->lines[1]->xStart, 500);
    EXPECT_EQ(p.field->lines[1]->runs[0]->text, "DD");
    ASSERT_EQ(p.field->dependencies.size() > 0, true);
}

TEST(StaticTextCodec, GlyphBeyondTheCodeTableDropsTheRun)
{
    // Glyph 9 has no entry in the four-code table. Its run is left out, but its bits are still
    // consumed, so the third record is found and goes on with the same font on the same line.
    ParsedText p({{0x8F, 0, 1000, 200, {0}}, {0x80, 0, 0, 0, {9}}, {0x80, 0, 0, 0, {1}}});
    ASSERT_EQ(p.field->lines.size(), 1u);
    ASSERT_EQ(p.field->lines[0]->runs.size(), 2u);
    EXPECT_EQ(p.field->lines[0]->runs[0]->text, "A");
    EXPECT_EQ(p.field->lines[0]->runs[1]->text, "B");
}

TEST(StaticTextCodec, RaisedAndLoweredRunsBecomeScripts)
{
    // The baseline isn't simply the first run's y. A run 200 higher, a full text height, is a
    // superscript and gets height 400. One only 10 higher becomes the baseline itself, which turns
    // its neighbours at 1000 into subscripts of height 308.
    struct Case {
        const char* name;
        int y[3];
        uint8_t script[3];
        uint16_t height[3];
    } cases[] = {
        {"superscript", {1000, 1000, 800}, {0, 0, 1}, {200, 200, 400}},
        {"baseline pulled up, subscript", {1000, 1000, 1010}, {0, 0, 2}, {200, 200, 308}},
        {"slightly raised run sets the baseline", {1000, 990, 1000}, {2, 0, 2}, {308, 200, 308}},
    };
    for (const Case& c : cases) {
        // The later records set y but not x, which is what keeps all three runs on one line.
        ParsedText p({{0x8F, 0, c.y[0], 200, {0}}, {0x82, 0, c.y[1], 0, {1}}, {0x82, 0, c.y[2], 0, {2}}});
        ASSERT_EQ(p.field->lines.size(), 1u) << c.name;
        ASSERT_EQ(p.field->lines[0]->runs.size(), 3u) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p.field->lines[0]->runs[i]->script, c.script[i]) << c.name << " run " << i;
            EXPECT_EQ(p.field->lines[0]->runs[i]->height, c.height[i]) << c.name << " run " << i;
        }
    }
}

TEST(StaticTextCodec, UnknownFontEndsDecodingQuietly)
{
    Bytes body = TextBody({{0x8F, 0, 1000, 200, {0}}, {0x83, 0, 1300, 0, {1}}});
    // Point the font id of the first record at a font that does not exist.
    RawTag<TagDefineText> t(11, body);
    FontFixture none;
    // The records still ask for font id 1, but the lookup now finds nothing. Clearing comes before
    // the delete so that the fixture's destructor doesn't free the font a second time.
    none.symbols.clear();
    delete none.font;
    auto* field = new CTextField(nullptr);
    EXPECT_EQ(t.tag.ParseInto(field, &none.symbols, 8), 1);
    EXPECT_TRUE(field->lines.empty());
    field->definingTag = nullptr;
    delete field;
}

TEST(StaticTextCodec, HostileBodiesStayInside)
{
    // Records that claim glyphs, fonts and colours the body does not hold.
    const Bytes bodies[] = {{}, {5, 0}, {5, 0, 0xF8}, TextBody({{0x8F, 0, 0, 200, {0, 1, 2}}})};
    for (Bytes body : bodies) {
        if (body.size() > 20)
            body.resize(body.size() - 3);
        // Exactly the tag's size, so a sanitizer catches a read even one byte past the end. The 6
        // is the long header that the forced form below always has.
        auto raw = std::make_unique<uint8_t[]>(body.size() + 6);
        const Bytes tag = fx::Tag(11, body, true);
        std::memcpy(raw.get(), tag.data(), tag.size());
        TagDefineText text;
        text.SetRaw(11, static_cast<int>(body.size()), raw.get(), 6);
        FontFixture fonts;
        auto* field = new CTextField(nullptr);
        EXPECT_EQ(text.ParseInto(field, &fonts.symbols, 8), 1);
        field->definingTag = nullptr;
        delete field;
    }
}

// Fonts for the writer: the fixture's font under character id 1.
struct FixtureFonts : CTextFonts {
    FontRecord* font;
    explicit FixtureFonts(FontRecord* f) : font(f) {}
    FontRecord* GetFontSymbol(const std::string& family, int style, uint16_t* id) override
    {
        // Both family and style must match. On a miss the id is left untouched, so callers may use
        // it only with a non-null result.
        if (family != font->family || style != font->style)
            return nullptr;
        *id = 1;
        return font;
    }
    int MaxFontCodeCount() override { return font->codeCount; }
    // Integer arithmetic gives an upper bound in steps of 20: height 200 gives 220 and height 240
    // gives 260. The added 20 keeps it above the true width after rounding down.
    int MaxGlyphWidth(int height) override { return height * 1024 / 1024 / 20 * 20 + 20; }
};

TEST(StaticTextCodec, WrittenTextReadsBackWithTheOriginalBounds)
{
    ParsedText p({{0x8F, 0, 1000, 200, {0, 1}}, {0x86, 0, 1000, 0, {2}}, {0x83, 0, 1400, 0, {3}}});
    FixtureFonts fonts(p.fonts.font);
    TagDefineText2 out;
    out.SetCharacterId(5);
    ASSERT_EQ(BuildStaticText(&out, kTagDefineText2, p.field, &fonts, 2), 1);
    EXPECT_EQ(out.GetCode(), 33);

    TagDefineText2 back;
    // Reads straight from the buffer that out built, which is why that buffer is freed only at the
    // end of the test.
    back.SetRaw(33, out.GetLength(), out.GetRawTag(), out.GetHeaderLength());
    auto* field = new CTextField(nullptr);
    ASSERT_EQ(back.ParseInto(field, &p.fonts.symbols, 8), 1);
    // Written with xMax - 120 and yMin - 40: read back to the model's bounds.
    EXPECT_EQ(back.m_textBounds.xMax, p.field->bounds.xMax);
    EXPECT_EQ(back.m_textBounds.yMin, p.field->bounds.yMin);
    std::string all;
    for (const auto* line : field->lines)
        for (const auto* run : line->runs)
            all += run->text;
    EXPECT_EQ(all, "ABCD");
    EXPECT_EQ(field->lines.size(), 2u);
    field->definingTag = nullptr;
    delete field;
    FreeTagBuffer(out.GetRawTag());
}

// A model line of one run with the given text, written and read back.
std::vector<std::string> WriteAndReadLines(FontFixture& fonts, const std::string& text, int32_t xMax)
{
    CTextField field(nullptr);
    field.bounds = SWFRect{0, xMax, 0, 400};
    auto* line = new SWFMovieData::TextLineRecord();
    auto* run = new SWFMovieData::TextRunRecord();
    // Name and style must equal the fixture font's, or the font lookup fails and the run is left
    // out of the written tag.
    run->fontName = "Serif";
    run->fontStyle = 2;
    run->height = 240;
    run->text = text;
    // Kept equal to the text's length; the model stores the count beside the string and doesn't
    // derive it here.
    run->characterCount = static_cast<uint16_t>(text.size());
    line->runs.push_back(run);
    field.lines.push_back(line);
    FixtureFonts source(fonts.font);
    TagDefineText2 out;
    out.SetCharacterId(9);
    EXPECT_EQ(BuildStaticText(&out, kTagDefineText2, &field, &source, 2), 1);
    TagDefineText2 back;
    back.SetRaw(33, out.GetLength(), out.GetRawTag(), out.GetHeaderLength());
    auto* read = new CTextField(nullptr);
    EXPECT_EQ(back.ParseInto(read, &fonts.symbols, 8), 1);
    std::vector<std::string> lines;
    // Joins the runs of each line, so callers see where lines break but not how the text was
    // divided into runs within a line.
    for (const auto* l : read->lines) {
        std::string t;
        for (const auto* r : l->runs)
            t += r->text;
        lines.push_back(t);
    }
    read->definingTag = nullptr;
    delete read;
    FreeTagBuffer(out.GetRawTag());
    return lines;
}

TEST(StaticTextCodec, LongLinesWrapIntoSegmentsAndKeepEveryCharacter)
{
    FontFixture fonts;
    // At height 240 the fixture's width bound is 260, so 24 characters need at most 6240: far
    // below 100000 and, even at half that bound, above 1500.
    const std::string text = "ABCDABCDABCDABCDABCDABCD";
    // Wide enough for everything: one line.
    EXPECT_EQ(WriteAndReadLines(fonts, text, 100000), std::vector<std::string>{text});
    // Narrow: several segments, each starting a line of its own, nothing lost.
    const auto wrapped = WriteAndReadLines(fonts, text, 1500);
    ASSERT_GT(wrapped.size(), 1u);
    std::string joined;
    for (const std::string& l : wrapped)
        joined += l;
    EXPECT_EQ(joined, text);
    // Narrower than one character: still every character, one per segment at most.
    const auto single = WriteAndReadLines(fonts, "ABCD", 10);
    std::string all;
    for (const std::string& l : single)
        all += l;
    EXPECT_EQ(all, "ABCD");
}

TEST(StaticTextCodec, RunsLongerThanAGlyphCountByteAreSplit)
{
    FontFixture fonts;
    // One count byte holds at most 255 glyphs, so 600 need at least three records. These must read
    // back as one line, so the continuations may not look like the start of a new one.
    const std::string text(600, 'B');
    const auto lines = WriteAndReadLines(fonts, text, 10000000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], text);
}

TEST(StaticTextCodec, MissingFontLeavesTheRunOutButEndsTheRecords)
{
    // Without any fonts: the header part and the end byte.
    ParsedText p({{0x8F, 0, 1000, 200, {0, 1}}, {0x83, 0, 1400, 0, {2}}});
    TagDefineText out;
    ASSERT_EQ(BuildStaticText(&out, kTagDefineText, p.field, nullptr, 1), 1);
    ASSERT_NE(out.GetRawTag(), nullptr);
    // Walks the header parts with the reader, so the position of the end byte doesn't have to be
    // worked out from the bit widths of the rectangle and matrix.
    CSWFBitStream s(out.GetBody(), out.GetLength());
    s.ReadUI16();
    SWFRect r;
    s.ReadRect(r);
    SWFMatrix m;
    s.ReadMatrix(m);
    // The matrix can stop in the middle of a byte, while the two bit-count bytes after it start on
    // a whole one.
    s.AlignByte();
    s.ReadUI8();
    s.ReadUI8();
    EXPECT_EQ(s.ReadUI8(), 0);
    EXPECT_TRUE(s.AtEnd());
    FreeTagBuffer(out.GetRawTag());

    // A run of a font the write does not hold is left out; the other lines stay.
    p.field->lines[0]->runs[0]->fontName = "Unknown";
    // Its lookup returns null for the renamed run "AB", so only "C" from the second line is left
    // to read back.
    FixtureFonts fonts(p.fonts.font);
    TagDefineText2 second;
    ASSERT_EQ(BuildStaticText(&second, kTagDefineText2, p.field, &fonts, 2), 1);
    EXPECT_EQ(second.GetBody()[second.GetLength() - 1], 0);
    TagDefineText2 back;
    back.SetRaw(33, second.GetLength(), second.GetRawTag(), second.GetHeaderLength());
    auto* field = new CTextField(nullptr);
    ASSERT_EQ(back.ParseInto(field, &p.fonts.symbols, 8), 1);
    std::string all;
    for (const auto* line : field->lines)
        for (const auto* run : line->runs)
            all += run->text;
    EXPECT_EQ(all, "C");
    field->definingTag = nullptr;
    delete field;
    FreeTagBuffer(second.GetRawTag());
}

}  // namespace
