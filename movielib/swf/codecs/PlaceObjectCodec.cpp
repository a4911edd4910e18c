// The PlaceObject, PlaceObject2 and PlaceObject3 readers and the PlaceObject2 body writer.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "swf/codecs/PlaceObjectCodec.h"

#include "SWFTags.h"
#include "swf/codecs/ActionBridge.h"
#include "swf/codecs/TagHeaderCodec.h"
#include "swf/io/BitStream.h"
#include "swf/CodePage.h"

namespace {

constexpr int kClipActionsKind = 2;

// A placement body is a few bytes long: read from a copy with room after it, the bit
// reader takes its fields a word at a time up to its end. Longer bodies are read in place.
class ReadableBody {
public:
    ReadableBody(const uint8_t* body, int length) : m_body(body), m_length(std::max(length, 0))
    {
        if (body == nullptr || m_length == 0 || m_length > kLongestCopied)
            return;
        std::memcpy(m_copy.data(), body, static_cast<size_t>(m_length));
        std::memset(m_copy.data() + m_length, 0, kRoom);
        m_copied = true;
    }
    void Attach(CSWFBitStream& s) const
    {
        if (m_copied)
            s.AttachReadable(m_copy.data(), m_length, m_length + kRoom);
        else
            s.Attach(m_body, m_length);
    }

private:
    static constexpr int kLongestCopied = 56;
    static constexpr int kRoom = 8;
    const uint8_t* m_body;
    int m_length;
    bool m_copied = false;
    std::array<uint8_t, kLongestCopied + kRoom> m_copy;
};

// Points the clip-action block at the rest of the body (not owned) and, when scripts
// are decompiled while parsing, turns it into text.
void BindClipActions(SWF_BinaryCode& block, RecordText& text, CSWFBitStream& stream, const uint8_t* body, int version,
                     int decompile)
{
    block.Free();
    stream.AlignByte();
    const uint8_t* at = body + stream.BytePosition();
    const int64_t left = stream.BytesLeft();
    block.SetBorrowed(at, static_cast<int32_t>(left));
    if (decompile && left > 0)
        text = DecompileActionScript(at, static_cast<int>(left), kClipActionsKind, version, 0);
}

// Reads a colour transform into the tag's own (made when it has none).
void ReadColorTransform(CPlaceObjectTagBase& tag, CSWFBitStream& s, bool withAlpha)
{
    SWFColorTransform transform;
    s.ReadCXForm(transform, withAlpha);
    tag.SetColorTransform(transform);
}

// The optional fields both forms share, from the character id to the clip depth.
template <class PlaceTag>
void ReadPlaceFields(PlaceTag& tag, CSWFBitStream& s, int version)
{
    if (tag.m_hasCharacter)
        tag.m_characterId = s.ReadUI16();
    if (tag.m_hasMatrix)
        s.ReadMatrix(tag.m_matrix);
    if (tag.m_hasColorTransform)
        ReadColorTransform(tag, s, true);
    s.AlignByte();
    if (tag.m_hasRatio)
        tag.m_ratio = s.ReadUI16();
    if (tag.m_hasName)
        tag.m_name = DecodeMovieString(s.ReadString(), version);
    if (tag.m_hasClipDepth)
        tag.m_clipDepth = s.ReadUI16();
}

}  // namespace

int TagPlaceObject::ParseFields()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_characterId = stream.ReadUI16();
    m_depth = stream.ReadUI16();
    stream.ReadMatrix(m_matrix);
    stream.AlignByte();
    if (stream.BytesLeft() > 0) {
        m_hasColorTransform = 1;
        ReadColorTransform(*this, stream, false);
    } else {
        m_hasColorTransform = 0;
    }
    return 1;
}

int TagPlaceObject2::Decode(int version, int decompile)
{
    const ReadableBody body(GetBody(), GetLength());
    CSWFBitStream s;
    body.Attach(s);
    UnpackPlaceFlags(*this, s.ReadUI8());
    m_depth = s.ReadUI16();
    ReadPlaceFields(*this, s, version);
    if (m_hasClipActions)
        BindClipActions(m_clipActions, m_clipActionText, s, GetBody(), version, decompile);
    s.AlignByte();
    return 1;
}

