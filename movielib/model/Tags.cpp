// The tag object family: raw-tag handling, header writers and the small field decoders.
#include "SWFTags.h"

#include <cstring>

#include "swf/io/BitStream.h"
#include "swf/CodePage.h"
#include "model/TagCodes.h"

// ---------------------------------------------------------------------------------------
TagBase::~TagBase() = default;

void TagBase::Init()
{
    m_code = 0;
    m_length = 0;
    m_raw = nullptr;
    m_headerLength = 0;
}

const char* TagBase::GetName() const { return "Unknown"; }
int TagBase::IsControlTag() { return 0; }
int TagBase::IsDefinitionTag() { return 0; }
int TagBase::ParseFields() { return 0; }
int TagBase::ReservedQuery(void*) { return 0; }
int TagBase::BindSymbol(SWFMovieData::CSymbol*) { return 0; }
int TagBase::CountEntries() { return 0; }

int TagBase::AllocLong(int code, int bodyLength)
{
    m_code = code;
    m_length = bodyLength;
    m_headerLength = 6;
    uint32_t body = static_cast<uint32_t>(bodyLength);
    uint8_t* block = AllocTagBuffer(static_cast<int64_t>(body) + 6);
    m_raw = block;
    if (block == nullptr)
        return 1;
    uint16_t head = static_cast<uint16_t>((static_cast<uint32_t>(code) << 6) | 0x3F);
    block[0] = static_cast<uint8_t>(head & 0xFF);
    block[1] = static_cast<uint8_t>(head >> 8);
    block[2] = static_cast<uint8_t>(body & 0xFF);
    block[3] = static_cast<uint8_t>((body >> 8) & 0xFF);
    block[4] = static_cast<uint8_t>((body >> 16) & 0xFF);
    block[5] = static_cast<uint8_t>(body >> 24);
    return 1;
}

int TagBase::AllocShort(int code, int bodyLength)
{
    m_code = code;
    m_length = bodyLength;
    m_headerLength = 2;
    uint32_t body = static_cast<uint32_t>(bodyLength);
    uint8_t* block = AllocTagBuffer(static_cast<int64_t>(body) + 2);
    m_raw = block;
    if (block == nullptr)
        return 1;
    uint16_t head = static_cast<uint16_t>((body & 0x3F) | (static_cast<uint32_t>(code) << 6));
    block[0] = static_cast<uint8_t>(head & 0xFF);
    block[1] = static_cast<uint8_t>(head >> 8);
    return 1;
}

int TagBase::Alloc(int code, int bodyLength)
{
    if (static_cast<uint32_t>(bodyLength) < 63)
        return AllocShort(code, bodyLength);
    return AllocLong(code, bodyLength);
}

bool ReadTagHeader(const unsigned char* p, size_t avail, int& code, uint32_t& length, int& headerLength)
{
    if (p == nullptr || avail < 2)
        return false;
    uint16_t head = static_cast<uint16_t>(p[0] | (p[1] << 8));
    code = head >> 6;
    length = head & 0x3F;
    headerLength = 2;
    if (length == 0x3F) {
        if (avail < 6)
            return false;
        length = static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[3]) << 8) |
                 (static_cast<uint32_t>(p[4]) << 16) | (static_cast<uint32_t>(p[5]) << 24);
        headerLength = 6;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
void CPlaceObjectTagBase::GetMatrix(SWFMatrix& out) const
{
    out.AssignTransform(m_matrix);
}

void CPlaceObjectTagBase::SetMatrix(const SWFMatrix& in)
{
    if (&in == &m_matrix)
        return;
    m_matrix.AssignTransform(in);
}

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

TagPlaceObject2::~TagPlaceObject2() = default;

void TagPlaceObject2::Init()
{
    m_hasColorTransform = 0;
    m_hasClipActions = m_hasClipDepth = m_hasName = m_hasRatio = 0;
    m_hasMatrix = m_hasCharacter = m_move = 0;
    m_depth = 1;
}

TagPlaceObject3::~TagPlaceObject3() = default;

