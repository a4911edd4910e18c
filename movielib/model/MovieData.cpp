// The movie model: construction, ownership and destruction.
#include "SWFMovieData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

#include "SWFTags.h"
#include "model/RecordArena.h"
#include "swf/io/BitStream.h"

namespace {

// Drops the empty entries at the end of the list, four at a time where it can: a symbol
// list has one slot per id up to the highest, and some tools start their ids at 20481.
template <typename T>
void DropEmptyTail(std::vector<T*>& list)
{
    // Shrinks n first and resizes once at the end. With ten slots of which the last six are null,
    // the first loop drops slots 9 to 6, then stops because slot 3 is set; the second loop drops 5
    // and 4, leaving four.
    size_t n = list.size();
    while (n >= 4 && list[n - 1] == nullptr && list[n - 2] == nullptr && list[n - 3] == nullptr &&
           list[n - 4] == nullptr)
        n -= 4;
    while (n > 0 && list[n - 1] == nullptr)
        --n;
    list.resize(n);
}

// Deletes the items from the back and skips null slots as they become the tail. Each item leaves
// the list before its destructor runs, so code reached from that destructor never finds a
// half-destroyed entry there.
template <typename T>
void DeleteFromLast(std::vector<T*>& list)
{
    while (!list.empty()) {
        DropEmptyTail(list);
        if (list.empty())
            break;
        T* item = list.back();
        list.pop_back();
        delete item;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
SWF_BinaryCode::~SWF_BinaryCode()
{
    if (m_owned && m_data != nullptr)
        std::free(m_data);
}

// Gives back an owned block and tells whether there was one. Clearing m_data makes a second call
// return false; m_length keeps its old value, so callers that go on using the object set it
// themselves.
bool SWF_BinaryCode::Free()
{
    if (!m_owned || m_data == nullptr)
        return false;
    std::free(m_data);
    m_data = nullptr;
    return true;
}

// The bytes stay the caller's and must outlive their use here. With m_owned at 0 neither Free nor
// the destructor releases them, which is what makes the const_cast acceptable. A null pointer or a
// negative length gives length 0.
void SWF_BinaryCode::SetBorrowed(const unsigned char* data, int32_t length)
{
    Free();
    m_data = const_cast<unsigned char*>(data);
    m_length = data != nullptr && length > 0 ? length : 0;
    m_owned = 0;
}

// Holds a private copy. The source must not lie in the block held so far, because Free runs before
// the copying.
void SWF_BinaryCode::SetCopy(const unsigned char* data, int32_t length)
{
    Free();
    // The fields are emptied before the allocation, so null data, a length of 0 or less and a
    // failed malloc all leave an empty object instead of a stale length.
    m_data = nullptr;
    m_length = 0;
    m_owned = 0;
    if (data == nullptr || length <= 0)
        return;
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length)));
    if (block == nullptr)
        return;
    for (int32_t i = 0; i < length; ++i)
        block[i] = data[i];
    m_data = block;
    m_length = length;
    m_owned = 1;
}

// ---------------------------------------------------------------------------------------
void RecordText::Assign(std::string_view text)
{
    // An empty text is stored as no block at all. Otherwise one block holds a 4-byte length, the
    // characters and a closing zero: "abc" takes 4 + 3 + 1 = 8 bytes. The new block is complete
    // before the old one goes, so a bad_alloc leaves the earlier text in place.
    char* block = nullptr;
    if (!text.empty()) {
        const uint32_t length = static_cast<uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX - 8));
        block = static_cast<char*>(std::malloc(sizeof(uint32_t) + length + 1));
        if (block == nullptr)
            throw std::bad_alloc();
        std::memcpy(block, &length, sizeof length);
        std::memcpy(block + sizeof length, text.data(), length);
        block[sizeof length + length] = '\0';
    }
    // The text may lie in the block it replaces.
    Release();
    m_block = block;
}

void RecordText::Release()
{
    std::free(m_block);
    m_block = nullptr;
}