namespace {

// Each bit of the second flag byte and the tag field it sets (the visibility and background
// flags have fields of their own).
constexpr PlaceFlagField<TagPlaceObject3> kPlace3FlagFields[] = {
    {kPlace3OpaqueBackground, &TagPlaceObject3::m_hasBackground},
    {kPlace3HasVisible, &TagPlaceObject3::m_hasVisible},
    {kPlace3HasImage, &TagPlaceObject3::m_hasImage},
    {kPlace3HasClassName, &TagPlaceObject3::m_hasClassName},
    {kPlace3HasCacheAsBitmap, &TagPlaceObject3::m_hasCacheAsBitmap},
    {kPlace3HasBlendMode, &TagPlaceObject3::m_hasBlendMode},
    {kPlace3HasFilterList, &TagPlaceObject3::m_hasFilterList},
};

// The bytes of each kind of surface filter after its kind byte; the gradient filters and
// the convolution filter grow with their counts.
enum FilterKind : uint8_t {
    kDropShadowFilter = 0,
    kBlurFilter = 1,
    kGlowFilter = 2,
    kBevelFilter = 3,
    kGradientGlowFilter = 4,
    kConvolutionFilter = 5,
    kColorMatrixFilter = 6,
    kGradientBevelFilter = 7,
};
constexpr size_t kFixedFilterSizes[] = {23, 9, 15, 27, 0, 0, 80, 0};

// The length of one filter's fields at body (length bytes there); 0 when they do not fit
// or the kind is unknown.
size_t FilterLength(uint8_t kind, const uint8_t* body, size_t length)
{
    size_t size = 0;
    if (kind == kGradientGlowFilter || kind == kGradientBevelFilter) {
        // Colour count, colours (RGBA), ratios, blur x and y, angle, distance, strength, flags.
        size = length >= 1 ? 1 + 5 * static_cast<size_t>(body[0]) + 19 : 0;
    } else if (kind == kConvolutionFilter) {
        // Width, height, divisor, bias, the matrix of floats, default colour, flags.
        size = length >= 2 ? 15 + 4 * static_cast<size_t>(body[0]) * body[1] : 0;
    } else if (kind < std::size(kFixedFilterSizes)) {
        size = kFixedFilterSizes[kind];
    }
    return size <= length ? size : 0;
}

}  // namespace

size_t FilterListLength(const uint8_t* body, size_t length)
{
    if (length < 1)
        return 0;
    size_t at = 1;
    for (int n = 0; n < body[0]; ++n) {
        if (at >= length)
            return 0;
        const size_t size = FilterLength(body[at], body + at + 1, length - at - 1);
        if (size == 0)
            return 0;
        at += 1 + size;
    }
    return at;
}

int TagPlaceObject3::Decode(int version, int decompile)
{
    CSWFBitStream s(GetBody(), GetLength());
    UnpackPlaceFlags(*this, s.ReadUI8());
    const uint8_t flags3 = s.ReadUI8();
    for (const auto& f : kPlace3FlagFields)
        this->*f.field = (flags3 & f.flag) != 0 ? 1 : 0;
    m_depth = s.ReadUI16();
    if (PlaceObject3HasClassName(GetBody(), static_cast<size_t>(std::max(GetLength(), 0))))
        m_className = DecodeMovieString(s.ReadString(), version);
    ReadPlaceFields(*this, s, version);
    m_filters.Free();
    m_filters.SetBorrowed(nullptr, 0);
    if (m_hasFilterList) {
        s.AlignByte();
        const uint8_t* at = s.BytePointer();
        const size_t left = static_cast<size_t>(std::max<int64_t>(s.BytesLeft(), 0));
        const size_t length = FilterListLength(at, left);
        // A list that cannot be walked keeps the rest of the body: nothing after it is read.
        m_filters.SetBorrowed(at, static_cast<int32_t>(length != 0 ? length : left));
        if (length == 0)
            return 0;
        s.SkipBytes(length);
    }
    if (m_hasBlendMode)
        m_blendMode = s.ReadUI8();
    if (m_hasCacheAsBitmap)
        m_bitmapCache = s.ReadUI8();
    // Movies from version 11 on may carry the visibility byte and the opaque
    // background colour before the clip actions.
    if (m_hasVisible)
        m_visible = s.ReadUI8();
    if (m_hasBackground)
        m_background = s.ReadUI32();
    if (m_hasClipActions)
        BindClipActions(m_clipActions, m_clipActionText, s, GetBody(), version, decompile);
    s.AlignByte();
    return 1;
}

