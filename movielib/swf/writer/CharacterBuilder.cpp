// The character builder: definitions in dependency order, each once, under output ids.
#include "swf/writer/CharacterBuilder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "media/PictureSymbol.h"
#include "media/fonts/EmbedRangeSet.h"
#include "media/fonts/SystemFontList.h"
#include "swf/CodePage.h"
#include "swf/codecs/BodyComposer.h"
#include "swf/codecs/FontCodec.h"
#include "swf/codecs/PathWriter.h"
#include "swf/codecs/SoundTagCodec.h"
#include "swf/io/BitStream.h"

using SWFMovieData::CBtn;
using SWFMovieData::CMorphShape;
using SWFMovieData::CMovie;
using SWFMovieData::CMovieClip;
using SWFMovieData::CPicture;
using SWFMovieData::CShape;
using SWFMovieData::CSound;
using SWFMovieData::CSymbol;
using SWFMovieData::CTextField;
using SWFMovieData::CVideo;
using SWFMovieData::FontRecord;

namespace {

constexpr uint16_t kNoBitmap = 0xFFFF;
constexpr uint8_t kBitmapFillBit = 0x40;

// Gives callers a list to loop over even without a movie or property. The empty list is static
// because a reference to it is returned.
const std::vector<CSymbol*>& SymbolsOf(const CMovie* movie)
{
    static const std::vector<CSymbol*> none;
    return movie != nullptr && movie->property != nullptr ? movie->property->symbols : none;
}

// Symbol indexes start at 1, so a bitmapId of 0 names nothing, just like kNoBitmap. The collecting
// of references and the id swap both use this test and so agree on which fills count.
bool IsBitmapFill(const SWFMovieData::SWFFillStyle& fill)
{
    return (fill.type & kBitmapFillBit) != 0 && fill.bitmapId != kNoBitmap && fill.bitmapId != 0;
}

// The bitmap references of a shape's fills, in fill order.
void AddBitmapRefs(const CShape* shape, std::vector<int>& refs)
{
    if (shape == nullptr)
        return;
    for (const SWFMovieData::SWFFillStyle& fill : shape->fillStyles)
        if (IsBitmapFill(fill))
            refs.push_back(fill.bitmapId);
    for (const SWFMovieData::SWFLineStyle& line : shape->lineStyles)
        if (IsBitmapFill(line.fill))
            refs.push_back(line.fill.bitmapId);
}

// Bitmap references of a shape turned into output ids while its tag is built, and back
// to model indexes afterwards: the model keeps referring to characters by index.
class BitmapIdSwap {
public:
    // Construct this only after the shape's bitmaps are written, since GetCharacterId returns the
    // id a symbol holds at that moment. The object must then live until the tag is built. It keeps
    // pointers into fillStyles and lineStyles, so neither list may be resized meanwhile.
    BitmapIdSwap(CShape* shape, CCharacterBuilder& builder)
    {
        if (shape == nullptr)
            return;
        for (SWFMovieData::SWFFillStyle& fill : shape->fillStyles)
            Swap(fill, builder);
        for (SWFMovieData::SWFLineStyle& line : shape->lineStyles)
            Swap(line.fill, builder);
    }
    ~BitmapIdSwap()
    {
        for (auto& [fill, index] : m_saved)
            fill->bitmapId = index;
    }
    // A copy would put the indexes back when it died, possibly while the tag is still being built
    // from the ids.
    BitmapIdSwap(const BitmapIdSwap&) = delete;
    BitmapIdSwap& operator=(const BitmapIdSwap&) = delete;

private:
    void Swap(SWFMovieData::SWFFillStyle& fill, CCharacterBuilder& builder)
    {
        if (!IsBitmapFill(fill))
            return;
        m_saved.emplace_back(&fill, fill.bitmapId);
        fill.bitmapId = builder.GetCharacterId(fill.bitmapId);
    }
    std::vector<std::pair<SWFMovieData::SWFFillStyle*, uint16_t>> m_saved;
};

// Code points of UTF-8 text inside the 16-bit range (others are dropped).
std::vector<uint16_t> Utf16CodesOf(const std::string& utf8)
{
    std::vector<uint16_t> codes;
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = c;
        size_t n = 1;
        // The lead byte gives the sequence length and the top bits; each following byte adds six
        // more. C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
        if (c >= 0xF0) { n = 4; cp = c & 0x07; }
        else if (c >= 0xE0) { n = 3; cp = c & 0x0F; }
        else if (c >= 0xC0) { n = 2; cp = c & 0x1F; }
        // A sequence cut off by the end of the text ends the loop, and its partial character is
        // left out.
        if (i + n > utf8.size())
            break;
        for (size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (cp <= 0xFFFF)
            codes.push_back(static_cast<uint16_t>(cp));
    }
    return codes;
}

FontRecord* AsFont(CSymbol* symbol)
{
    return symbol != nullptr && symbol->GetType() == kKindFont ? dynamic_cast<FontRecord*>(symbol) : nullptr;
}

int PictureTagCode(rwmedia::PictureTagKind kind)
{
    switch (kind) {
    case rwmedia::PictureTagKind::Bits: return kTagDefineBits;
    case rwmedia::PictureTagKind::BitsJpeg2: return kTagDefineBitsJPEG2;
    case rwmedia::PictureTagKind::BitsJpeg3: return kTagDefineBitsJPEG3;
    case rwmedia::PictureTagKind::BitsJpeg4: return kTagDefineBitsJPEG4;
    case rwmedia::PictureTagKind::BitsLossless: return kTagDefineBitsLossless;
    case rwmedia::PictureTagKind::BitsLossless2: return kTagDefineBitsLossless2;
    }
    return kTagDefineBitsLossless;
}

// These codes get the long header whatever their length; for other codes the caller's longHeader
// decides between AllocLong and Alloc.
bool AlwaysLongHeader(int code)
{
    return code == kTagDoAction || code == kTagDoInitAction || code == kTagDefineBitsLossless ||
           code == kTagDefineBitsLossless2;
}

}  // namespace

// ---- tag output ----

int AppendBuiltTag(TagBase& tag, BufManager* buffers)
{
    if (tag.GetRawTag() == nullptr || buffers == nullptr)
        return 0;
    // The length is read before the block is handed over. After the append the block belongs to
    // the buffers, so the tag's pointer is cleared while its code and lengths stay readable.
    const int bytes = tag.GetTotalLength();
    buffers->Append(tag.GetRawTag(), bytes, 1);
    tag.SetRaw(tag.GetCode(), tag.GetLength(), nullptr, tag.GetHeaderLength());
    return bytes;
}

int AppendBuiltTagCopy(TagBase& tag, BufManager* buffers)
{
    unsigned char* raw = tag.GetRawTag();
    if (raw == nullptr || buffers == nullptr)
        return 0;
    // Here the buffers take a copy, so the block stays this function's to free. The tag's pointer
    // is cleared right after, so that it does not keep pointing at freed memory.
    const int bytes = buffers->AppendCopy(raw, tag.GetTotalLength());
    FreeTagBuffer(raw);
    tag.SetRaw(tag.GetCode(), tag.GetLength(), nullptr, tag.GetHeaderLength());
    return bytes;
}

