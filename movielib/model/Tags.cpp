// The tag object family: raw fields, family answers, symbol binding and the tag factory.
#include "SWFTags.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "swf/io/BitStream.h"
#include "model/RecordArena.h"
#include "model/TagCodes.h"

// ---------------------------------------------------------------------------------------
TagBase::~TagBase() = default;
// Derived tag classes inherit this pair unless they declare their own, so deleting a tag works the
// same for arena and heap storage.
RW_DEFINE_RECORD_STORAGE(TagBase)

void TagBase::Init()
{
    // The raw pointer is dropped, not freed; whoever holds the bytes still has to release them.
    m_code = 0;
    m_length = 0;
    m_raw = nullptr;
    m_headerLength = 0;
}

// A plain tag: the name of its code when the code is one the parser keeps as it is.
const char* TagBase::GetName() const
{
    switch (m_code) {
// Entries with a class of their own expand to nothing here, since their classes answer GetName
// themselves; only kept tags become cases.
#define RW_SWF_TAG(Name, Code, Class, DisplayName, Kind, Handler, Import)
#define RW_SWF_KEPT_TAG(Name, Code) \
    case Code: return #Name;
#include "SWFTagCodes.def"
    default: return "Unknown";
    }
}
// The answers of a tag without a class of its own: neither control nor definition, no fields
// parsed and no symbol bound. A derived class overrides those that apply to it.
int TagBase::IsControlTag() { return 0; }
int TagBase::IsDefinitionTag() { return 0; }
int TagBase::ParseFields() { return 0; }
int TagBase::ReservedQuery(void*) { return 0; }
int TagBase::BindSymbol(SWFMovieData::CSymbol*) { return 0; }
int TagBase::CountEntries() { return 0; }

// ---------------------------------------------------------------------------------------
CPlaceObjectTagBase::CPlaceObjectTagBase(const CPlaceObjectTagBase& other)
    : CDisplayListTag(other),
      m_hasColorTransform(other.m_hasColorTransform),
      m_depth(other.m_depth),
      m_characterId(other.m_characterId),
      m_ratio(other.m_ratio),
      m_matrix(other.m_matrix),
      m_clipDepth(other.m_clipDepth)
{
    // Each tag deletes its own colour transform, so a copy needs a record of its own; sharing the
    // pointer would free it twice.
    if (other.m_colorTransform != nullptr)
        m_colorTransform = new SWFColorTransform(*other.m_colorTransform);
}

CPlaceObjectTagBase& CPlaceObjectTagBase::operator=(const CPlaceObjectTagBase& other)
{
    if (this == &other)
        return *this;
    CDisplayListTag::operator=(other);
    m_hasColorTransform = other.m_hasColorTransform;
    m_depth = other.m_depth;
    m_characterId = other.m_characterId;
    m_ratio = other.m_ratio;
    m_matrix = other.m_matrix;
    m_clipDepth = other.m_clipDepth;
    // Brings the target to the source's state: an existing transform is overwritten in place, a
    // missing one is created, and one the source lacks is deleted.
    if (other.m_colorTransform != nullptr) {
        SetColorTransform(*other.m_colorTransform);
    } else {
        delete m_colorTransform;
        m_colorTransform = nullptr;
    }
    return *this;
}

CPlaceObjectTagBase::~CPlaceObjectTagBase()
{
    delete m_colorTransform;
}

// Reuses the record when there is one, so pointers to it stay valid. The m_hasColorTransform flag
// is left alone and has to be set separately.
void CPlaceObjectTagBase::SetColorTransform(const SWFColorTransform& in)
{
    if (m_colorTransform == nullptr)
        m_colorTransform = new SWFColorTransform(in);
    else
        *m_colorTransform = in;
}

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

TagPlaceObject2::~TagPlaceObject2() = default;

// Resets the flags and puts the depth at 1. The raw tag fields, the matrix and any colour
// transform keep their values, unlike in CDefinitionTag::Init, which also clears the raw fields.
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
    m_hasVisible = m_hasBackground = 0;
    m_depth = 1;
}

// ---------------------------------------------------------------------------------------
void CDefinitionTag::Init()
{
    TagBase::Init();
    m_characterId = 0;
}

// Makes the symbol the owner of this tag and deletes the tag it had. Binding the same tag again
// only refreshes the id. On null it returns 0 and ownership stays with the caller. The id is
// copied as it stands, so it must have been read before.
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

// The id is the first two bytes of the body, low byte first: 05 01 gives 0x0105, or 261.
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

// An attached font info record takes precedence over the count stored in the tag.
int CFontTagBase::GetGlyphCount() const
{
    return m_fontInfo != nullptr ? m_fontInfo->m_glyphCount : m_glyphCount;
}

const unsigned char* CFontTagBase::GetAdvanceTable() const
{
    // A start of 0 means there is no table. The offset counts from m_raw, not from the body.
    if (m_advanceTableStart == 0 || m_raw == nullptr)
        return nullptr;
    return m_raw + m_advanceTableStart;
}

// ---------------------------------------------------------------------------------------
namespace {

constexpr TagCodeInfo kTagCodes[] = {
#define RW_SWF_TAG(Name, Code, Class, DisplayName, Kind, Handler, Import) \
    {Code, DisplayName, TagKind::Kind, TagImport::Import},
#include "SWFTagCodes.def"
};

// The position of every listed code in the list (-1 for the others); a tag code has 10 bits.
constexpr int kTagCodeRange = 1024;
// Worked out at compile time, so a lookup is one array access. If a code is listed twice, its
// first entry wins. A listed code outside 0 to 1023 would stop the build, as constant evaluation
// rejects the bad index.
constexpr std::array<int16_t, kTagCodeRange> kTagCodePositions = [] {
    std::array<int16_t, kTagCodeRange> positions{};
    positions.fill(-1);
    for (size_t i = 0; i < std::size(kTagCodes); ++i)
        if (positions[static_cast<size_t>(kTagCodes[i].code)] < 0)
            positions[static_cast<size_t>(kTagCodes[i].code)] = static_cast<int16_t>(i);
    return positions;
}();

}  // namespace

const TagCodeInfo* FindTagCodeInfo(int code)
{
    // The range test must come before the indexing, since callers may pass any int.
    if (code < 0 || code >= kTagCodeRange)
        return nullptr;
    const int16_t position = kTagCodePositions[static_cast<size_t>(code)];
    return position >= 0 ? &kTagCodes[position] : nullptr;
}

// A code that is not in the list answers false, just like one marked as kept.
bool IsLostOnImport(int code)
{
    const TagCodeInfo* info = FindTagCodeInfo(code);
    return info != nullptr && info->import == TagImport::Lost;
}

// Each tag class answers the display name of its code.
#define RW_SWF_TAG(Name, Code, Class, DisplayName, Kind, Handler, Import) \
    const char* Class::GetName() const { return DisplayName; }
#include "SWFTagCodes.def"

// Builds the object of the class that belongs to the raw tag's code, handing it the raw tag to
// start from. The result comes from new and belongs to the caller, who can pass it on through
// BindSymbol or CMovie::AdoptTag.
TagBase* CreateTagObject(const TagBase& raw)
{
    switch (raw.m_code) {
#define RW_SWF_TAG(Name, Code, Class, DisplayName, Kind, Handler, Import) \
    case kTag##Name: return new Class(raw);
#include "SWFTagCodes.def"
    // Codes without a class become a plain TagBase, which keeps the raw fields and finds its name
    // by code.
    default: return new TagBase(raw);
    }
}