namespace {

// The fields both forms share, from the character id to the clip depth.
template <class PlaceTag>
void WriteSharedFields(const PlaceTag& tag, const std::string& name, CSWFBitStream& s)
{
    if (tag.m_hasCharacter)
        s.WriteUI16(tag.m_characterId);
    if (tag.m_hasMatrix)
        s.WriteMatrix(tag.m_matrix);
    if (tag.m_hasColorTransform)
        s.WriteCXForm(tag.ColorTransform());
    s.PadByte();
    if (tag.m_hasRatio)
        s.WriteUI16(tag.m_ratio);
    if (tag.m_hasName) {
        s.Flush();
        s.WriteBytes(name.data(), name.size());
        s.WriteUI8(0);
    }
    if (tag.m_hasClipDepth)
        s.WriteUI16(tag.m_clipDepth);
}

// The body fields up to the clip actions into zeroed bytes at buffer (room usable, eight
// more there); answers their length.
int WritePlaceFields(const TagPlaceObject2& tag, const std::string& name, uint8_t* buffer, int room)
{
    CSWFBitStream s(buffer, room);
    s.WriteUI8(PackPlaceFlags(tag));
    s.WriteUI16(tag.m_depth);
    WriteSharedFields(tag, name, s);
    return s.WrittenBytes();
}

// Flags, depth, id, matrix (at most 28 bytes), colour transform (at most 18), ratio, clip
// depth and the name with its NUL.
int PlaceFieldsRoom(const std::string& name)
{
    return static_cast<int>(name.size()) + 80;
}

template <class PlaceTag>
int ClipActionsLength(const PlaceTag& tag)
{
    return (tag.m_hasClipActions && tag.m_clipActions.m_data != nullptr && tag.m_clipActions.m_length > 0)
               ? tag.m_clipActions.m_length
               : 0;
}

// Gives the tag a body of code: the fields written at buffer, then its clip actions.
template <class PlaceTag>
int AllocPlaceBody(PlaceTag& tag, int code, const uint8_t* buffer, int fields)
{
    const int actions = ClipActionsLength(tag);
    // The clip-action block may point into the tag's own raw bytes: keep it until copied.
    SWF_BinaryCode keep;
    if (actions > 0)
        keep.SetCopy(tag.m_clipActions.m_data, actions);
    tag.Alloc(code, fields + actions);
    if (tag.m_raw == nullptr)
        return 0;
    std::memcpy(tag.GetBody(), buffer, static_cast<size_t>(fields));
    if (actions > 0)
        std::memcpy(tag.GetBody() + fields, keep.m_data, static_cast<size_t>(actions));
    return 1;
}

}  // namespace

int TagPlaceObject2::BuildBody()
{
    const std::string name = m_hasName ? ConvertAnsiToUtf8(m_name.view()) : std::string();
    const int room = PlaceFieldsRoom(name);
    // The fields are written into zeroed bytes: on the stack unless the name is long.
    std::array<uint8_t, 256> local{};
    std::vector<uint8_t> large;
    uint8_t* buffer = local.data();
    if (static_cast<size_t>(room) + 8 > local.size()) {
        large.assign(static_cast<size_t>(room) + 8, 0);
        buffer = large.data();
    }
    return AllocPlaceBody(*this, kTagPlaceObject2, buffer, WritePlaceFields(*this, name, buffer, room));
}

int WritePlaceObject2Tag(const TagPlaceObject2& tag, uint8_t* out, int capacity)
{
    constexpr int kLongHead = 6;
    if (ClipActionsLength(tag) > 0)
        return 0;
    const std::string name = tag.m_hasName ? ConvertAnsiToUtf8(tag.m_name.view()) : std::string();
    const int room = PlaceFieldsRoom(name);
    if (kLongHead + room > capacity)
        return 0;
    std::memset(out, 0, static_cast<size_t>(kLongHead + room));
    const int fields = WritePlaceFields(tag, name, out + kLongHead, room);
    // The header as Alloc writes it: short below 63 body bytes.
    const bool longForm = fields >= 63;
    const int head = longForm ? kLongHead : 2;
    WriteTagHeader(out + kLongHead - head, kTagPlaceObject2, static_cast<uint32_t>(fields), longForm);
    if (head < kLongHead)
        std::memmove(out, out + kLongHead - head, static_cast<size_t>(head + fields));
    return head + fields;
}

int TagPlaceObject3::BuildBody()
{
    const std::string name = m_hasName ? ConvertAnsiToUtf8(m_name.view()) : std::string();
    const std::string className = m_hasClassName ? ConvertAnsiToUtf8(m_className.view()) : std::string();
    const int filters = m_hasFilterList && m_filters.m_data != nullptr ? std::max(m_filters.m_length, 0) : 0;
    // The shared fields, the class name, the filters, then at most seven bytes of looks.
    const int room = PlaceFieldsRoom(name) + static_cast<int>(className.size()) + 1 + filters + 8;
    std::vector<uint8_t> buffer(static_cast<size_t>(room) + 8, 0);
    CSWFBitStream s(buffer.data(), room);
    s.WriteUI8(PackPlaceFlags(*this));
    uint8_t flags3 = 0;
    for (const auto& f : kPlace3FlagFields)
        if (this->*f.field)
            flags3 |= f.flag;
    s.WriteUI8(flags3);
    s.WriteUI16(m_depth);
    if (m_hasClassName) {
        s.WriteBytes(className.data(), className.size());
        s.WriteUI8(0);
    }
    WriteSharedFields(*this, name, s);
    if (m_hasFilterList) {
        if (filters > 0)
            s.WriteBytes(m_filters.m_data, static_cast<size_t>(filters));
        else
            s.WriteUI8(0);   // no filters
    }
    if (m_hasBlendMode)
        s.WriteUI8(m_blendMode);
    if (m_hasCacheAsBitmap)
        s.WriteUI8(m_bitmapCache);
    if (m_hasVisible)
        s.WriteUI8(m_visible);
    if (m_hasBackground)
        s.WriteUI32(m_background);
    return AllocPlaceBody(*this, kTagPlaceObject3, buffer.data(), s.WrittenBytes());
}