namespace {

// A tag of the body bytes under code; false when no block could be had.
bool BuildPlainTag(TagBase& tag, int code, const void* body, int length, bool longHeader)
{
    if (longHeader || AlwaysLongHeader(code))
        tag.AllocLong(code, length);
    else
        tag.Alloc(code, length);
    if (tag.GetRawTag() == nullptr)
        return false;
    // With a null body the block still gets the full length, but nothing is filled in here.
    if (length > 0 && body != nullptr)
        std::memcpy(tag.GetBody(), body, static_cast<size_t>(length));
    return true;
}

}  // namespace

int AppendTag(int code, const void* body, int length, BufManager* buffers, bool longHeader)
{
    TagBase tag;
    return BuildPlainTag(tag, code, body, length, longHeader) ? AppendBuiltTag(tag, buffers) : 0;
}

int AppendTagCopy(int code, const void* body, int length, BufManager* buffers)
{
    TagBase tag;
    return BuildPlainTag(tag, code, body, length, false) ? AppendBuiltTagCopy(tag, buffers) : 0;
}

// A key frame that starts after its layer's last frame is not part of the output. ReferencesOf and
// WriteSprite must both apply this test, or a symbol placed only on such a frame would be treated
// differently by the two.
bool IsKeyFrameReached(const SWFMovieData::LayerRecord* layer, const SWFMovieData::KeyFrameRecord* key)
{
    return key->frame <= layer->lastFrame;
}

// The larger of the recorded frame list and the last frame of the longest layer: 10 recorded
// frames and a layer that ends at 12 give 12.
int ClipFrameCount(const CMovieClip* clip)
{
    int frames = static_cast<int>(clip->frames.size());
    for (const SWFMovieData::LayerRecord* layer : clip->layers)
        frames = std::max(frames, layer->lastFrame);
    return frames;
}

namespace {

// The frame count a clip's source gave: its DefineSprite's, or the movie header's for a
// root timeline; -1 when there is none.
int DeclaredFrameCount(const CMovie* movie, const CMovieClip* clip)
{
    if (clip->spriteFlag != 0) {
        // The count as read (the tag's bytes may be gone with the file image).
        const auto* tag = dynamic_cast<const CSpriteTagBase*>(clip->definingTag);
        return tag != nullptr ? tag->m_frameCount : -1;
    }
    return movie != nullptr && movie->property != nullptr ? movie->property->frameCount : -1;
}

}  // namespace

bool EndsInOpenFrame(const CMovie* movie, const CMovieClip* clip)
{
    // True when the last frame was closed by the End tag, no layer reaches past the recorded
    // frames, and the source declared fewer of them. With 5 recorded and 4 declared, the fifth is
    // open and ShownFrameCount returns 4. A declared count of -1 (none known) is below any
    // recorded count, so it does not prevent a true result.
    const SWFMovieData::CFrameTagContext* last = clip->frames.empty() ? nullptr : clip->frames.back();
    const int frames = static_cast<int>(clip->frames.size());
    return last != nullptr && last->closingTag != nullptr && last->closingTag->GetCode() == kTagEnd &&
           ClipFrameCount(clip) == frames && DeclaredFrameCount(movie, clip) < frames;
}

int ShownFrameCount(const CMovie* movie, const CMovieClip* clip)
{
    return ClipFrameCount(clip) - (EndsInOpenFrame(movie, clip) ? 1 : 0);
}

// ---- the writers' lookups ----

CTextFonts* TextFontsOf(CCharacterBuilder* builder)
{
    // The conversion to the base class is made here, so callers of this lookup need only the
    // interface. A null builder stays null.
    return builder;
}

CCharacterIds* CharacterIdsOf(CCharacterBuilder* builder)
{
    return builder;
}

// ---- ids and the written map ----

void CCharacterBuilder::Begin(CMovie* movie, int keepIds)
{
    m_movie = movie;
    m_symbols = movie != nullptr && movie->property != nullptr ? &movie->property->symbols : nullptr;
    m_keepIds = keepIds;
    m_idCounter = 0;
    m_jpegTablesWritten = 0;
    m_framesWritten = 0;
    const std::vector<CSymbol*>& symbols = SymbolsOf(movie);
    if (keepIds != 0)
        for (const CSymbol* symbol : symbols)
            if (symbol != nullptr)
                m_idCounter = std::max(m_idCounter, symbol->characterId & 0xFFFF);
    // The two lists are indexed differently: m_written by index - 1, m_enteredBy by the index
    // itself, hence the extra entry.
    m_written.assign(symbols.size(), 0);
    m_enteredBy.assign(symbols.size() + 1, 0);
    m_writeCalls = 0;
    m_visitIds.clear();
    m_scenes = movie != nullptr ? movie->scenes : std::vector<CMovieClip*>();
    CollectKeptTags();
    CollectVideoFrames();
    // The counter is raised a second time after the collecting calls, so that new ids also lie
    // above the largest kept id and the last of the reserved ones.
    if (keepIds != 0) {
        m_idCounter = std::max(m_idCounter, LargestKeptId());
        if (!m_reservedIds.empty())
            m_idCounter = std::max(m_idCounter, *m_reservedIds.rbegin());
    }
}

// A definition built anew takes its id when the walk first reaches it, before the symbols it
// needs: a movie read back lists its symbols by id, so its walk reaches them in that same
// order and a second write gives every one the id it has.
void CCharacterBuilder::ReserveCharacterId(const CSymbol* symbol)
{
    // Symbols that take no new id are left out: kinds outside the range from shape to font, stream
    // sounds, which get no definition, and symbols whose source tag is copied with its id.
    if (symbol == nullptr || symbol->GetType() < kKindShape || symbol->GetType() > kKindFont ||
        IsStreamSound(symbol) || (m_keepIds != 0 && HasLiveSource(symbol)))
        return;
    // try_emplace makes repeated calls harmless: a number is drawn only on the first. A clip
    // reached first gets 1 and the shape it places gets 2, although the shape's definition goes
    // out before the clip's.
    if (const auto [reserved, added] = m_visitIds.try_emplace(symbol, 0); added)
        reserved->second = NextCharacterId();
}

// Uses up the reservation, so this is called once for each definition built. A symbol without a
// reservation gets the next free id. Once the entry is gone, the symbol's own characterId is the
// one that counts, as WriteInitActionRead expects.
int CCharacterBuilder::TakeCharacterId(const CSymbol* symbol)
{
    const auto reserved = m_visitIds.find(symbol);
    if (reserved == m_visitIds.end())
        return NextCharacterId();
    const int id = reserved->second;
    m_visitIds.erase(reserved);
    return id;
}

// Steps at least once, then on past taken numbers: with the counter at 4 and 5 reserved, the
// result is 6.
int CCharacterBuilder::NextCharacterId()
{
    // Ids that imports take stay theirs, and so do those bindings name without a definition.
    do
        ++m_idCounter;
    while (m_reservedIds.count(m_idCounter) != 0 || m_unboundIds.count(m_idCounter) != 0);
    return m_idCounter;
}

// Indexes count from 1; 0 and anything beyond the list read as not written.
bool CCharacterBuilder::IsWritten(int index) const
{
    return index > 0 && static_cast<size_t>(index) <= m_written.size() && m_written[index - 1] != 0;
}

void CCharacterBuilder::MarkWritten(int index)
{
    if (index < 1)
        return;
    // Fonts added for text fields lengthen the symbol list after Begin has sized this one, so it
    // grows on demand, with new entries unwritten.
    if (static_cast<size_t>(index) > m_written.size())
        m_written.resize(static_cast<size_t>(index), 0);
    m_written[index - 1] = 1;
}

