// Tag headers (reading and writing), the class chosen per code with its display name and
// family answers, and the small field decoders of the tag family.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "swf/io/BitStream.h"
#include "tagstream_fixture.h"

using namespace tagstream;

namespace {

// One row per header choice: the first four fields feed Alloc, the last two hold the expected
// result. head is the first 16-bit word of the tag, with the code in the upper ten bits and the
// short length, or 0x3F, in the lower six.
struct AllocCase {
    const char* what;
    int code;
    int length;
    bool viaTagDoAction;
    int headerLength;
    uint16_t head;
};

// Test names and failure messages show the case by its description.
void PrintTo(const AllocCase& c, std::ostream* os)
{
    *os << c.what;
}

class TagAllocTest : public ::testing::TestWithParam<AllocCase> {};

TEST_P(TagAllocTest, ChoosesHeaderFormAndWritesIt)
{
    const AllocCase& c = GetParam();
    // Both branches need a common pointer type, hence the cast. The calls below go through TagBase
    // whichever class was created.
    std::unique_ptr<TagBase> tag(c.viaTagDoAction ? static_cast<TagBase*>(new TagDoAction()) : new TagBase());
    EXPECT_EQ(1, tag->Alloc(c.code, c.length));
    ASSERT_NE(nullptr, tag->GetRawTag());
    EXPECT_EQ(c.code, tag->GetCode());
    EXPECT_EQ(c.length, tag->GetLength());
    EXPECT_EQ(c.headerLength, tag->GetHeaderLength());
    EXPECT_EQ(c.headerLength + c.length, tag->GetTotalLength());
    EXPECT_EQ(tag->GetRawTag() + c.headerLength, tag->GetBody());
    const uint8_t* raw = tag->GetRawTag();
    // The word is put together byte by byte, low byte first, so the check does not depend on the
    // host's byte order. Code 2 with length 62 gives 128 + 62 = 190, stored as BE 00.
    EXPECT_EQ(c.head, static_cast<uint16_t>(raw[0] | (raw[1] << 8)));
    if (c.headerLength == 6) {
        // raw[5] is widened to unsigned before the shift, since a set top bit would not fit in an
        // int. A length of 70000 is 0x11170 and is stored as 70 11 01 00.
        uint32_t stored = raw[2] | (raw[3] << 8) | (raw[4] << 16) | (static_cast<uint32_t>(raw[5]) << 24);
        EXPECT_EQ(static_cast<uint32_t>(c.length), stored);
    }
    // The allocator's block is zero-filled behind the header.
    for (int i = 0; i < c.length; ++i)
        ASSERT_EQ(0, tag->GetBody()[i]);
    // The unique_ptr deletes only the tag object; its block is released here by hand, after the
    // last read through raw and GetBody.
    FreeTagBuffer(tag->GetRawTag());
}

// The values sit on both sides of the limit: 63 equals 0x3F, the mark of a long header, so it
// can't also serve as a short length. The DoAction row shows a three-byte body that still gets six
// header bytes.
INSTANTIATE_TEST_SUITE_P(
    Forms, TagAllocTest,
    ::testing::Values(AllocCase{"empty body", 9, 0, false, 2, 9 << 6},
                      AllocCase{"62 is the last short length", 2, 62, false, 2, (2 << 6) | 62},
                      AllocCase{"63 is long", 2, 63, false, 6, (2 << 6) | 0x3F},
                      AllocCase{"large body", 39, 70000, false, 6, (39 << 6) | 0x3F},
                      AllocCase{"DoAction is always long", 12, 3, true, 6, (12 << 6) | 0x3F}),
    [](const ::testing::TestParamInfo<AllocCase>& info) {
        std::string name = info.param.what;
        // googletest accepts only letters, digits and underscores here, so "63 is long" becomes
        // "63_is_long". The descriptions must stay distinct after this replacement. The cast
        // matters because isalnum is undefined for negative char values.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(TagAlloc, ExplicitFormsIgnoreTheLength)
{
    TagBase longTag;
    // Three bytes would fit the short form, yet the low six bits must hold 0x3F. The word is 59 *
    // 64 + 63 = 3839, stored as FF 0E.
    longTag.AllocLong(59, 3);
    EXPECT_EQ(6, longTag.GetHeaderLength());
    EXPECT_EQ((59 << 6) | 0x3F, longTag.GetRawTag()[0] | (longTag.GetRawTag()[1] << 8));
    FreeTagBuffer(longTag.GetRawTag());

    TagBase shortTag;
    // With length 0 the low six bits stay clear, so the word is just 1 * 64 = 0x0040.
    shortTag.AllocShort(1, 0);
    EXPECT_EQ(2, shortTag.GetHeaderLength());
    EXPECT_EQ(1 << 6, shortTag.GetRawTag()[0] | (shortTag.GetRawTag()[1] << 8));
    FreeTagBuffer(shortTag.GetRawTag());
}

TEST(TagHeader, ReadsShortLongAndTruncatedHeaders)
{
    int code = -1, headerLength = -1;
    uint32_t length = 0;

    // Read low byte first this is 0x0243 = 579, and 579 = 9 * 64 + 3.
    const uint8_t shortForm[] = {0x43, 0x02};   // code 9, length 3
    ASSERT_TRUE(ReadTagHeader(shortForm, sizeof shortForm, code, length, headerLength));
    EXPECT_EQ(9, code);
    EXPECT_EQ(3u, length);
    EXPECT_EQ(2, headerLength);

    // A long header whose length would fit the short form stays long.
    const uint8_t longSmall[] = {0xBF, 0x00, 0x05, 0x00, 0x00, 0x00};
    // 0x00BF is 191 = 2 * 64 + 63, so the low bits announce a long header and the next four bytes
    // give the length, 5.
    ASSERT_TRUE(ReadTagHeader(longSmall, sizeof longSmall, code, length, headerLength));
    EXPECT_EQ(2, code);
    EXPECT_EQ(5u, length);
    EXPECT_EQ(6, headerLength);

    // Lengths are unsigned: the top bit is a length, not a sign.
    const uint8_t huge[] = {0xBF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    // The call succeeds although only the six header bytes exist. ReadTagHeader checks that the
    // header is complete, not that the body fits, so a caller has to compare the length with the
    // bytes left.
    ASSERT_TRUE(ReadTagHeader(huge, sizeof huge, code, length, headerLength));
    EXPECT_EQ(0xFFFFFFFFu, length);

    // A header needs two bytes, and six once the low bits are 0x3F. One byte less makes the call
    // fail, as does a null pointer with size 0.
    EXPECT_FALSE(ReadTagHeader(shortForm, 1, code, length, headerLength));
    EXPECT_FALSE(ReadTagHeader(longSmall, 5, code, length, headerLength));
    EXPECT_FALSE(ReadTagHeader(nullptr, 0, code, length, headerLength));
}

struct KindCase {
    int code;
    const char* name;
    int isDefinition;
    int isControl;
};

TEST(TagFactory, EveryCodeGetsItsClassNameAndFamily)
{
    // A tag may belong to neither family, as DoAction and the sound blocks do, but no row claims
    // both. Codes 3 and 1023 show the fallback name; 1023 is the largest code that ten bits can
    // hold. A new tag class needs its row here.
    const KindCase cases[] = {
        {0, "End", 0, 1},                 {1, "ShowFrame", 0, 1},
        {2, "DefineShape", 1, 0},         {4, "PlaceObject", 0, 1},
        {5, "RemoveObject", 0, 1},        {6, "DefBits", 1, 0},
        {7, "DefineButton", 1, 0},        {8, "JpegTables", 0, 0},
        {9, "BackGroundColor", 0, 1},     {10, "DefineFont", 1, 0},
        {11, "DefineText", 1, 0},         {12, "DoAction", 0, 0},
        {13, "DefineFontInfo", 0, 0},     {14, "DefineSound", 1, 0},
        {15, "StartSound", 0, 0},         {17, "DefineButtonSound", 0, 0},
        {18, "SoundStreamHead", 1, 0},    {19, "SoundStreamBlock", 0, 0},
        {20, "DefBitsLossless", 1, 0},    {21, "DefBitsJpeg2", 1, 0},
        {22, "DefineShape2", 1, 0},       {26, "PlaceObject2", 0, 1},
        {28, "RemoveObject2", 0, 1},      {32, "DefineShape3", 1, 0},
        {33, "DefineText2", 1, 0},        {34, "DefineButton2", 1, 0},
        {35, "DefBitsJpeg3", 1, 0},       {36, "DefBitsLossLess2", 1, 0},
        {37, "DefineEditText", 1, 0},     {39, "DefineSprite", 1, 0},
        {43, "FrameLabel", 0, 1},         {45, "SoundStreamHead2", 1, 0},
        {46, "DefineMorphShape", 1, 0},   {48, "DefineFont2", 1, 0},
        {56, "ExportAssets", 0, 0},       {59, "DoInitAction", 0, 0},
        {60, "DefineVideoStream", 1, 0},  {61, "VideoFrame", 0, 0},
        {62, "DefineFontInfo2", 0, 0},    {70, "PlaceObject3", 0, 1},
        {75, "DefineFont3", 1, 0},        {82, "DoABC", 0, 0},
        {83, "DefineShape4", 1, 0},       {84, "DefineMorphShape2", 1, 0},
        {3, "Unknown", 0, 0},             {77, "Metadata", 0, 0},
        {1023, "Unknown", 0, 0},
    };
    uint8_t body[4] = {0};
    for (const KindCase& c : cases) {
        TagBase raw;
        // The code comes from SetRaw alone: the bytes are zero and would decode as code 0. Header
        // length 2 plus body length 2 exactly covers the array.
        raw.SetRaw(c.code, 2, body, 2);
        std::unique_ptr<TagBase> tag(CreateTagObject(raw));
        // All rows share the same assertions, so the trace is what tells which code failed.
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(c.name, tag->GetName());
        EXPECT_EQ(c.isDefinition, tag->IsDefinitionTag());
        EXPECT_EQ(c.isControl, tag->IsControlTag());
        // The raw fields are copied, nothing else.
        EXPECT_EQ(c.code, tag->GetCode());
        // Equal addresses show that the new tag points at the caller's bytes instead of copying
        // them. The buffer therefore has to outlive the tag, and as it is on the stack here, the
        // tag must not free it.
        EXPECT_EQ(body, tag->GetRawTag());
    }
}

TEST(TagFamily, QueriesTheProgramReliesOn)
{
    uint8_t body[4] = {0};
    TagBase raw;
    // The lambda reuses one raw tag for every call. That is fine because each created object keeps
    // its own copy of the raw fields, so place still works after place2 is made.
    auto make = [&](int code) {
        raw.SetRaw(code, 0, body, 2);
        return std::unique_ptr<TagBase>(CreateTagObject(raw));
    };
    auto place = make(kTagPlaceObject);
    // The cast tests the class hierarchy as well as the answers; p1 only borrows the object that
    // place owns.
    auto* p1 = dynamic_cast<CPlaceObjectTagBase*>(place.get());
    ASSERT_NE(nullptr, p1);
    EXPECT_EQ(1, p1->IsPlaceObjectTag());
    EXPECT_EQ(0, p1->HasClipActions());
    EXPECT_EQ(nullptr, p1->GetClipActions());

    auto place2 = make(kTagPlaceObject2);
    auto* p2 = dynamic_cast<CPlaceObjectTagBase*>(place2.get());
    ASSERT_NE(nullptr, p2);
    EXPECT_EQ(1, p2->IsPlaceObject2());
    // Unlike PlaceObject, this tag gives a clip-action object even before any field was parsed.
    EXPECT_NE(nullptr, p2->GetClipActions());
    EXPECT_EQ(1, p2->GetDepth());   // PlaceObject2 starts at depth 1

    auto remove = make(kTagRemoveObject2);
    auto* r = dynamic_cast<CDisplayListTag*>(remove.get());
    ASSERT_NE(nullptr, r);
    // Removals share the CDisplayListTag base with placements, so code holding that base tells
    // them apart by these two answers.
    EXPECT_EQ(0, r->IsPlaceObjectTag());
    EXPECT_EQ(1, r->IsRemoveObjectTag());

    auto shape4 = make(kTagDefineShape4);
    EXPECT_EQ(1, dynamic_cast<CShapeTagBase*>(shape4.get())->IsDefineShape4());
    auto shape3 = make(kTagDefineShape3);
    // Shape 3 has the same base class as shape 4, so the base alone does not identify the version;
    // the query does.
    EXPECT_EQ(0, dynamic_cast<CShapeTagBase*>(shape3.get())->IsDefineShape4());
    auto morph2 = make(kTagDefineMorphShape2);
    EXPECT_EQ(1, dynamic_cast<CMorphShapeTagBase*>(morph2.get())->IsDefineMorphShape2());
    auto text = make(kTagDefineText);
    EXPECT_EQ(1, dynamic_cast<CTextTagBase*>(text.get())->IsStaticText());
    auto edit = make(kTagDefineEditText);
    EXPECT_EQ(0, dynamic_cast<CTextTagBase*>(edit.get())->IsStaticText());
    auto sound = make(kTagDefineSound);
    EXPECT_EQ(1, dynamic_cast<CSoundTagBase*>(sound.get())->IsEventSound());
    auto head = make(kTagSoundStreamHead2);
    EXPECT_EQ(0, dynamic_cast<CSoundTagBase*>(head.get())->IsEventSound());
    auto button = make(kTagDefineButton);
    EXPECT_EQ(1, dynamic_cast<CButtonTagBase*>(button.get())->HasTrackMode());
    auto abc = make(kTagDoABC);
    EXPECT_EQ(1, dynamic_cast<CActionTagBase*>(abc.get())->IsDoABC());
    auto action = make(kTagDoAction);
    EXPECT_EQ(0, dynamic_cast<CActionTagBase*>(action.get())->IsDoABC());
    auto info = make(kTagDefineFontInfo2);
    // A font info tag is no CDefinitionTag, which agrees with the 0 for code 62 in the table
    // above.
    EXPECT_EQ(nullptr, dynamic_cast<CDefinitionTag*>(info.get()));
    EXPECT_EQ(1, dynamic_cast<CFontInfTagBase*>(info.get())->IsDefineFontInfo2());
}

// Parses one tag of a hand-built body and answers the object.
template <typename T>
std::unique_ptr<T> Over(const Bytes& body, std::vector<uint8_t>& storage, int code)
{
    // The result is constructed but its fields are not yet read; the caller runs ParseFields or
    // ReadBody. The tag points into storage, so storage must outlive it, and a second call with
    // the same vector replaces the bytes under the earlier tag.
    Stream s;
    s.Tag(code, body);
    storage = s.bytes();
    // Resizing can move the vector's block, so it comes before data() is taken. The eight zeros
    // lie past the tag's length.
    storage.resize(storage.size() + 8, 0);
    TagBase raw;
    int c = 0, hl = 0;
    uint32_t len = 0;
    ReadTagHeader(storage.data(), storage.size(), c, len, hl);
    raw.SetRaw(c, static_cast<int>(len), storage.data(), hl);
    // T is built directly and not through CreateTagObject, so the caller must pass the code that
    // belongs to T.
    return std::unique_ptr<T>(new T(raw));
}

TEST(TagFields, PlaceObjectColourTransformOnlyWhenBytesRemain)
{
    SWFMatrix m = Translate(200, -40);
    m.scaleX = 2.0f;
    Bytes body;
    Put16(body, 7);
    Put16(body, 3);
    Bytes mb = MatrixBytes(m);
    body.insert(body.end(), mb.begin(), mb.end());
    std::vector<uint8_t> storage;

    auto bare = Over<TagPlaceObject>(body, storage, kTagPlaceObject);
    // The body ends right after the matrix, which is how this tag says that it has no colour
    // transform: there is no flag for it.
    EXPECT_EQ(1, bare->ParseFields());
    EXPECT_EQ(7, bare->GetCharacterId());
    EXPECT_EQ(3, bare->GetDepth());
    EXPECT_FLOAT_EQ(2.0f, bare->m_matrix.scaleX);
    EXPECT_FLOAT_EQ(200.0f, bare->m_matrix.translateX);
    EXPECT_FLOAT_EQ(-40.0f, bare->m_matrix.translateY);
    EXPECT_EQ(0, bare->m_hasColorTransform);
    EXPECT_EQ(nullptr, bare->m_colorTransform);
    // With no transform stored, ColorTransform() still answers a usable one that changes nothing,
    // so readers need no null check.
    EXPECT_FLOAT_EQ(1.0f, bare->ColorTransform().redMult);

    // CXFORM without alpha: has-add, no mult, 9-bit fields, red add 10.
    std::vector<uint8_t> storage2;
    // MatrixBytes pads to a whole byte, so the appended colour transform starts on a byte
    // boundary, where the reader expects it.
    Bytes withCx = body;
    // The byte is 0xA4, bits 1 0 1001 00. Six leading bits and three 9-bit terms make 33 bits,
    // which is why five bytes are appended.
    withCx.push_back(0x80 | (9 << 2));   // 1 0 1001 then the terms
    withCx.push_back(0x00);
    withCx.push_back(0x00);
    withCx.push_back(0x00);
    withCx.push_back(0x00);
    auto colored = Over<TagPlaceObject>(withCx, storage2, kTagPlaceObject);
    colored->ParseFields();
    EXPECT_EQ(1, colored->m_hasColorTransform);
    EXPECT_FLOAT_EQ(1.0f, colored->ColorTransform().alphaMult);
    EXPECT_FLOAT_EQ(0.0f, colored->ColorTransform().alphaAdd);
}

// A copied placement holds its own colour transform: either tag may change or go first.
TEST(TagFields, CopiedPlacementOwnsItsColourTransform)
{
    SWFColorTransform half;
    half.alphaMult = 0.5f;
    auto original = std::make_unique<TagPlaceObject>();
    original->m_hasColorTransform = 1;
    original->SetColorTransform(half);

    // The copy constructor and the assignment operator are separate paths, so both are exercised
    // before the original changes.
    TagPlaceObject copy(*original);
    TagPlaceObject assigned;
    assigned = *original;
    SWFColorTransform red;
    red.redAdd = 255;
    original->SetColorTransform(red);
    // Destroying the original shows whether a copy still refers to its transform: a shared pointer
    // would now dangle.
    original.reset();
    for (const TagPlaceObject* tag : {&copy, &assigned}) {
        ASSERT_NE(nullptr, tag->m_colorTransform);
        EXPECT_EQ(1, tag->m_hasColorTransform);
        EXPECT_FLOAT_EQ(0.5f, tag->ColorTransform().alphaMult);
        EXPECT_FLOAT_EQ(0.0f, tag->ColorTransform().redAdd);
    }
    // Assigning a tag without a transform has to drop the one held before, not keep it.
    assigned = TagPlaceObject();
    EXPECT_EQ(nullptr, assigned.m_colorTransform);
    EXPECT_FLOAT_EQ(1.0f, assigned.ColorTransform().alphaMult);
}

TEST(TagFields, ShortBodiesReadAsZeros)
{
    std::vector<uint8_t> storage;
    // The depth needs two bytes and only one is there. The whole field reads as 0, not as 5, and
    // ParseFields still answers 1.
    auto remove = Over<TagRemoveObject>({0x05}, storage, kTagRemoveObject);
    EXPECT_EQ(1, remove->ParseFields());
    EXPECT_EQ(0, remove->m_depth);

    auto color = Over<TagBackGroundColor>({0x10, 0x20, 0x30}, storage, kTagSetBackgroundColor);
    color->ParseFields();
    EXPECT_EQ(0x10, color->m_red);
    EXPECT_EQ(0x20, color->m_green);
    EXPECT_EQ(0x30, color->m_blue);

    // An export count far beyond the body stops at the body's end.
    Bytes exports;
    // The body holds a count of 60000 but just one entry: id 4 and "clip" with its zero. Reading
    // must stop there without making up entries.
    Put16(exports, 60000);
    Put16(exports, 4);
    PutString(exports, "clip");
    auto assets = Over<TagExportAssets>(exports, storage, kTagExportAssets);
    assets->ReadBody(8);
    ASSERT_EQ(1, assets->CountEntries());
    EXPECT_EQ(4, assets->m_entries[0].characterId);
    EXPECT_EQ("clip", assets->m_entries[0].name);
}

TEST(BinaryCode, FreeOnlyReleasesOwnedBlocks)
{
    uint8_t bytes[3] = {1, 2, 3};
    SWF_BinaryCode borrowed;
    borrowed.SetBorrowed(bytes, 3);
    // Free answers whether it released something. For a borrowed block it answers false and leaves
    // pointer and length as they were.
    EXPECT_FALSE(borrowed.Free());
    EXPECT_EQ(bytes, borrowed.m_data);
    EXPECT_EQ(3, borrowed.m_length);

    SWF_BinaryCode owned;
    owned.SetCopy(bytes, 3);
    EXPECT_EQ(1, owned.m_owned);
    EXPECT_NE(bytes, owned.m_data);
    EXPECT_TRUE(owned.Free());
    EXPECT_EQ(nullptr, owned.m_data);
    EXPECT_EQ(3, owned.m_length);   // length and flag stay
    // The owned flag is still set after the first Free, so the null pointer is what prevents a
    // second release.
    EXPECT_FALSE(owned.Free());

    SWF_BinaryCode empty;
    EXPECT_EQ(nullptr, empty.m_data);
    EXPECT_EQ(0, empty.m_length);
    EXPECT_FALSE(empty.Free());
}

TEST(DefinitionTag, BindMakesTheSymbolOwnTheTag)
{
    // The tag is held by a plain pointer because BindSymbol hands it to the shape; deleting it
    // here would free it twice.
    auto* tag = new TagDefineShape3();
    tag->SetCharacterId(12);
    SWFMovieData::CShape shape;
    EXPECT_EQ(1, tag->BindSymbol(&shape));
    EXPECT_EQ(tag, shape.definingTag);
    EXPECT_EQ(12, shape.characterId);
    // Init clears the tag's own id. It has to run while shape is alive, since the tag goes with
    // it.
    tag->Init();
    EXPECT_EQ(0, tag->GetCharacterId());
    // shape's destructor frees the tag (checked by the leak sanitizer)
}

}  // namespace
