// The PlaceObject, PlaceObject2 and PlaceObject3 readers and the PlaceObject2 body writer.
#include <algorithm>
#include <array>
#include <cstring>

#include "swf/codecs/PlaceObjectCodec.h"

#include "SWFTags.h"
#include "swf/codecs/ActionBridge.h"
#include "swf/codecs/TagHeaderCodec.h"
#include "swf/io/BitStream.h"
#include "swf/CodePage.h"

namespace {

constexpr int kClipActionsKind = 2;

// Points the clip-action block at the rest of the body (not owned) and, when scripts
// are decompiled while parsing, turns it into text.
void BindClipActions(SWF_BinaryCode& block, RecordText& text, CSWFBitStream& stream, int version, int decompile)
{
    block.Free();
    stream.AlignByte();
    const uint8_t* at = stream.BytePointer();
    const int64_t left = stream.BytesLeft();
    block.SetBorrowed(at, static_cast<int32_t>(left));
    if (decompile && left > 0)
        text = DecompileActionScript(at, static_cast<int>(left), kClipActionsKind, version, 0);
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
        s.ReadCXForm(tag.m_colorTransform, true);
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
        stream.ReadCXForm(m_colorTransform, false);
    } else {
        m_hasColorTransform = 0;
    }
    return 1;
}

int TagPlaceObject2::Decode(int version, int decompile)
{
    CSWFBitStream s(GetBody(), GetLength());
    UnpackPlaceFlags(*this, s.ReadUI8());
    m_depth = s.ReadUI16();
    ReadPlaceFields(*this, s, version);
    if (m_hasClipActions)
        BindClipActions(m_clipActions, m_clipActionText, s, version, decompile);
    s.AlignByte();
    return 1;
}

int TagPlaceObject3::Decode(int version, int decompile)
{
    CSWFBitStream s(GetBody(), GetLength());
    UnpackPlaceFlags(*this, s.ReadUI8());
    const uint8_t flags3 = s.ReadUI8();
    const bool opaqueBackground = (flags3 & kPlace3OpaqueBackground) != 0;
    const bool hasVisible = (flags3 & kPlace3HasVisible) != 0;
    m_hasImage = (flags3 & kPlace3HasImage) != 0 ? 1 : 0;
    m_hasClassName = (flags3 & kPlace3HasClassName) != 0 ? 1 : 0;
    m_hasCacheAsBitmap = (flags3 & kPlace3HasCacheAsBitmap) != 0 ? 1 : 0;
    m_hasBlendMode = (flags3 & kPlace3HasBlendMode) != 0 ? 1 : 0;
    m_hasFilterList = (flags3 & kPlace3HasFilterList) != 0 ? 1 : 0;
    m_depth = s.ReadUI16();
    if (PlaceObject3HasClassName(GetBody(), static_cast<size_t>(std::max(GetLength(), 0))))
        m_className = DecodeMovieString(s.ReadString(), version);
    ReadPlaceFields(*this, s, version);
    if (m_hasFilterList)
        return 0;  // filters are not decoded: no blend mode, no clip actions
    if (m_hasBlendMode)
        m_blendMode = s.ReadUI8();
    if (m_hasCacheAsBitmap)
        s.ReadUI8();
    // Movies from version 11 on may carry the visibility byte and the opaque
    // background colour before the clip actions.
    if (hasVisible)
        s.ReadUI8();
    if (opaqueBackground)
        s.ReadUI32();
    if (m_hasClipActions)
        BindClipActions(m_clipActions, m_clipActionText, s, version, decompile);
    s.AlignByte();
    return 1;
}

namespace {

// The body fields up to the clip actions into zeroed bytes at buffer (room usable, eight
// more there); answers their length.
int WritePlaceFields(const TagPlaceObject2& tag, const std::string& name, uint8_t* buffer, int room)
{
    CSWFBitStream s(buffer, room);
    s.WriteUI8(PackPlaceFlags(tag));
    s.WriteUI16(tag.m_depth);
    if (tag.m_hasCharacter)
        s.WriteUI16(tag.m_characterId);
    if (tag.m_hasMatrix)
        s.WriteMatrix(tag.m_matrix);
    if (tag.m_hasColorTransform)
        s.WriteCXForm(tag.m_colorTransform);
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
    return s.WrittenBytes();
}

// Flags, depth, id, matrix (at most 28 bytes), colour transform (at most 18), ratio, clip
// depth and the name with its NUL.
int PlaceFieldsRoom(const std::string& name)
{
    return static_cast<int>(name.size()) + 80;
}

int ClipActionsLength(const TagPlaceObject2& tag)
{
    return (tag.m_hasClipActions && tag.m_clipActions.m_data != nullptr && tag.m_clipActions.m_length > 0)
               ? tag.m_clipActions.m_length
               : 0;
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
    const int fields = WritePlaceFields(*this, name, buffer, room);
    const int actions = ClipActionsLength(*this);
    // The clip-action block may point into the tag's own raw bytes: keep it until copied.
    SWF_BinaryCode keep;
    if (actions > 0)
        keep.SetCopy(m_clipActions.m_data, actions);
    Alloc(kTagPlaceObject2, fields + actions);
    if (m_raw == nullptr)
        return 0;
    std::memcpy(GetBody(), buffer, static_cast<size_t>(fields));
    if (actions > 0)
        std::memcpy(GetBody() + fields, keep.m_data, static_cast<size_t>(actions));
    return 1;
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