// The result is the output id only once the symbol has been written, or if it keeps its id. Before
// that it is whatever id the model still holds. A missing symbol gives 0.
uint16_t CCharacterBuilder::GetCharacterId(int index)
{
    const CSymbol* symbol = SymbolAt(index);
    return symbol != nullptr ? static_cast<uint16_t>(symbol->characterId) : 0;
}

int CCharacterBuilder::FindSymbolIndexById(int id) const
{
    const std::vector<CSymbol*>& symbols = SymbolsOf(m_movie);
    // Symbols are often listed by id, so the slots around the id are tried before the whole list
    // is searched. For id 7 these are slots 6, 7 and 8; a hit in slot 6 returns index 7. If two
    // symbols share an id, one found in these slots wins over an earlier one.
    for (int at : {id - 1, id, id + 1})
        if (at >= 0 && static_cast<size_t>(at) < symbols.size() && symbols[at] != nullptr &&
            symbols[at]->characterId == id)
            return at + 1;
    for (size_t i = 0; i < symbols.size(); ++i)
        if (symbols[i] != nullptr && symbols[i]->characterId == id)
            return static_cast<int>(i) + 1;
    return 0;
}

bool CCharacterBuilder::HasLiveSource(const CSymbol* symbol) const
{
    return symbol != nullptr && IsLiveTag(symbol->definingTag);
}

bool CCharacterBuilder::IsLiveTag(const TagBase* tag) const
{
    if (tag == nullptr || m_movie == nullptr)
        return false;
    const unsigned char* raw = tag->GetRawTag();
    const unsigned char* image = m_movie->GetImage();
    if (raw == nullptr || image == nullptr || tag->GetTotalLength() <= 0)
        return false;
    // A tag is live only when its whole block, header included, lies inside the movie's loaded
    // image. Blocks allocated for built tags lie elsewhere and do not count. This decides whether
    // the source bytes can be copied at all.
    return raw >= image && raw + tag->GetTotalLength() <= image + m_movie->GetImageLength();
}

// ---- dependency order ----

namespace {

// The sounds a copied clip or button needs besides its dependencies: the event sounds its
// frames start (its StartSound tags name them) and its sound slots (written after it).
void AddSoundRefs(const CSymbol* symbol, std::vector<int>& refs)
{
    // Key frames are not filtered by IsKeyFrameReached here, as the clip's tag is copied whole.
    // Stream starts are skipped, since a stream sound has no definition to write first.
    if (const auto* clip = dynamic_cast<const CMovieClip*>(symbol)) {
        for (const SWFMovieData::LayerRecord* layer : clip->layers)
            for (const SWFMovieData::KeyFrameRecord* key : layer->keyframes)
                if (key->sound != nullptr && key->sound->sound != 0 && !IsStreamStart(*key->sound))
                    refs.push_back(key->sound->sound);
    } else if (const auto* button = dynamic_cast<const CBtn*>(symbol)) {
        for (const SoundInfo& slot : button->sounds)
            if (slot.sound != 0)
                refs.push_back(slot.sound);
    }
}

bool HasButtonSounds(const CBtn* button)
{
    return button != nullptr &&
           std::any_of(std::begin(button->sounds), std::end(button->sounds), [](const SoundInfo& slot) { return slot.sound != 0; });
}

}  // namespace

// Returns symbol indexes, in the order they should be written. The list may hold duplicates, zeros
// and indexes without a symbol; WriteCharacter and SymbolsReachedFrom filter those out. Fonts of
// text fields are not included: WriteTextFonts finds or creates them while the text is written.
std::vector<int> CCharacterBuilder::ReferencesOf(CSymbol* symbol) const
{
    std::vector<int> refs;
    if (symbol == nullptr)
        return refs;
    // A copied symbol lists its dependencies as character ids, because its bytes name ids, so they
    // are translated to indexes. An id that no symbol carries is dropped. Built symbols refer to
    // indexes in the model already.
    if (m_keepIds != 0 && HasLiveSource(symbol)) {
        for (int id : symbol->dependencies)
            if (int index = FindSymbolIndexById(id); index > 0)
                refs.push_back(index);
        AddSoundRefs(symbol, refs);
        return refs;
    }
    switch (symbol->GetType()) {
    case kKindShape:
        AddBitmapRefs(dynamic_cast<CShape*>(symbol), refs);
        break;
    case kKindMorph:
        if (auto* morph = dynamic_cast<CMorphShape*>(symbol)) {
            AddBitmapRefs(morph->startShape, refs);
            AddBitmapRefs(morph->endShape, refs);
        }
        break;
    case kKindClip:
        // This assigns the whole list, so it has to come before the frames append theirs.
        if (const auto inside = m_initTargetsInside.find(symbol); inside != m_initTargetsInside.end())
            refs = inside->second;
        if (auto* clip = dynamic_cast<CMovieClip*>(symbol))
            for (const SWFMovieData::LayerRecord* layer : clip->layers)
                for (const SWFMovieData::KeyFrameRecord* key : layer->keyframes) {
                    if (!IsKeyFrameReached(layer, key))
                        continue;
                    if (key->sound != nullptr && key->sound->sound != 0)
                        refs.push_back(key->sound->sound);
                    for (const SWFMovieData::ElementRecord* element : key->elements)
                        refs.push_back(element->characterId);
                }
        break;
    case kKindButton:
        if (auto* button = dynamic_cast<CBtn*>(symbol)) {
            for (const SWFMovieData::ButtonRecord* record : button->records)
                if (record != nullptr)
                    refs.push_back(record->character);
            for (const SoundInfo& slot : button->sounds)
                if (slot.sound != 0)
                    refs.push_back(slot.sound);
        }
        break;
    default:
        break;
    }
    return refs;
}

// Collects the start index and everything it leads to, without writing anything. An index may wait
// in pending several times, but it is marked when taken out, so it is reported once and cycles
// end.
std::vector<int> CCharacterBuilder::SymbolsReachedFrom(int index) const
{
    std::vector<int> reached;
    std::vector<uint8_t> seen;
    std::vector<int> pending{index};
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        CSymbol* symbol = SymbolAt(at);
        if (symbol == nullptr || (static_cast<size_t>(at) < seen.size() && seen[static_cast<size_t>(at)] != 0))
            continue;
        if (seen.size() <= static_cast<size_t>(at))
            seen.resize(static_cast<size_t>(at) + 1, 0);
        seen[static_cast<size_t>(at)] = 1;
        reached.push_back(at);
        for (int ref : ReferencesOf(symbol))
            pending.push_back(ref);
        // ReferencesOf leaves fonts out, so they are looked up here by family and style. A font
        // without a symbol yet is passed over, not created.
        if (const auto* text = dynamic_cast<const CTextField*>(symbol)) {
            std::vector<std::pair<std::string, int>> families{{text->fontFamily, text->fontStyle}};
            for (const SWFMovieData::HtmlFontRecord& html : text->htmlFonts)
                families.emplace_back(html.family, html.style);
            for (const auto& [family, style] : families)
                if (int font = family.empty() ? 0 : FindFontSymbol(family, style); font > 0)
                    pending.push_back(font);
        }
    }
    return reached;
}