void TagPlaceObject3::Init()
{
    m_hasColorTransform = 0;
    m_hasClipActions = m_hasClipDepth = m_hasName = m_hasRatio = 0;
    m_hasMatrix = m_hasCharacter = m_move = 0;
    m_hasImage = m_hasClassName = m_hasCacheAsBitmap = m_hasBlendMode = m_hasFilterList = 0;
    m_depth = 1;
}

int TagRemoveObject::ParseFields()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_characterId = stream.ReadUI16();
    m_depth = stream.ReadUI16();
    return 1;
}

int TagRemoveObject2::ParseFields()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_depth = stream.ReadUI16();
    return 1;
}

int TagBackGroundColor::ParseFields()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_red = stream.ReadUI8();
    m_green = stream.ReadUI8();
    m_blue = stream.ReadUI8();
    return 1;
}

int TagFrameLabel::ParseLabel(int version)
{
    CSWFBitStream stream(GetBody(), m_length);
    m_label = DecodeMovieString(stream.ReadString(), version);
    return 1;
}

// ---------------------------------------------------------------------------------------
void CDefinitionTag::Init()
{
    TagBase::Init();
    m_characterId = 0;
}

int CDefinitionTag::BindSymbol(SWFMovieData::CSymbol* symbol)
{
    if (symbol == nullptr)
        return 0;
    if (symbol->definingTag != this) {
        delete symbol->definingTag;
        symbol->definingTag = this;
    }
    symbol->characterId = m_characterId;
    return 1;
}

uint16_t CDefinitionTag::ReadCharacterId()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_characterId = stream.ReadUI16();
    return m_characterId;
}

void CStaticTextTagBase::SetMatrix(const SWFMatrix& in)
{
    m_textMatrix.AssignTransform(in);
}

int CFontTagBase::GetGlyphCount() const
{
    return m_fontInfo != nullptr ? m_fontInfo->m_glyphCount : m_glyphCount;
}

const unsigned char* CFontTagBase::GetAdvanceTable() const
{
    if (m_advanceTableStart == 0 || m_raw == nullptr)
        return nullptr;
    return m_raw + m_advanceTableStart;
}

// ---------------------------------------------------------------------------------------
void CActionTagBase::BindBody(int offset)
{
    m_actions.Free();
    if (offset < 0 || offset >= m_length || m_raw == nullptr) {
        m_actions.SetBorrowed(nullptr, 0);
        return;
    }
    m_actions.SetBorrowed(GetBody() + offset, m_length - offset);
}

int TagDoInitAction::ReadSpriteId()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_spriteId = stream.ReadUI16();
    BindBody(m_length >= 2 ? 2 : m_length);
    return 1;
}

int TagVideoFrame::ReadStreamId()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_streamId = stream.ReadUI16();
    return 1;
}

int TagExportAssets::ParseFields()
{
    return Decode(m_version);
}