// Reads the count stored ahead of the characters, so it may be called only when there is a block;
// an empty text has none.
std::size_t RecordText::Length() const
{
    uint32_t length = 0;
    std::memcpy(&length, m_block, sizeof length);
    return length;
}

std::ostream& operator<<(std::ostream& out, const RecordText& text)
{
    return out << text.view();
}

// These records can be made inside an arena block. Without the class-wide delete, deleting one
// would pass an address from the middle of that block to the heap.
RW_DEFINE_RECORD_STORAGE(SWFMatrix)
RW_DEFINE_RECORD_STORAGE(SWFColorTransform)

namespace SWFMovieData {

// ---------------------------------------------------------------------------------------
CMovieProperty::CMovieProperty() = default;

CMovieProperty::~CMovieProperty()
{
    DeleteFromLast(symbols);
}

// Returns the capacity after the call; an n of 0 or less changes nothing and so just asks for it.
int CMovieProperty::Reserve(int n)
{
    if (n > 0)
        symbols.reserve(static_cast<size_t>(n));
    return static_cast<int>(symbols.capacity());
}

// Returns the 1-based position of the new entry, which is the new size: the first symbol added
// gets 1.
int CMovieProperty::AddSymbol(CSymbol* symbol)
{
    symbols.push_back(symbol);
    return static_cast<int>(symbols.size());
}

// Turns the 1-based position of an id into a 0-based index: position 3 gives index 2. The answer
// is -1 when the position is below 1, past the end of the list, or names an empty slot, so a
// result of 0 or more can be dereferenced.
int CMovieProperty::FindSymbolIndex(int id) const
{
    const int position = SymbolPositionOfId(id);
    if (position <= 0 || static_cast<size_t>(position) > symbols.size())
        return -1;
    return symbols[static_cast<size_t>(position) - 1] != nullptr ? position - 1 : -1;
}

CSymbol* CMovieProperty::FindSymbol(int id) const
{
    int index = FindSymbolIndex(id);
    return index < 0 ? nullptr : symbols[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------------------
CSymbol::CSymbol(TagBase* tag) : definingTag(tag) {}

// The symbol owns its defining tag. A tag that sits here must not also be handed to
// CMovie::AdoptTag, or it would be deleted twice.
CSymbol::~CSymbol()
{
    delete definingTag;
    definingTag = nullptr;
}

int CSymbol::GetType() const { return kind; }

int CSymbol::GetLinkageValue() const { return 0; }

// Keeps the ids unique and in order of first mention. The first test is a shortcut for lists where
// an id stands at its own index: with {0, 1, 2}, id 2 is found at once. Other cases need the full
// scan.
void CSymbol::AddDependency(int id)
{
    if (id > 0 && static_cast<size_t>(id) < dependencies.size() && dependencies[static_cast<size_t>(id)] == id)
        return;
    for (int present : dependencies)
        if (present == id)
            return;
    dependencies.push_back(id);
}

void SWFFillStyle::Assign(const SWFFillStyle& other)
{
    type = other.type;
    red = other.red;
    green = other.green;
    blue = other.blue;
    alpha = other.alpha;
    matrix.AssignTransform(other.matrix);
    gradient = other.gradient;
    bitmapId = other.bitmapId;
}

CShape::CShape(TagBase* tag) : CSymbol(tag) { kind = static_cast<int>(SymbolKind::kShape); }
CShape::~CShape() = default;

CMovieClip::CMovieClip(TagBase* tag) : CSymbol(tag) { kind = static_cast<int>(SymbolKind::kMovieClip); }

CMovieClip::~CMovieClip()
{
    DeleteFromLast(layers);
    DeleteFromLast(frames);
}

int CMovieClip::GetLinkageValue() const { return linkageValue; }

CBtn::CBtn(TagBase* tag) : CSymbol(tag) { kind = static_cast<int>(SymbolKind::kButton); }

CBtn::~CBtn()
{
    DeleteFromLast(records);
}

TextLineRecord::~TextLineRecord()
{
    DeleteFromLast(runs);
}

CTextField::CTextField(TagBase* tag) : CSymbol(tag) { kind = static_cast<int>(SymbolKind::kTextField); }

CTextField::~CTextField()
{
    DeleteFromLast(lines);
}

CSound::CSound(TagBase* tag) : CSymbol(tag) { kind = static_cast<int>(SymbolKind::kSound); }
CSound::~CSound()
{
    delete wave;
}

CBitmapImage::~CBitmapImage() = default;

CPicture::CPicture(TagBase* tag) : CSymbol(tag) { kind = static_cast<int>(SymbolKind::kPicture); }

CPicture::~CPicture()
{
    delete bitmap;
}

VideoFrameEntry::~VideoFrameEntry()
{
    delete[] data;
}

// The info record exists from the start, so AddFrame can update its slot count without a null
// check.
VideoStreamRecord::VideoStreamRecord() : info(new VideoStreamInfo) {}

VideoStreamRecord::~VideoStreamRecord()
{
    DeleteFromLast(frames);
    delete info;
}

// Null means either a number outside the table or a gap, a slot whose frame has not been added.
VideoFrameEntry* VideoStreamRecord::FrameAt(int n) const
{
    if (n < 0 || n >= SlotCount())
        return nullptr;
    return frames[static_cast<size_t>(n)];
}

// Stores a copy of the frame in the slot of its number. A negative number is refused with 0. A
// number already filled keeps its first frame and still returns 1; the new bytes and the keyframe
// flag are then ignored.
int VideoStreamRecord::AddFrame(const unsigned char* data, uint32_t size, int n, bool keyframe)
{
    if (n < 0)
        return 0;
    if (n < SlotCount() && frames[static_cast<size_t>(n)] != nullptr)
        return 1;
    auto* entry = new VideoFrameEntry;
    entry->size = size;
    // An empty frame gets a one-byte block and skips the copy, so data may be null when size is 0.
    entry->data = new unsigned char[size == 0 ? 1 : size];
    if (size != 0)
        std::memcpy(entry->data, data, size);
    entry->frameNumber = n;
    // Frames may come in any order: adding number 5 to a table of two slots grows it to six and
    // leaves 2 to 4 null. The slot count in info therefore includes the gaps.
    if (n >= SlotCount())
        frames.resize(static_cast<size_t>(n) + 1, nullptr);
    frames[static_cast<size_t>(n)] = entry;
    info->slotCount = SlotCount();
    if (keyframe)
        AddKeyFrame(n);
    return 1;
}

void VideoStreamRecord::AddKeyFrame(int n)
{
    // Keeps the numbers sorted and unique: adding 5 to {0, 12} gives {0, 5, 12}, and adding it
    // again changes nothing.
    const auto at = std::lower_bound(keyFrames.begin(), keyFrames.end(), n);
    if (at == keyFrames.end() || *at != n)
        keyFrames.insert(at, n);
}

CVideo::CVideo(TagBase* tag) : CSymbol(tag) { kind = static_cast<int>(SymbolKind::kVideo); }

CVideo::~CVideo()
{
    delete frameTable;
    delete decoder;
}

// Made on first request, so a video without frames can do without a table; the destructor deletes
// it.
VideoStreamRecord* CVideo::FrameTable()
{
    if (frameTable == nullptr)
        frameTable = new VideoStreamRecord;
    return frameTable;
}

int CVideo::AddFrame(const unsigned char* data, uint32_t size, int n, bool keyframe)
{
    FrameTable()->AddFrame(data, size, n, keyframe);
    return 1;
}

CMorphShape::CMorphShape(TagBase* tag) : CSymbol(tag) { kind = static_cast<int>(SymbolKind::kMorphShape); }

CMorphShape::~CMorphShape()
{
    delete startShape;
    delete endShape;
}

FontRecord::FontRecord(TagBase* tag) : CSymbol(tag) { kind = static_cast<int>(SymbolKind::kFont); }

FontRecord::~FontRecord()
{
    delete[] codes;
    delete[] advances;
}

// Throws the old codes away and makes a zeroed table for codeCount, which must be set beforehand.
// A count outside 0 to 65535 is reset to 0. One extra entry is allocated, so a count of 3 gives
// four zeros and a count of 0 still gives a valid pointer.
void FontRecord::ResizeCodes()
{
    delete[] codes;
    codes = nullptr;
    if (codeCount < 0 || codeCount > 0xFFFF)
        codeCount = 0;
    codes = new uint16_t[static_cast<size_t>(codeCount) + 1]();
}

// ---------------------------------------------------------------------------------------
RW_DEFINE_RECORD_STORAGE(ElementRecord)
RW_DEFINE_RECORD_STORAGE(KeyFrameRecord)
RW_DEFINE_RECORD_STORAGE(CFrameTagContext)

namespace {

// Calls visit(bit, field of a, field of b) for each look that has a value.
template <class A, class B, class Visit>
void VisitLooks(A& a, B& b, Visit&& visit)
{
    // Take and Differs both go through this list, so a look with a value needs its line here to be
    // copied and compared at all.
    visit(kLookFilters, a.filters, b.filters);
    visit(kLookBlendMode, a.blendMode, b.blendMode);
    visit(kLookBitmapCache, a.bitmapCache, b.bitmapCache);
    visit(kLookClassName, a.className, b.className);
    visit(kLookVisible, a.visible, b.visible);
    visit(kLookBackground, a.background, b.background);
}

}  // namespace

// Copies the asked looks that the other side has and leaves the rest as they were. With bits 0b11,
// other.has 0b10 and has 0b01, only the second look is copied and has becomes 0b11.
void PlacementLooks::Take(const PlacementLooks& other, uint8_t bits)
{
    bits &= other.has;
    has |= bits;
    VisitLooks(*this, other, [bits](uint8_t bit, auto& mine, const auto& theirs) {
        if ((bits & bit) != 0)
            mine = theirs;
    });
}

// Expects a single bit, since the visitor matches it by equality and a mask of several would match
// no field. A look present on one side only counts as a difference; one absent on both sides does
// not, whatever the fields hold.
bool PlacementLooks::Differs(const PlacementLooks& other, uint8_t bit) const
{
    if ((has & bit) != (other.has & bit))
        return true;
    bool differs = false;   // the image flag has no value
    if ((has & bit) != 0)
        VisitLooks(*this, other, [&](uint8_t look, const auto& mine, const auto& theirs) {
            if (look == bit)
                differs = mine != theirs;
        });
    return differs;
}

ElementRecord::~ElementRecord()
{
    delete matrix;
    delete colorTransform;
    delete looks;
}

KeyFrameRecord::~KeyFrameRecord()
{
    delete sound;
    delete script;
    while (!elements.empty()) {
        ElementRecord* item = elements.back();
        elements.pop_back();
        delete item;
    }
}

// Creates the script on first use, so calling it just to look leaves an empty script behind. The
// key frame owns it.
KeyFrameScript& KeyFrameRecord::Script()
{
    if (script == nullptr)
        script = new KeyFrameScript;
    return *script;
}

LayerRecord::~LayerRecord()
{
    DeleteFromLast(keyframes);
}

CFrameTagContext::~CFrameTagContext()
{
    delete closingTag;
    closingTag = nullptr;
    DeleteFromLast(displayListTags);
    DeleteFromLast(actionTags);
}

CFrameContext::~CFrameContext() = default;
CElementContext::~CElementContext() = default;

// ---------------------------------------------------------------------------------------
CMovie::CMovie() = default;

CMovie::~CMovie()
{
    // Everything that may hold arena records goes before the arena. An object must be reachable
    // from one of these owners only, because each list deletes its entries without checking the
    // others.
    delete property;
    property = nullptr;
    DeleteFromLast(scenes);
    DeleteFromLast(unknownTags);
    DeleteFromLast(namedInstances);
    DeleteFromLast(frameLabels);
    // A published image is the same block as m_image and is freed below; here goes only a block
    // that fileImage alone points to.
    if (fileImage != nullptr && fileImage != m_image)
        FreeTagBuffer(fileImage);
    fileImage = nullptr;
    // A shared image is left to the movie it was taken from, which must stay alive as long as this
    // one reads it.
    if (m_image != nullptr && !m_imageShared)
        FreeTagBuffer(m_image);
    m_image = nullptr;
    delete jpegTables;
    jpegTables = nullptr;
    delete doABC;
    doABC = nullptr;
    DeleteFromLast(m_ownedTags);
    DeleteFromLast(m_retiredKeyFrames);
    DeleteFromLast(m_retiredElements);
    DeleteFromLast(m_retiredSounds);
    DeleteFromLast(m_retiredSymbols);
    // Last: every record made in it is destroyed by now.
    delete m_records;
    m_records = nullptr;
}

// The arena is made on first use. It releases its blocks only when destroyed, so records made in
// it keep their addresses even after others are deleted.
CRecordArena& CMovie::Records()
{
    if (m_records == nullptr)
        m_records = new CRecordArena();
    return *m_records;
}

void CMovie::AdoptTag(TagBase* tag)
{
    if (tag != nullptr)
        m_ownedTags.push_back(tag);
}

void CMovie::NoteAbcBlock(TagBase* tag, CMovieClip* timeline, int frame)
{
    if (tag != nullptr)
        m_abcBlocks.push_back(AbcBlockNote{tag, timeline, frame});
}

// Frame numbers start at 1 here, because TagFrame answers 0 for a tag without a note. A second
// note for the same tag replaces the first.
void CMovie::NoteTagFrame(const TagBase* tag, int frame)
{
    if (tag != nullptr && frame > 0)
        m_tagFrames[tag] = frame;
}

int CMovie::TagFrame(const TagBase* tag) const
{
    const auto it = m_tagFrames.find(tag);
    return it != m_tagFrames.end() ? it->second : 0;
}

void CMovie::NoteStreamBlock(const CSound* segment, const TagBase* block, int frame)
{
    if (segment != nullptr && block != nullptr)
        m_streamBlocks[segment].push_back(StreamBlockNote{frame, block});
}

// The pointer leads into the map and goes bad once NoteSegmentWithoutSymbol erases the entry of
// this segment.
const std::vector<CMovie::StreamBlockNote>* CMovie::StreamBlocksOf(const CSound* segment) const
{
    const auto it = m_streamBlocks.find(segment);
    return it != m_streamBlocks.end() ? &it->second : nullptr;
}

// Moves the blocks noted under the segment to the sound slot, the key that remains when no symbol
// is made. With a null slot or head nothing is moved and the blocks are dropped.
void CMovie::NoteSegmentWithoutSymbol(const uint16_t* soundSlot, const TagBase* head, const CSound* segment)
{
    const auto blocks = m_streamBlocks.find(segment);
    if (soundSlot != nullptr && head != nullptr) {
        m_emptyStreamHeads[soundSlot] = head;
        if (blocks != m_streamBlocks.end())
            m_blocksWithoutSymbol[soundSlot] = std::move(blocks->second);
    }
    // The segment is deleted with the parse: its address may come back for another sound.
    if (blocks != m_streamBlocks.end())
        m_streamBlocks.erase(blocks);
}

const TagBase* CMovie::EmptyStreamHeadOf(const uint16_t* soundSlot) const
{
    const auto it = m_emptyStreamHeads.find(soundSlot);
    return it != m_emptyStreamHeads.end() ? it->second : nullptr;
}

const std::vector<CMovie::StreamBlockNote>* CMovie::BlocksWithoutSymbolOf(const uint16_t* soundSlot) const
{
    const auto it = m_blocksWithoutSymbol.find(soundSlot);
    return it != m_blocksWithoutSymbol.end() ? &it->second : nullptr;
}

// Carries the history forward to the newest head, oldest first. When B replaces A, B maps to {A};
// when C then replaces B, the list moves on, B's entry is erased and C maps to {A, B}.
void CMovie::NoteEarlierStreamHead(const TagBase* replaced, const TagBase* head)
{
    if (replaced == nullptr || head == nullptr)
        return;
    std::vector<const TagBase*> earlier;
    if (const auto it = m_earlierStreamHeads.find(replaced); it != m_earlierStreamHeads.end()) {
        earlier = std::move(it->second);
        m_earlierStreamHeads.erase(it);
    }
    earlier.push_back(replaced);
    m_earlierStreamHeads[head] = std::move(earlier);
}

const std::vector<const TagBase*>* CMovie::EarlierStreamHeadsOf(const TagBase* head) const
{
    const auto it = m_earlierStreamHeads.find(head);
    return it != m_earlierStreamHeads.end() ? &it->second : nullptr;
}

// Builds the same kind of chain as NoteEarlierStreamHead, with the first element of each replaced
// key frame. The elements are not owned by the chain, so the replaced key frame or its element has
// to be kept alive, as AdoptKeyFrame and AdoptElement do. A replaced frame without elements has no
// front() and changes nothing.
void CMovie::NoteEarlierPlacements(const KeyFrameRecord* replaced, const KeyFrameRecord* key)
{
    if (replaced == nullptr || key == nullptr || replaced->elements.empty())
        return;
    std::vector<ElementRecord*> earlier;
    if (const auto it = m_earlierPlacements.find(replaced); it != m_earlierPlacements.end()) {
        earlier = std::move(it->second);
        m_earlierPlacements.erase(it);
    }
    earlier.push_back(replaced->elements.front());
    m_earlierPlacements[key] = std::move(earlier);
}

const std::vector<ElementRecord*>* CMovie::EarlierPlacementsOf(const KeyFrameRecord* key) const
{
    const auto it = m_earlierPlacements.find(key);
    return it != m_earlierPlacements.end() ? &it->second : nullptr;
}

// Ownership passes to the movie until its destruction. There is no duplicate check, so a key frame
// may be handed over once only; the same holds for AdoptElement and AdoptSoundRecord.
void CMovie::AdoptKeyFrame(KeyFrameRecord* keyframe)
{
    if (keyframe != nullptr)
        m_retiredKeyFrames.push_back(keyframe);
}

void CMovie::AdoptElement(ElementRecord* element)
{
    if (element != nullptr)
        m_retiredElements.push_back(element);
}

void CMovie::AdoptSoundRecord(SoundInfo* record)
{
    if (record != nullptr)
        m_retiredSounds.push_back(record);
}

// A clip in scenes is deleted with that list, so adopting it too would delete it twice.
void CMovie::AdoptClip(CMovieClip* clip)
{
    if (clip != nullptr && std::find(scenes.begin(), scenes.end(), clip) == scenes.end())
        AdoptSymbol(clip);
}

// Repeated calls with one symbol are harmless. The property's own symbol list is not searched, so
// a symbol must be taken out of there before it comes here.
void CMovie::AdoptSymbol(CSymbol* symbol)
{
    if (symbol == nullptr ||
        std::find(m_retiredSymbols.begin(), m_retiredSymbols.end(), symbol) != m_retiredSymbols.end())
        return;
    m_retiredSymbols.push_back(symbol);
}

// Takes ownership of the image and frees the one held before, unless that is the same block or
// belongs to another movie. With publish, fileImage becomes a second pointer to the same block,
// not a copy.
void CMovie::AdoptFileImage(unsigned char* image, int length, bool publish)
{
    if (m_image != nullptr && m_image != image && !m_imageShared)
        FreeTagBuffer(m_image);
    m_imageShared = false;
    m_image = image;
    m_imageLength = image != nullptr ? length : 0;
    if (publish) {
        fileImage = image;
        fileImageLength = m_imageLength;
    }
}

void CMovie::ShareFileImage(const CMovie& owner)
{
    // Sharing with itself would free the image and then keep pointing at it.
    if (&owner == this)
        return;
    if (m_image != nullptr && !m_imageShared)
        FreeTagBuffer(m_image);
    m_image = owner.m_image;
    m_imageLength = owner.m_image != nullptr ? owner.m_imageLength : 0;
    m_imageShared = true;
}

}  // namespace SWFMovieData