// Writes a symbol after everything it refers to and returns the bytes added, 0 if it was already
// written. If clip 5 places shape 3, which is filled with bitmap 2, they are entered as 5, 3, 2
// and written as 2, 3, 5. withExport concerns the requested symbol only; the others reached here
// get their export in any case.
int CCharacterBuilder::WriteCharacter(int index, BufManager* buffers, bool withExport)
{
    if (index < 1 || IsWritten(index))
        return 0;
    // Depth-first over the references with an explicit stack: a symbol is written once
    // every symbol it refers to is written, so no definition recurses into another.
    struct Pending {
        int index;
        std::vector<int> refs;
        size_t next;
    };
    std::vector<Pending> stack;
    // Definition writers call WriteCharacter again from inside this loop. Stamping entries with
    // the number of the call keeps the nested walks apart and saves clearing m_enteredBy each
    // time.
    const uint64_t call = ++m_writeCalls;
    // Font symbols may have been added since the last call.
    if (m_enteredBy.size() < SymbolsOf(m_movie).size() + 1)
        m_enteredBy.resize(SymbolsOf(m_movie).size() + 1, 0);
    auto enter = [&](int at) {
        if (static_cast<size_t>(at) < m_enteredBy.size())
            m_enteredBy[static_cast<size_t>(at)] = call;
        ReserveCharacterId(SymbolAt(at));
        stack.push_back(Pending{at, ReferencesOf(SymbolAt(at)), 0});
    };
    auto isEntered = [&](int at) {
        return static_cast<size_t>(at) < m_enteredBy.size() && m_enteredBy[static_cast<size_t>(at)] == call;
    };
    enter(index);
    int bytes = 0;
    while (!stack.empty()) {
        Pending& top = stack.back();
        if (top.next < top.refs.size()) {
            // The position moves on before enter() is called, because enter() pushes onto the
            // stack and may move its entries. After that push top must not be used, hence the
            // continue.
            const int ref = top.refs[top.next++];
            // A symbol already entered in this call is skipped, so two symbols that refer to each
            // other do not loop: the one reached second is written first.
            if (ref >= 1 && !IsWritten(ref) && !isEntered(ref) && SymbolAt(ref) != nullptr)
                enter(ref);
            continue;
        }
        // The index is copied out because pop_back destroys the entry that top refers to.
        const int at = top.index;
        stack.pop_back();
        // A nested call may have written this symbol while it waited on the stack.
        if (IsWritten(at))
            continue;
        const int written = WriteSymbol(at, buffers);
        if (written > 0)
            bytes += written + WriteCharacterNotes(at, buffers);
        if (at != index || withExport)
            bytes += WriteExportAt(at, buffers);
    }
    return bytes;
}

int CCharacterBuilder::WriteSymbol(int index, BufManager* buffers)
{
    // Marked before anything is written: the writers below call WriteCharacter for their
    // references, and a reference back to this symbol must then return 0 instead of starting it
    // again. The mark therefore means started, and it stays even if nothing comes out.
    MarkWritten(index);
    CSymbol* symbol = SymbolAt(index);
    // A stream sound is marked as done but gets no definition of its own.
    if (symbol == nullptr || IsStreamSound(symbol))
        return 0;
    if (m_keepIds != 0 && HasLiveSource(symbol))
        return CopySourceTag(symbol, buffers);
    return BuildDefinition(index, symbol, buffers);
}

int CCharacterBuilder::CopySourceTag(CSymbol* symbol, BufManager* buffers)
{
    int bytes = 0;
    // Usually these are already written by the walk in WriteCharacter and add nothing.
    for (int id : symbol->dependencies)
        if (int index = FindSymbolIndexById(id); index > 0)
            bytes += WriteCharacter(index, buffers, true);
    TagBase* tag = symbol->definingTag;
    bytes += WriteJpegTablesFor(symbol, buffers);
    // This fills the model's advances and ascent for later text measuring; the bytes copied below
    // do not change.
    if (auto* font = dynamic_cast<FontRecord*>(symbol); font != nullptr && font->GetType() == kKindFont)
        ComputeFontMetrics(font);
    // The bytes lie in the movie's image, so they are appended with 0, where the blocks built here
    // are handed over with 1.
    buffers->Append(tag->GetRawTag(), tag->GetTotalLength(), 0);
    bytes += tag->GetTotalLength();
    bytes += CopyInitActionsOf(dynamic_cast<CMovieClip*>(symbol), buffers);
    if (tag->GetCode() == kTagDefineSprite)
        MarkVideoFramesCarriedBy(tag);
    // The frames the writer builds name a copied video by the id its tag keeps.
    if (auto* video = dynamic_cast<CVideo*>(symbol); video != nullptr && symbol->GetType() == kKindVideo)
        video->streamId = static_cast<uint16_t>(video->characterId);
    // A DefineFont's name and codes come in its font-info tag, which follows it.
    if (const auto* fontTag = dynamic_cast<const CFontTagBase*>(tag);
        fontTag != nullptr && tag->GetCode() == kTagDefineFont && IsLiveTag(fontTag->m_fontInfo)) {
        buffers->Append(fontTag->m_fontInfo->GetRawTag(), fontTag->m_fontInfo->GetTotalLength(), 0);
        bytes += fontTag->m_fontInfo->GetTotalLength();
    }
    // A button's sounds came in a tag of their own, which no symbol keeps: it is built anew.
    if (auto* button = dynamic_cast<CBtn*>(symbol); HasButtonSounds(button)) {
        TagDefineButtonSound sounds;
        sounds.BuildFrom(button, this, static_cast<uint16_t>(button->characterId));
        bytes += AppendBuiltTag(sounds, buffers);
    }
    return bytes;
}

// A clip's init actions read on the main timeline come with its copied definition, in the
// order read; those read inside another clip come with that clip's copied body.
int CCharacterBuilder::CopyInitActionsOf(const CMovieClip* clip, BufManager* buffers)
{
    // The model decides first: a clip whose action field is empty gets none of its source tags
    // copied.
    if (clip == nullptr || clip->initActionTag == nullptr || clip->initActions.m_length <= 0)
        return 0;
    int bytes = 0;
    for (const TagBase* init : InitActionTagsOf(clip))
        if (IsLiveTag(init) && m_movie->TagFrame(init) != 0) {
            buffers->Append(init->GetRawTag(), init->GetTotalLength(), 0);
            bytes += init->GetTotalLength();
        }
    return bytes;
}

namespace {

// The body is the clip's id, low byte first, followed by the actions. Id 300 (0x012C) is stored as
// 2C 01.
int AppendInitAction(int id, const unsigned char* actions, int length, BufManager* buffers)
{
    std::vector<uint8_t> init(2 + static_cast<size_t>(std::max(length, 0)));
    init[0] = static_cast<uint8_t>(id & 0xFF);
    init[1] = static_cast<uint8_t>((id >> 8) & 0xFF);
    if (actions != nullptr && length > 0)
        std::memcpy(init.data() + 2, actions, static_cast<size_t>(length));
    return AppendTag(kTagDoInitAction, init.data(), static_cast<int>(init.size()), buffers);
}

}  // namespace