int TagExportAssets::Decode(int version)
{
    m_version = version;
    m_entries.clear();
    CSWFBitStream stream(GetBody(), m_length);
    unsigned count = stream.ReadUI16();
    // Every entry takes at least three bytes; a count the body cannot hold stops early.
    for (unsigned i = 0; i < count && stream.BytesLeft() >= 3; ++i) {
        Entry entry;
        entry.characterId = stream.ReadUI16();
        entry.name = DecodeMovieString(stream.ReadString(), version);
        m_entries.push_back(std::move(entry));
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Codec operations of the definition families that this library does not decode yet:
// each reads the character id, binds the tag and answers 1 (parse) or builds nothing (0).
int TagDefineShape::ParseInto(SWFMovieData::CShape* s) { ReadCharacterId(); return BindSymbol(s); }
int TagDefineShape2::ParseInto(SWFMovieData::CShape* s) { ReadCharacterId(); return BindSymbol(s); }
int TagDefineShape3::ParseInto(SWFMovieData::CShape* s) { ReadCharacterId(); return BindSymbol(s); }
int TagDefineShape4::ParseInto(SWFMovieData::CShape* s) { ReadCharacterId(); return BindSymbol(s); }
int TagDefineShape::BuildFrom(SWFMovieData::CSymbol*) { return 0; }
int TagDefineShape2::BuildFrom(SWFMovieData::CSymbol*) { return 0; }
int TagDefineShape3::BuildFrom(SWFMovieData::CSymbol*) { return 0; }
int TagDefineShape4::BuildFrom(SWFMovieData::CSymbol*) { return 0; }

int TagDefineMorphShape::ParseInto(SWFMovieData::CMorphShape* m) { ReadCharacterId(); return BindSymbol(m); }
int TagDefineMorphShape2::ParseInto(SWFMovieData::CMorphShape* m) { ReadCharacterId(); return BindSymbol(m); }
int TagDefineMorphShape::BuildFrom(SWFMovieData::CSymbol*) { return 0; }

int TagDefineButton::ParseInto(SWFMovieData::CBtn* b, std::vector<int>*, int, int) { ReadCharacterId(); return BindSymbol(b); }
int TagDefineButton2::ParseInto(SWFMovieData::CBtn* b, std::vector<int>*, int, int) { ReadCharacterId(); return BindSymbol(b); }
int TagDefineButton::BuildFrom(SWFMovieData::CBtn*, CCharacterBuilder*) { return 0; }
int TagDefineButton2::BuildFrom(SWFMovieData::CBtn*, CCharacterBuilder*) { return 0; }

int TagDefineEditText::ParseInto(SWFMovieData::CTextField* f, std::vector<SWFMovieData::CSymbol*>*, int)
{
    ReadCharacterId();
    return BindSymbol(f);
}
int TagDefineEditText::BuildFrom(SWFMovieData::CTextField*, CCharacterBuilder*) { return 0; }

int TagDefineFont::ParseInto(SWFMovieData::FontRecord* f, int) { ReadCharacterId(); return BindSymbol(f); }
int TagDefineFont2::ParseInto(SWFMovieData::FontRecord* f, int) { ReadCharacterId(); return BindSymbol(f); }
int TagDefineFont3::ParseInto(SWFMovieData::FontRecord* f, int) { ReadCharacterId(); return BindSymbol(f); }

int TagDefineFontInfo::ParseInto(SWFMovieData::CMovie*, std::vector<int>*, int) { return 0; }
int TagDefineFontInfo2::ParseInto(SWFMovieData::CMovie*, std::vector<int>*, int) { return 0; }
int TagDefineFontInfo::BuildFrom(SWFMovieData::FontRecord*, CCharacterBuilder*) { return 0; }
int TagDefineFontInfo2::BuildFrom(SWFMovieData::FontRecord*, CCharacterBuilder*) { return 0; }

// ---------------------------------------------------------------------------------------
namespace {

constexpr TagCodeInfo kTagCodes[] = {
#define RW_SWF_TAG(Name, Code, Class, DisplayName, Kind, Handler, Import) \
    {Code, DisplayName, TagKind::Kind, TagImport::Import},
#include "SWFTagCodes.def"
};

}  // namespace

const TagCodeInfo* FindTagCodeInfo(int code)
{
    for (const TagCodeInfo& info : kTagCodes)
        if (info.code == code)
            return &info;
    return nullptr;
}

bool IsLostOnImport(int code)
{
    const TagCodeInfo* info = FindTagCodeInfo(code);
    return info != nullptr && info->import == TagImport::Lost;
}

// Each tag class answers the display name of its code.
#define RW_SWF_TAG(Name, Code, Class, DisplayName, Kind, Handler, Import) \
    const char* Class::GetName() const { return DisplayName; }
#include "SWFTagCodes.def"

TagBase* CreateTagObject(const TagBase& raw)
{
    switch (raw.m_code) {
#define RW_SWF_TAG(Name, Code, Class, DisplayName, Kind, Handler, Import) \
    case kTag##Name: return new Class(raw);
#include "SWFTagCodes.def"
    default: return new TagBase(raw);
    }
}