// Every init action block of a clip built anew, under its new id, in the order read: the
// clip's own field stands for its last tag (or comes alone when no tag was read). Those
// read inside another clip are written by that clip.
int CCharacterBuilder::WriteInitActionsOf(const CMovieClip* clip, BufManager* buffers)
{
    int bytes = 0;
    const auto write = [&](const SWF_BinaryCode& actions) {
        if (actions.m_data != nullptr && actions.m_length > 0)
            bytes += AppendInitAction(clip->characterId, actions.m_data, actions.m_length, buffers);
    };
    bool fieldWritten = false;
    for (const TagDoInitAction* tag : clip->initActionTags) {
        // A tag whose body lies inside another clip is left to that clip. If it is the clip's own
        // last tag, the field counts as written, or the same actions would go out twice.
        if (IsLiveTag(tag) && m_initBodiesInside.count(tag->GetBody()) != 0) {
            fieldWritten = fieldWritten || tag == clip->initActionTag;
        } else if (tag == clip->initActionTag && !fieldWritten) {
            write(clip->initActions);
            fieldWritten = true;
        } else if (IsLiveTag(tag)) {
            write(tag->m_actions);
        }
    }
    // Reached with nothing written when the clip has no tags, or when its own tag is not in the
    // list.
    if (!fieldWritten)
        write(clip->initActions);
    return bytes;
}

int CCharacterBuilder::WriteInitActionRead(const unsigned char* body, int length, BufManager* buffers)
{
    if (body == nullptr || length < 2)
        return 0;
    // The body starts with the id as read, low byte first; it is mapped to a symbol index and then
    // to the id that symbol has in the output. Only the two id bytes change, the actions follow as
    // they were.
    const int read = body[0] | (body[1] << 8);
    const int index = SWFMovieData::SymbolPositionOfId(read);
    const CSymbol* symbol = SymbolAt(index);
    // A character not written yet (one defined after the tag, or one that places the clip
    // holding it) takes its id now.
    if (symbol != nullptr && !IsWritten(index))
        ReserveCharacterId(symbol);
    const auto reserved = m_visitIds.find(symbol);
    // The reservation is asked before the symbol itself, since characterId is still the old one
    // until the definition is built. An id that belongs to no symbol is passed through unchanged.
    const int id = symbol == nullptr              ? read
                   : reserved != m_visitIds.end() ? reserved->second
                                                  : symbol->characterId;
    return AppendInitAction(id, body + 2, length - 2, buffers);
}

// The list of all tags read comes first; the single tag is used only when that list is empty. The
// clip must not be null.
std::vector<const TagDoInitAction*> CCharacterBuilder::InitActionTagsOf(const CMovieClip* clip)
{
    if (!clip->initActionTags.empty())
        return {clip->initActionTags.begin(), clip->initActionTags.end()};
    if (clip->initActionTag != nullptr)
        return {clip->initActionTag};
    return {};
}

int CCharacterBuilder::WriteReachableSymbols(BufManager* buffers)
{
    // The list may grow while definitions are written (fonts of text fields).
    const std::vector<CSymbol*>& symbols = SymbolsOf(m_movie);
    // The count is fixed before the loop, and each symbol is fetched by position. A range-based
    // loop would break when a definition adds a font and the vector moves its storage.
    const size_t count = symbols.size();
    int bytes = 0;
    for (size_t i = 0; i < count; ++i)
        if (IsReachableWithoutPlacement(symbols[i]))
            bytes += WriteCharacter(static_cast<int>(i) + 1, buffers, true);
    return bytes;
}

int CCharacterBuilder::WriteRemainingSymbols(BufManager* buffers)
{
    // Symbols added during this loop are not visited by it: WriteTextFonts writes the fonts it
    // adds at once.
    const size_t count = SymbolsOf(m_movie).size();
    int bytes = 0;
    for (size_t i = 0; i < count; ++i)
        if (SymbolAt(static_cast<int>(i) + 1) != nullptr)
            bytes += WriteCharacter(static_cast<int>(i) + 1, buffers, true);
    return bytes;
}

// Names the symbols worth writing although no frame places them: clips with init actions, and
// fonts with a family name. Anything else waits for a reference or for WriteRemainingSymbols.
bool IsReachableWithoutPlacement(const CSymbol* symbol)
{
    if (symbol == nullptr)
        return false;
    if (const auto* clip = dynamic_cast<const CMovieClip*>(symbol); clip != nullptr && symbol->GetType() == kKindClip)
        return clip->initActions.m_data != nullptr && clip->initActions.m_length > 0;
    if (const auto* font = dynamic_cast<const FontRecord*>(symbol); font != nullptr && symbol->GetType() == kKindFont)
        return !font->family.empty();
    return false;
}

// Estimates advances, ascent and descent from the glyph outlines of a DefineFont2 or DefineFont3
// that carries no layout. A font with a layout, or from another tag, keeps the values it has.
void ComputeFontMetrics(FontRecord* font)
{
    const TagBase* tag = font != nullptr ? font->definingTag : nullptr;
    if (tag == nullptr || (tag->GetCode() != kTagDefineFont2 && tag->GetCode() != kTagDefineFont3) ||
        tag->GetBody() == nullptr || tag->GetLength() <= 0)
        return;
    const FontBody body = ReadFontBody(tag->GetBody(), static_cast<size_t>(tag->GetLength()));
    if ((body.flags & kFontHasLayout) != 0)
        return;
    // DefineFont3 outlines lie on an em square twenty times as large as DefineFont2's; the
    // estimate is made on a 1024 em and kept in the tag's own units, as a layout would be.
    const int emScale = tag->GetCode() == kTagDefineFont3 ? 20 : 1;
    const auto toSmallEm = [emScale](int extent) {
        if (emScale != 1)
            return extent / emScale;
        // In a DefineFont2 an extent above 5000 is taken to be on the twentyfold em square: 20480
        // becomes 1024, while 5000 stays.
        return extent > 5000 ? extent / 20 : extent;
    };
    delete[] font->advances;
    // The array is zeroed and has one entry to spare, so codes without a glyph read as 0 and a
    // codeCount of 0 still gives a valid array.
    font->advances = new int16_t[static_cast<size_t>(std::max(font->codeCount, 0)) + 1]();
    int height = 0;
    for (size_t i = 0; i < body.glyphs.size(); ++i) {
        CShape glyph;
        ReadGlyphShape(body.glyphs[i].data(), body.glyphs[i].size(), &glyph, 1);
        // An empty glyph (a space) has no extent at all.
        SWFRect bounds;
        if (!glyph.outline.empty())
            ComputeOutlineBounds(glyph, &bounds);
        int width = toSmallEm(std::abs(bounds.xMax - bounds.xMin));
        // An empty outline, such as a space, would otherwise advance by nothing.
        if (width == 0)
            width = 400;
        // Glyphs beyond codeCount still count towards the height but have no advance to store. In
        // a DefineFont3 a glyph 10240 wide becomes 512, times 1.21 is 619, and times 20 is 12380.
        // The cap keeps wide glyphs inside 16 bits.
        if (static_cast<int>(i) < font->codeCount)
            font->advances[i] = static_cast<int16_t>(
                std::min<int64_t>(static_cast<int64_t>(width * 1.21) * emScale, INT16_MAX));
        height = std::max(height, std::abs(bounds.yMax - bounds.yMin));
    }
    // The tallest glyph plus 21 % is split two to one. For a DefineFont2 with a height of 1000
    // that makes 1210, so ascent 806 and descent 403.
    const int scaled = static_cast<int>(toSmallEm(height) * 1.21);
    font->ascent = static_cast<int16_t>(scaled * 2 / 3);
    font->descent = static_cast<int16_t>(scaled / 3);
    font->leading = 0;
}

int CCharacterBuilder::BuildDefinition(int index, CSymbol* symbol, BufManager* buffers)
{
    (void)index;
    int bytes = 0;
    // A symbol whose class does not match its kind reaches its writer as null, and the writer
    // returns 0. The same goes for kinds not listed. WriteSymbol has marked the symbol by then, so
    // it is not tried again.
    switch (symbol->GetType()) {
    case kKindShape: bytes = WriteShape(symbol, buffers); break;
    case kKindClip: bytes = WriteSprite(dynamic_cast<CMovieClip*>(symbol), buffers); break;
    case kKindButton: bytes = WriteButton(dynamic_cast<CBtn*>(symbol), buffers); break;
    case kKindText: bytes = WriteText(dynamic_cast<CTextField*>(symbol), buffers); break;
    case kKindPicture: bytes = WritePicture(dynamic_cast<CPicture*>(symbol), buffers); break;
    case kKindVideo: bytes = WriteVideo(dynamic_cast<CVideo*>(symbol), buffers); break;
    case kKindMorph: bytes = WriteMorphShape(symbol, buffers); break;
    case kKindFont: bytes = WriteFont(dynamic_cast<FontRecord*>(symbol), buffers); break;
    case kKindSound: bytes = WriteSound(dynamic_cast<CSound*>(symbol), buffers); break;
    default: break;
    }
    return bytes;
}

int CCharacterBuilder::WriteSound(CSound* sound, BufManager* buffers)
{
    if (sound == nullptr)
        return 0;
    // The id is stored in the model, not just in the tag: frames and buttons written later look it
    // up there through GetCharacterId.
    sound->characterId = TakeCharacterId(sound);
    TagDefineSound tag;
    tag.SetCharacterId(static_cast<uint16_t>(sound->characterId));
    tag.BuildFromSound(sound);
    return AppendBuiltTag(tag, buffers);
}

// What tells a stream sound from an event sound is the class of its defining tag, not its kind. A
// sound without a defining tag counts as an event sound.
bool IsStreamSound(const CSymbol* symbol)
{
    return symbol != nullptr && symbol->GetType() == kKindSound &&
           dynamic_cast<const CStreamSoundTagBase*>(symbol->definingTag) != nullptr;
}

int CCharacterBuilder::WriteJpegTablesFor(const CSymbol* symbol, BufManager* buffers)
{
    const TagBase* tag = symbol->definingTag;
    // DefineBits pictures share one set of JPEG tables. It is written at most once in a build,
    // with the first such picture, and m_jpegTablesWritten remembers that until the next Begin.
    if (m_jpegTablesWritten != 0 || symbol->GetType() != kKindPicture || tag == nullptr ||
        tag->GetCode() != kTagDefineBits || m_movie->jpegTables == nullptr ||
        m_movie->jpegTables->GetRawTag() == nullptr)
        return 0;
    const TagBase* tables = m_movie->jpegTables;
    buffers->Append(tables->GetRawTag(), tables->GetTotalLength(), 0);
    m_jpegTablesWritten = 1;
    return tables->GetTotalLength();
}

int CCharacterBuilder::CopySourceWithNewId(CSymbol* symbol, BufManager* buffers)
{
    if (!HasLiveSource(symbol))
        return 0;
    const TagBase* source = symbol->definingTag;
    const int length = source->GetLength();
    if (length < 2)
        return 0;
    // The id is patched in a copy, because the source bytes belong to the movie's image and may be
    // read again. The id fills the first two bytes, low byte first, so a shorter body cannot be
    // renumbered.
    std::vector<uint8_t> body(source->GetBody(), source->GetBody() + length);
    body[0] = static_cast<uint8_t>(symbol->characterId & 0xFF);
    body[1] = static_cast<uint8_t>((symbol->characterId >> 8) & 0xFF);
    // A header of 6 bytes is the long form; a tag that had it keeps it, even if its length would
    // fit the short one.
    return AppendTag(source->GetCode(), body.data(), length, buffers, source->GetHeaderLength() == 6);
}

// ---- the definition writers ----

int CCharacterBuilder::WriteShape(CSymbol* symbol, BufManager* buffers)
{
    auto* shape = dynamic_cast<CShape*>(symbol);
    if (shape == nullptr)
        return 0;
    // Bitmaps come first, for two reasons: their definitions must precede the shape in the output,
    // and the swap below needs their final ids. Those already written by the walk add no bytes.
    std::vector<int> bitmaps;
    AddBitmapRefs(shape, bitmaps);
    int bytes = 0;
    for (int bitmap : bitmaps)
        bytes += WriteCharacter(bitmap, buffers, true);
    shape->characterId = TakeCharacterId(shape);
    // Lives until the function returns, so BuildFrom sees output ids and the model has its indexes
    // back afterwards.
    BitmapIdSwap swap(shape, *this);
    TagDefineShape3 tag;
    tag.SetCharacterId(static_cast<uint16_t>(shape->characterId));
    tag.BuildFrom(shape);
    return bytes + AppendBuiltTag(tag, buffers);
}

int CCharacterBuilder::WriteMorphShape(CSymbol* symbol, BufManager* buffers)
{
    auto* morph = dynamic_cast<CMorphShape*>(symbol);
    if (morph == nullptr)
        return 0;
    std::vector<int> bitmaps;
    AddBitmapRefs(morph->startShape, bitmaps);
    AddBitmapRefs(morph->endShape, bitmaps);
    int bytes = 0;
    for (int bitmap : bitmaps)
        bytes += WriteCharacter(bitmap, buffers, true);
    morph->characterId = TakeCharacterId(morph);
    // Both outlines go into one tag, so both swaps must be in force when BuildFrom runs.
    BitmapIdSwap swapStart(morph->startShape, *this);
    BitmapIdSwap swapEnd(morph->endShape, *this);
    TagDefineMorphShape tag;
    tag.SetCharacterId(static_cast<uint16_t>(morph->characterId));
    tag.BuildFrom(morph);
    return bytes + AppendBuiltTag(tag, buffers);
}

int CCharacterBuilder::WriteSprite(CMovieClip* clip, BufManager* buffers)
{
    if (clip == nullptr)
        return 0;
    int bytes = 0;
    for (const SWFMovieData::LayerRecord* layer : clip->layers)
        for (const SWFMovieData::KeyFrameRecord* key : layer->keyframes) {
            if (!IsKeyFrameReached(layer, key))
                continue;
            // A sound index of 0 needs no check, as WriteCharacter returns 0 for it.
            if (key->sound != nullptr)
                bytes += WriteCharacter(key->sound->sound, buffers, true);
            for (const SWFMovieData::ElementRecord* element : key->elements)
                bytes += WriteCharacter(element->characterId, buffers, true);
        }
    // Everything the clip places has its output id by now, which WriteTimeline needs in order to
    // name it. The clip takes its own id after its contents are written, but the number was
    // usually reserved when the walk entered it.
    clip->characterId = TakeCharacterId(clip);
    const std::vector<uint8_t> body = WriteTimeline(clip, nullptr, 0, false);
    TagDefineSprite tag;
    tag.SetCharacterId(static_cast<uint16_t>(clip->characterId));
    tag.BuildFrom(body.data(), static_cast<int>(body.size()));
    bytes += AppendBuiltTag(tag, buffers);
    // The init actions name the clip by id, so they follow its DefineSprite.
    return bytes + WriteInitActionsOf(clip, buffers);
}

int CCharacterBuilder::WriteButton(CBtn* button, BufManager* buffers)
{
    if (button == nullptr)
        return 0;
    int bytes = 0;
    for (const SWFMovieData::ButtonRecord* record : button->records)
        if (record != nullptr)
            bytes += WriteCharacter(record->character, buffers, true);
    const bool anySound = HasButtonSounds(button);
    // The sounds are written ahead of the button because the DefineButtonSound tag below refers to
    // them by output id.
    for (const SoundInfo& slot : button->sounds)
        if (slot.sound != 0)
            bytes += WriteCharacter(slot.sound, buffers, true);
    button->characterId = TakeCharacterId(button);
    TagDefineButton2 tag;
    tag.SetCharacterId(static_cast<uint16_t>(button->characterId));
    tag.BuildFrom(button, this);
    bytes += AppendBuiltTag(tag, buffers);
    // The sounds sit in a separate tag that names the button, so it follows the definition and is
    // left out when all slots are empty.
    if (anySound) {
        TagDefineButtonSound sounds;
        sounds.BuildFrom(button, this, static_cast<uint16_t>(button->characterId));
        bytes += AppendBuiltTag(sounds, buffers);
    }
    return bytes;
}

int CCharacterBuilder::WriteText(CTextField* text, BufManager* buffers)
{
    if (text == nullptr)
        return 0;
    // Fonts go first: the text's definition names them by id, and measuring uses only fonts
    // already written.
    int bytes = WriteTextFonts(text, buffers);
    text->characterId = TakeCharacterId(text);
    if (text->textKind == 1 || text->textKind == 2) {
        TagDefineEditText tag;
        tag.SetCharacterId(static_cast<uint16_t>(text->characterId));
        tag.BuildFrom(text, this);
        return bytes + AppendBuiltTag(tag, buffers);
    }
    TagDefineText2 tag;
    tag.SetCharacterId(static_cast<uint16_t>(text->characterId));
    // Glyph x offsets are 16-bit: a text whose left edge lies beyond their reach is moved
    // there by its matrix, so its offsets count from that edge.
    SWFMatrix matrix;
    // With xMin at 40000, beyond 32767, the matrix moves the text by 40000 and the glyph offsets
    // start near 0. The matrix is set before BuildFrom, so that the offsets are worked out against
    // it.
    if (text->bounds.xMin < INT16_MIN || text->bounds.xMin > INT16_MAX)
        matrix.translateX = static_cast<float>(text->bounds.xMin);
    tag.SetMatrix(matrix);
    tag.BuildFrom(text, this);
    return bytes + AppendBuiltTag(tag, buffers);
}

int CCharacterBuilder::WritePicture(CPicture* picture, BufManager* buffers)
{
    if (picture == nullptr)
        return 0;
    picture->characterId = TakeCharacterId(picture);
    // A JPEG read from the movie is copied as it was: encoding its pixels anew would lose
    // quality on every write.
    const int code = picture->definingTag != nullptr ? picture->definingTag->GetCode() : 0;
    if ((code == kTagDefineBits || code == kTagDefineBitsJPEG2 || code == kTagDefineBitsJPEG3 || code == kTagDefineBitsJPEG4) &&
        HasLiveSource(picture))
        return WriteJpegTablesFor(picture, buffers) + CopySourceWithNewId(picture, buffers);
    // The picture is only read: a JPEG3 alpha plane is premultiplied on a copy.
    std::optional<rwmedia::PictureTagBody> tag =
        rwmedia::WritePictureTag(static_cast<uint16_t>(picture->characterId), *picture);
    // When no tag can be made from the pixels, the source tag is copied under the new id. Without
    // live source bytes that yields 0 and the picture has no definition.
    if (!tag.has_value())
        return CopySourceWithNewId(picture, buffers);
    return AppendTag(PictureTagCode(tag->kind), tag->body.data(), static_cast<int>(tag->body.size()), buffers);
}

int CCharacterBuilder::WriteVideo(CVideo* video, BufManager* buffers)
{
    if (video == nullptr)
        return 0;
    video->characterId = TakeCharacterId(video);
    // Video frames name their stream by this field, so it must follow each change of the video's
    // id.
    video->streamId = static_cast<uint16_t>(video->characterId);
    TagDefineVideoStream tag;
    tag.BuildFromVideo(video);
    // The frame-count field points into the block, which the buffers now own and keep
    // until the build ends.
    return AppendBuiltTag(tag, buffers);
}

int CCharacterBuilder::WriteFont(FontRecord* font, BufManager* buffers)
{
    if (font == nullptr)
        return 0;
    font->characterId = TakeCharacterId(font);
    // A font read from the movie keeps its own glyphs; a font made for a text field takes
    // them from the installed font of its family.
    const TagBase* source = font->definingTag;
    // If the source bytes are no longer available the copy returns 0 and the installed font is
    // tried next.
    if (source != nullptr && (source->GetCode() == kTagDefineFont2 || source->GetCode() == kTagDefineFont3))
        if (int bytes = CopySourceWithNewId(font, buffers); bytes > 0)
            return bytes;
    TagDefineFont2 tag;
    tag.SetCharacterId(static_cast<uint16_t>(font->characterId));
    // Without a usable installed font the source tag is the last resort. This is also how an old
    // DefineFont is kept when its family is not installed.
    if (tag.BuildFromSystemFont(font) == 0 || tag.GetRawTag() == nullptr) {
        int bytes = CopySourceWithNewId(font, buffers);
        // A font nothing could be written for has no id texts may name.
        if (bytes == 0)
            font->characterId = 0;
        else if (source->GetCode() == kTagDefineFont)
            bytes += WriteFontInfoOf(font, buffers);
        return bytes;
    }
    return AppendBuiltTag(tag, buffers);
}

int CCharacterBuilder::WriteFontInfoOf(FontRecord* font, BufManager* buffers)
{
    // The source's own font-info tag keeps the name, style flags and codes as they were;
    // without it they are written from the model.
    const auto* fontTag = dynamic_cast<const CFontTagBase*>(font->definingTag);
    const CFontInfTagBase* info = fontTag != nullptr ? fontTag->m_fontInfo : nullptr;
    // The info tag also begins with the font's id, so it gets the same two-byte patch on a copy,
    // and it keeps its code and header form.
    if (IsLiveTag(info) && info->GetLength() >= 2) {
        std::vector<uint8_t> body(info->GetBody(), info->GetBody() + info->GetLength());
        body[0] = static_cast<uint8_t>(font->characterId & 0xFF);
        body[1] = static_cast<uint8_t>((font->characterId >> 8) & 0xFF);
        return AppendTag(info->GetCode(), body.data(), info->GetLength(), buffers, info->GetHeaderLength() == 6);
    }
    TagDefineFontInfo built;
    built.BuildFrom(font, this);
    return built.GetRawTag() != nullptr ? AppendBuiltTag(built, buffers) : 0;
}

// ---- exports ----

int CCharacterBuilder::WriteExport(CSymbol* symbol, BufManager* buffers)
{
    // The first character of the name is a marker: only names that start with '0' are exported,
    // without it. "0Ball" is exported as "Ball". The symbol must have its output id by now, which
    // is why WriteCharacter calls this after the definition.
    if (symbol == nullptr || symbol->name.empty() || symbol->name[0] != '0')
        return 0;
    TagExportAssets tag;
    tag.m_entries.push_back({static_cast<uint16_t>(symbol->characterId), symbol->name.substr(1)});
    tag.BuildBody();
    return AppendBuiltTag(tag, buffers);
}

int CCharacterBuilder::WriteExportAt(int index, BufManager* buffers)
{
    return WriteExport(SymbolAt(index), buffers);
}

// ---- fonts of text fields ----

int CCharacterBuilder::FindFontSymbol(const std::string& family, int style) const
{
    const std::vector<CSymbol*>& symbols = SymbolsOf(m_movie);
    for (size_t i = 0; i < symbols.size(); ++i)
        if (const FontRecord* font = AsFont(symbols[i]); font != nullptr && font->style == style &&
                                                         FamilyNamesEqual(font->family, family))
            return static_cast<int>(i) + 1;
    return 0;
}

int CCharacterBuilder::AddFontSymbol(const std::string& family, int style)
{
    if (m_movie == nullptr || m_movie->property == nullptr)
        return 0;
    // The null defining tag leads WriteFont to the installed font, as there is nothing to copy.
    // The new symbol goes at once into the movie's list, where later searches find it.
    auto* font = new FontRecord(nullptr);
    font->family = family;
    font->style = style;
    const int index = m_movie->property->AddSymbol(font);
    // Must come before the advances are allocated, since it sets the codeCount they are sized by.
    // At least one zeroed entry is made.
    CollectFontCodes(font);
    delete[] font->advances;
    font->advances = new int16_t[static_cast<size_t>(std::max(font->codeCount, 1))]();
    return index;
}

// Gathers the characters that all text fields of the movie need from this font, not just those of
// the field being written: the font is defined once and has to serve them all.
void CCharacterBuilder::CollectFontCodes(FontRecord* font) const
{
    std::vector<uint16_t> codes;
    auto matches = [&](const std::string& family, int style) {
        return style == font->style && FamilyNamesEqual(family, font->family);
    };
    auto takeEmbedded = [&](const CTextField* field) {
        // A field that embeds nothing adds no codes and leaves the font's used flag alone.
        if (field->embedRanges.empty() && field->embeddedCharacters.empty())
            return;
        font->used = 1;
        for (auto it = field->embedRanges.rbegin(); it != field->embedRanges.rend(); ++it) {
            CEmbedRangeSet set(*it);
            set.BuildCodeList();
            codes.insert(codes.end(), set.codes, set.codes + std::max(set.count, 0));
        }
        font->characters += field->embeddedCharacters;
    };
    for (CSymbol* symbol : SymbolsOf(m_movie)) {
        const auto* field = symbol != nullptr && symbol->GetType() == kKindText ? dynamic_cast<CTextField*>(symbol)
                                                                                : nullptr;
        if (field == nullptr)
            continue;
        if (field->textKind == 1 && matches(field->fontFamily, field->fontStyle))
            takeEmbedded(field);
        if (field->textKind == 2)
            for (const SWFMovieData::HtmlFontRecord& entry : field->htmlFonts)
                if (matches(entry.family, entry.style))
                    takeEmbedded(field);
        // Static text always needs its glyphs, so each matching run adds its text, with no regard
        // to embed settings.
        if (field->textKind == 0)
            for (const SWFMovieData::TextLineRecord* line : field->lines)
                for (const SWFMovieData::TextRunRecord* run : line->runs)
                    if (matches(run->fontName, run->fontStyle))
                        font->characters += run->text;
    }
    for (uint16_t code : Utf16CodesOf(ConvertAnsiToUtf8(font->characters)))
        codes.push_back(code);
    // Sorting comes first because unique only removes neighbours. Characters "abca" leave the
    // codes 97, 98, 99 and a codeCount of 3.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    font->codeCount = static_cast<int>(codes.size());
    // Needs the new codeCount, and must run before the copy so that codes has room for it.
    font->ResizeCodes();
    std::copy(codes.begin(), codes.end(), font->codes);
}

int CCharacterBuilder::WriteTextFonts(CTextField* text, BufManager* buffers)
{
    std::vector<std::pair<std::string, int>> wanted;
    // An edit text names its own font in its definition, an HTML one too: that font must
    // be in the output before it.
    if (text->textKind == 1 || text->textKind == 2)
        wanted.emplace_back(text->fontFamily, text->fontStyle);
    if (text->textKind == 2)
        for (const SWFMovieData::HtmlFontRecord& entry : text->htmlFonts)
            wanted.emplace_back(entry.family, entry.style);
    for (const SWFMovieData::TextLineRecord* line : text->lines)
        for (const SWFMovieData::TextRunRecord* run : line->runs)
            wanted.emplace_back(run->fontName, run->fontStyle);
    int bytes = 0;
    for (const auto& [family, style] : wanted) {
        // A run or entry without a family names no font to look for. Repeated names need no
        // filter: the second WriteCharacter call returns 0.
        if (family.empty())
            continue;
        int index = FindFontSymbol(family, style);
        // Adding a font lengthens the movie's symbol list in the middle of a build, which is why
        // the loops over symbols fix their count first and the written list can grow.
        if (index == 0)
            index = AddFontSymbol(family, style);
        bytes += WriteCharacter(index, buffers, true);
    }
    return bytes;
}

FontRecord* CCharacterBuilder::GetFontSymbol(const std::string& family, int style, uint16_t* characterId)
{
    const int index = FindFontSymbol(family, style);
    FontRecord* font = index > 0 ? AsFont(SymbolAt(index)) : nullptr;
    // The font symbol exists, but nothing could be written for it or it has no id yet. The caller
    // gets null and characterId stays untouched.
    if (font != nullptr && font->characterId == 0)
        return nullptr;   // not in the output
    if (font != nullptr && characterId != nullptr)
        *characterId = static_cast<uint16_t>(font->characterId);
    return font;
}

// The fonts already in the output: a text is written after its fonts, and a movie read
// back holds only what was written, so its texts are measured over the same fonts again.
std::vector<CSymbol*> CCharacterBuilder::WrittenFonts() const
{
    std::vector<CSymbol*> fonts;
    const std::vector<CSymbol*>& symbols = SymbolsOf(m_movie);
    // Both tests are needed: a font is marked written even when its definition failed, which only
    // the id of 0 shows, and an id from the source may be present before the font is written.
    for (size_t i = 0; i < symbols.size(); ++i)
        if (const FontRecord* font = AsFont(symbols[i]);
            font != nullptr && font->characterId != 0 && IsWritten(static_cast<int>(i) + 1))
            fonts.push_back(symbols[i]);
    return fonts;
}

int CCharacterBuilder::MaxFontCodeCount()
{
    // The list is built afresh on each call, since fonts may have been written since the last one.
    // It must outlive the lookup, which is given a pointer to it.
    const std::vector<CSymbol*> fonts = WrittenFonts();
    CSymbolListLookup lookup(&fonts);
    return lookup.MaxFontCodeCount();
}

int CCharacterBuilder::MaxGlyphWidth(int height)
{
    const std::vector<CSymbol*> fonts = WrittenFonts();
    CSymbolListLookup lookup(&fonts);
    return lookup.MaxGlyphWidth(height);
}
