/*
 * Writes a small movie that shows a single character of a source movie, so that it can be played
 * on its own. BuildCharacterPreview settles the output path, then drives a CCharacterEmitter:
 * Prepare sets up a preview movie around the source's symbols, and Emit picks a routine by kind
 * that sets m_bounds, adds a timeline and leaves the writing to Write. The symbols are shared with
 * the source, not copied, so what the writer changes in them is put back under a lock, and the
 * destructor detaches them before the preview movie is deleted. WriteSoundPreviewFile is a
 * separate path that exports a sound's own data.
 */
#include "CharacterPreview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "BoundBoxCalculator.h"
#include "Brimcast.h"
#include "CharacterLabels.h"
#include "FilePaths.h"
#include "FontPreview.h"
#include "ModelQueries.h"
#include "ResourceExtractor.h"
#include "SWFTags.h"

using SWFMovieData::CSymbol;

namespace {

constexpr const char* kTempPrefix = "~dec";
constexpr const char* kClipInstanceName = "preview_mc";
constexpr int kTwipsPerPixel = 20;
constexpr int kSoundStageWidth = 8000;
constexpr int kSoundStageHeight = 6000;
constexpr uint8_t kClippedBitmapFill = 0x41;
constexpr uint32_t kLongestStraightSide = 3276;   // longer sides are drawn as two halves
constexpr uint8_t kStartSound = 0;
constexpr uint8_t kStreamSound = 2;
constexpr float kMaxMovieFrameRate = 255.0f;      // what the header's 8.8 rate holds
// Tween kinds of a key frame.
constexpr int kTweenNone = 0;
constexpr int kTweenShape = 2;

// The subtraction is done in 64 bits, since the distance between two int32 extremes may not fit an
// int, and is then capped at INT32_MAX. The absolute value makes a rectangle with swapped sides
// count too: xMin 300 and xMax 100 give 200.
int RectWidth(const SWFRect& r) { return static_cast<int>(std::min<int64_t>(std::llabs(int64_t(r.xMax) - r.xMin), INT32_MAX)); }
int RectHeight(const SWFRect& r) { return static_cast<int>(std::min<int64_t>(std::llabs(int64_t(r.yMax) - r.yMin), INT32_MAX)); }

// A rectangle of zeros is not treated as empty but as a point at the origin: united with 100 to
// 300 it gives 0 to 300.
SWFRect UniteRects(SWFRect a, const SWFRect& b)
{
    a.xMin = std::min(a.xMin, b.xMin);
    a.xMax = std::max(a.xMax, b.xMax);
    a.yMin = std::min(a.yMin, b.yMin);
    a.yMax = std::max(a.yMax, b.yMax);
    return a;
}

// A timeline has at least one frame, so 0 and negative counts become 1. The 64-bit parameter lets
// callers pass a large count without narrowing it first.
int ClampFrames(int64_t frames)
{
    return static_cast<int>(std::clamp<int64_t>(frames, 1, CCharacterEmitter::kMaxPreviewFrames));
}

// The writer numbers the definitions it builds and marks the video frames it wrote in the
// symbols themselves. The preview shares the source's symbols, so their ids, stream
// numbers, frame counts and written marks are put back once the file is written; one
// preview writes at a time, so no preview takes another one's interim values for good.
class SharedSymbolState {
public:
    explicit SharedSymbolState(const std::vector<CSymbol*>& symbols) : m_symbols(symbols)
    {
        m_ids.reserve(symbols.size());
        for (const CSymbol* symbol : symbols) {
            m_ids.push_back(symbol != nullptr ? symbol->characterId : 0);
            if (const auto* video = dynamic_cast<const SWFMovieData::CVideo*>(symbol))
                SaveVideo(*video);
        }
    }
    ~SharedSymbolState()
    {
        for (size_t i = 0; i < m_symbols.size(); ++i)
            if (m_symbols[i] != nullptr)
                m_symbols[i]->characterId = m_ids[i];
        for (VideoState& state : m_videos)
            RestoreVideo(state);
    }
    SharedSymbolState(const SharedSymbolState&) = delete;
    SharedSymbolState& operator=(const SharedSymbolState&) = delete;

    // One lock for all emitters, because different previews can share the symbols of the same
    // source.
    static std::mutex& WriteLock()
    {
        static std::mutex lock;
        return lock;
    }

private:
    struct VideoState {
        SWFMovieData::CVideo* video;
        uint16_t streamId;
        uint16_t frameCount;
        uint16_t* frameCountField;
        std::vector<uint8_t> written;
    };

    // Copies the values that writing may change. The const_cast is needed because the constructor
    // sees the symbol as const, while RestoreVideo must write to it later.
    void SaveVideo(const SWFMovieData::CVideo& video)
    {
        VideoState state{const_cast<SWFMovieData::CVideo*>(&video), video.streamId, video.frameCount,
                         video.frameCountField, {}};
        if (video.frameTable != nullptr)
            for (const SWFMovieData::VideoFrameEntry* entry : video.frameTable->frames)
                state.written.push_back(entry != nullptr ? entry->written : 0);
        m_videos.push_back(std::move(state));
    }

    static void RestoreVideo(VideoState& state)
    {
        SWFMovieData::CVideo* video = state.video;
        video->streamId = state.streamId;
        video->frameCount = state.frameCount;
        video->frameCountField = state.frameCountField;
        if (video->frameTable == nullptr)
            return;
        // The shorter length is used, so a table whose length differs from the saved one is not
        // read or written past either end.
        const size_t n = std::min(state.written.size(), video->frameTable->frames.size());
        for (size_t i = 0; i < n; ++i)
            if (SWFMovieData::VideoFrameEntry* entry = video->frameTable->frames[i])
                entry->written = state.written[i];
    }

    const std::vector<CSymbol*>& m_symbols;
    std::vector<int> m_ids;
    std::vector<VideoState> m_videos;
};

SWFMovieData::KeyFrameRecord* MakeKeyFrame(int tweenKind, int frame)
{
    auto* key = new SWFMovieData::KeyFrameRecord();
    key->tweenKind = tweenKind;
    key->frame = frame;
    return key;
}

// The style set is 0 for points that do not choose one; MakePictureShape names set 1 on its first
// point and leaves the rest at 0.
void AddOutlinePoint(SWFMovieData::CShape& shape, int32_t x, int32_t y, uint8_t flags, uint16_t styleSet = 0)
{
    SWFMovieData::OutlinePoint point;
    point.x = x;
    point.y = y;
    point.flags = flags;
    point.styleSet = styleSet;
    shape.outline.push_back(point);
}

// A straight edge to (x, y); a side longer than the longest straight side gets a point at
// its middle first.
void AddEdge(SWFMovieData::CShape& shape, int32_t x, int32_t y)
{
    // The outline must already hold a point, because the edge starts at its last one. This
    // reference points into the vector and may dangle once AddOutlinePoint grows it, so the middle
    // is worked out before the first push and the reference is not used after it.
    const SWFMovieData::OutlinePoint& from = shape.outline.back();
    const uint32_t dx = static_cast<uint32_t>(std::llabs(int64_t(x) - from.x));
    const uint32_t dy = static_cast<uint32_t>(std::llabs(int64_t(y) - from.y));
    // An edge is split once: from (0, 0) to (6000, 0) adds (3000, 0) and then (6000, 0). An axis
    // that is not too long takes its end value already at the middle point, which keeps the
    // horizontal and vertical edges of MakePictureShape straight.
    if (dx > kLongestStraightSide || dy > kLongestStraightSide) {
        const int32_t midX = dx > kLongestStraightSide ? static_cast<int32_t>((int64_t(from.x) + x) / 2) : x;
        const int32_t midY = dy > kLongestStraightSide ? static_cast<int32_t>((int64_t(from.y) + y) / 2) : y;
        AddOutlinePoint(shape, midX, midY, kOutlineOnCurve);
    }
    AddOutlinePoint(shape, x, y, kOutlineOnCurve);
}

// The source's symbol list with only the character and what it reaches kept: every other
// entry is empty, so each kept symbol keeps its index and nothing else is written (not the
// source's other exports, fonts or videos).
std::vector<CSymbol*> ReachedSymbols(SWFMovieData::CMovie* source, int symbolIndex)
{
    // Copies the pointers, not the symbols, so emptying entries below leaves the source's own list
    // as it was. The caller must have checked that source and its property are not null.
    std::vector<CSymbol*> symbols = source->property->symbols;
    std::vector<unsigned char> reached(symbols.size(), 0);
    if (!symbols.empty())
        MarkSymbolsReached(source, symbolIndex, reached.data(), static_cast<int>(reached.size()));
    // Entries are set to null and not erased, because placements and fills refer to symbols by
    // their position in this list.
    for (size_t i = 0; i < symbols.size(); ++i)
        if (reached[i] == 0)
            symbols[i] = nullptr;
    return symbols;
}

}  // namespace

CCharacterEmitter::~CCharacterEmitter()
{
    if (m_movie != nullptr && m_movie->property != nullptr) {
        // Definitions the writer added (the fonts of a text field) belong to the preview.
        std::vector<CSymbol*>& symbols = m_movie->property->symbols;
        // Entries below m_listSize are the source's symbols or ones in m_created, so neither may
        // be deleted here. Only what was appended after the last update of m_listSize goes.
        for (size_t i = m_listSize; i < symbols.size(); ++i)
            delete symbols[i];
        // The list is emptied and jpegTables is reset before DeleteMovie, so the preview movie no
        // longer points at anything the source still uses.
        symbols.clear();
    }
    if (m_movie != nullptr)
        m_movie->jpegTables = nullptr;
    DeleteMovie(m_movie);
    m_movie = nullptr;
    // The symbols made by AddCreated are deleted through this list alone; they were left out of
    // the loop above because AddCreated raised m_listSize past them.
    for (CSymbol* symbol : m_created)
        delete symbol;
}

// Call this once per emitter and before Emit: it allocates a new m_movie without deleting an
// earlier one. The source must outlive the emitter, since its symbols and JPEG tables are used by
// pointer. The frame rate is not taken over from the source.
void CCharacterEmitter::Prepare(int symbolIndex, const std::string& path, SWFMovieData::CMovie* source,
                                CWorkContext* buildContext)
{
    m_symbolIndex = symbolIndex;
    m_path = path;
    m_buildContext = buildContext;
    m_source = source;
    m_movie = new SWFMovieData::CMovie();
    m_movie->property = new SWFMovieData::CMovieProperty();
    if (source != nullptr && source->property != nullptr) {
        m_movie->property->compressed = source->property->compressed;
        m_movie->property->symbols = ReachedSymbols(source, symbolIndex);
    } else {
        m_movie->property->compressed = 0;
    }
    // Marks where the shared symbols end, so that the destructor can tell them from definitions
    // the writer appends.
    m_listSize = m_movie->property->symbols.size();
    if (source != nullptr) {
        m_movie->jpegTables = source->jpegTables;
        m_movie->ShareFileImage(*source);
    }
}

// Looks in the preview's own list. The source's index still fits there because ReachedSymbols
// keeps every position.
CSymbol* CCharacterEmitter::Symbol() const
{
    return m_movie != nullptr ? SymbolAtIndex(m_movie->property, m_symbolIndex) : nullptr;
}

// The order matters: EmitByKind fills m_bounds and the timeline, the stage size is derived from
// m_bounds, and only then is the file written. If the kind's routine fails, nothing is written.
bool CCharacterEmitter::Emit()
{
    CSymbol* symbol = Symbol();
    if (symbol == nullptr || !EmitByKind(*symbol))
        return false;
    m_movie->property->width = RectWidth(m_bounds);
    m_movie->property->height = RectHeight(m_bounds);
    return Write();
}

bool CCharacterEmitter::EmitByKind(CSymbol& symbol)
{
    // The kind number picks the case and the dynamic_cast confirms the class, so a symbol whose
    // number and class disagree is refused instead of being misread. Shapes need no cast, as
    // EmitShape works from the defining tag.
    switch (static_cast<SymbolKind>(symbol.GetType())) {
    case SymbolKind::kShape: return EmitShape(symbol);
    case SymbolKind::kMovieClip:
        if (auto* clip = dynamic_cast<SWFMovieData::CMovieClip*>(&symbol))
            return EmitClip(*clip);
        return false;
    case SymbolKind::kButton:
        if (auto* button = dynamic_cast<SWFMovieData::CBtn*>(&symbol))
            return EmitButton(*button);
        return false;
    case SymbolKind::kTextField:
        if (auto* text = dynamic_cast<SWFMovieData::CTextField*>(&symbol))
            return EmitText(*text);
        return false;
    case SymbolKind::kSound:
        if (auto* sound = dynamic_cast<SWFMovieData::CSound*>(&symbol))
            return EmitSound(*sound);
        return false;
    case SymbolKind::kPicture:
        if (auto* picture = dynamic_cast<SWFMovieData::CPicture*>(&symbol))
            return EmitPicture(*picture);
        return false;
    case SymbolKind::kVideo:
        if (auto* video = dynamic_cast<SWFMovieData::CVideo*>(&symbol))
            return EmitVideo(*video);
        return false;
    case SymbolKind::kMorphShape:
        if (auto* morph = dynamic_cast<SWFMovieData::CMorphShape*>(&symbol))
            return EmitMorph(*morph);
        return false;
    case SymbolKind::kFont:
        if (auto* font = dynamic_cast<SWFMovieData::FontRecord*>(&symbol))
            return EmitFont(*font);
        return false;
    default:
        return false;
    }
}

bool CCharacterEmitter::Write()
{
    // The lock must be taken before the state is saved. Locals are destroyed in reverse order, so
    // the symbols are restored while the lock is still held; with the two lines swapped, another
    // preview could save half-changed ids as the originals.
    std::lock_guard<std::mutex> hold(SharedSymbolState::WriteLock());
    const SharedSymbolState restore(m_movie->property->symbols);
    return BuildSWF(m_movie, m_path.c_str(), m_buildContext, 1) > 0;
}

// Moves the character so that the upper left corner of its bounds lands on the stage origin.
// Bounds from -200 to 300 give a translation of 200, and the stage width of 500 that Emit sets
// then covers it exactly. The index is a position in the symbol list, not a character id.
SWFMovieData::ElementRecord* CCharacterEmitter::MakePlacement(int index, const SWFRect& bounds) const
{
    auto* element = new SWFMovieData::ElementRecord();
    element->characterId = index;
    element->matrix = new SWFMatrix();
    element->matrix->translateX = -static_cast<float>(bounds.xMin);
    element->matrix->translateY = -static_cast<float>(bounds.yMin);
    const CSymbol* symbol = SymbolAtIndex(m_movie->property, index);
    if (symbol != nullptr && symbol->GetType() == static_cast<int>(SymbolKind::kMovieClip))
        element->instanceName = kClipInstanceName;
    return element;
}

// Starts a new scene with a single layer, so each Emit routine may reach it just once. The caller
// still has to add the key frames.
SWFMovieData::LayerRecord* CCharacterEmitter::AddLayer(int lastFrame)
{
    auto* clip = new SWFMovieData::CMovieClip();
    m_movie->scenes.push_back(clip);
    auto* layer = new SWFMovieData::LayerRecord();
    clip->layers.push_back(layer);
    layer->flags = 1;
    layer->lastFrame = lastFrame;
    return layer;
}

void CCharacterEmitter::AddMainTimeline(int index, const SWFRect& bounds, int lastFrame)
{
    SWFMovieData::LayerRecord* layer = AddLayer(lastFrame);
    SWFMovieData::KeyFrameRecord* key = MakeKeyFrame(kTweenNone, 1);
    layer->keyframes.push_back(key);
    key->elements.push_back(MakePlacement(index, bounds));
}

// A shape tween needs a key frame at each end, both placing the same morph at the same spot.
// lastFrame must be at least 2, or both keys would fall on frame 1; EmitMorph sees to that.
void CCharacterEmitter::AddMorphTimeline(int index, const SWFRect& bounds, int lastFrame)
{
    SWFMovieData::LayerRecord* layer = AddLayer(lastFrame);
    SWFMovieData::KeyFrameRecord* start = MakeKeyFrame(kTweenShape, 1);
    layer->keyframes.push_back(start);
    start->elements.push_back(MakePlacement(index, bounds));
    SWFMovieData::KeyFrameRecord* end = MakeKeyFrame(kTweenNone, lastFrame);
    layer->keyframes.push_back(end);
    end->elements.push_back(MakePlacement(index, bounds));
}

void CCharacterEmitter::AddSoundTimeline(int index)
{
    const CSymbol* symbol = SymbolAtIndex(m_movie->property, index);
    const auto* sound = dynamic_cast<const SWFMovieData::CSound*>(symbol);
    int64_t frames = 0;
    if (sound != nullptr && sound->sampleRate > 0) {
        const float seconds = static_cast<float>(sound->sampleCount) / static_cast<float>(unsigned(sound->sampleRate));
        // Length in frames is seconds times the preview's own frame rate: 441000 samples at 44100
        // last 10 seconds, which at 12 frames a second is 120 frames, before the limit in
        // ClampFrames. The cap at 1e9 comes before the cast, because converting a float too large
        // for the target type is undefined. Without a usable sample rate the count stays 0 and
        // becomes one frame.
        frames = static_cast<int64_t>(std::min(seconds * m_movie->property->frameRate, 1e9f));
    }
    SWFMovieData::LayerRecord* layer = AddLayer(ClampFrames(frames));
    SWFMovieData::KeyFrameRecord* key = MakeKeyFrame(kTweenNone, 1);
    layer->keyframes.push_back(key);
    key->sound = new SoundInfo();
    key->sound->sound = static_cast<uint16_t>(index);
    auto* tag = dynamic_cast<CSoundTagBase*>(symbol != nullptr ? symbol->definingTag : nullptr);
    // A sound is streamed only when its tag is a sound tag that says it is not an event sound.
    // With any other tag, or none, it is started as an event.
    key->sound->sync = tag != nullptr && tag->IsEventSound() == 0 ? kStreamSound : kStartSound;
}

// Takes ownership: the symbol is recorded in m_created before release, so the destructor finds it
// there. Raising m_listSize afterwards keeps the destructor from also deleting it as a definition
// of the writer.
int CCharacterEmitter::AddCreated(std::unique_ptr<CSymbol> symbol)
{
    m_created.push_back(symbol.get());
    const int index = m_movie->property->AddSymbol(symbol.release());
    m_listSize = m_movie->property->symbols.size();
    return index;
}

// The bounds come from the defining tag, so a shape without a shape tag has no preview.
bool CCharacterEmitter::EmitShape(CSymbol& shape)
{
    const auto* tag = dynamic_cast<const CShapeTagBase*>(shape.definingTag);
    if (tag == nullptr)
        return false;
    m_bounds = tag->m_shapeBounds;
    AddMainTimeline(m_symbolIndex, m_bounds, 1);
    return true;
}

// Only the first and last frames are measured, so content that reaches further out in between does
// not widen the stage. One frame on the main timeline is enough, since a placed clip runs its own
// timeline.
bool CCharacterEmitter::EmitClip(SWFMovieData::CMovieClip& clip)
{
    CBoundBoxCalculator calculator(m_movie, &clip);
    const SWFRect first = calculator.GetBounds(1);
    calculator.Clear();
    const SWFRect last = calculator.GetBounds(-1);
    calculator.Clear();
    m_bounds = UniteRects(first, last);
    AddMainTimeline(m_symbolIndex, m_bounds, 1);
    return true;
}

bool CCharacterEmitter::EmitButton(SWFMovieData::CBtn& button)
{
    CBoundBoxCalculator calculator(m_movie, &button);
    m_bounds = calculator.GetBounds(1);
    calculator.Clear();
    AddMainTimeline(m_symbolIndex, m_bounds, 1);
    return true;
}

bool CCharacterEmitter::EmitText(SWFMovieData::CTextField& text)
{
    m_bounds = text.bounds;
    AddMainTimeline(m_symbolIndex, m_bounds, 1);
    return true;
}

bool CCharacterEmitter::EmitSound(SWFMovieData::CSound& sound)
{
    (void)sound;
    // A sound has no extent of its own, so the stage is fixed at 8000 by 6000 twips, which is 400
    // by 300 pixels.
    m_bounds = SWFRect{0, kSoundStageWidth, 0, kSoundStageHeight};
    AddSoundTimeline(m_symbolIndex);
    return true;
}

// A picture is shown through a rectangle shape filled with it, so the created shape is placed, not
// m_symbolIndex. A bitmap of 100 by 50 pixels gives bounds of 2000 by 1000 twips; the product is
// made in 64 bits and capped, as a very large size would overflow an int32.
bool CCharacterEmitter::EmitPicture(SWFMovieData::CPicture& picture)
{
    const SWFMovieData::CBitmapImage* bitmap = picture.bitmap;
    if (bitmap == nullptr || bitmap->width <= 0 || bitmap->height <= 0)
        return false;
    const int shapeIndex = AddCreated(MakePictureShape(*bitmap));
    m_bounds = SWFRect{0, static_cast<int32_t>(std::min<int64_t>(int64_t(bitmap->width) * kTwipsPerPixel, INT32_MAX)), 0,
                       static_cast<int32_t>(std::min<int64_t>(int64_t(bitmap->height) * kTwipsPerPixel, INT32_MAX))};
    AddMainTimeline(shapeIndex, m_bounds, 1);
    return true;
}

std::unique_ptr<SWFMovieData::CShape> CCharacterEmitter::MakePictureShape(const SWFMovieData::CBitmapImage& bitmap) const
{
    auto shape = std::make_unique<SWFMovieData::CShape>();
    SWFMovieData::SWFFillStyle fill;
    fill.type = kClippedBitmapFill;
    fill.red = fill.green = fill.blue = 0;
    fill.alpha = 0xFF;
    // The fill refers to the picture by its position in the symbol list, the same numbering the
    // placements use.
    fill.bitmapId = static_cast<uint16_t>(m_symbolIndex);
    // Bitmap pixels are mapped to twips, so a scale of 20 shows the picture at its natural size.
    fill.matrix.scaleX = static_cast<float>(kTwipsPerPixel);
    fill.matrix.scaleY = static_cast<float>(kTwipsPerPixel);
    shape->fillStyles.push_back(fill);
    SWFMovieData::SWFStyleSet styles;
    // Fill indexes count from 1, so this is the fill added above. It is the fill on the right of
    // an edge, and with y pointing down the path below runs clockwise, which puts the inside of
    // the rectangle on that side.
    styles.fillStyle1 = 1;
    shape->styleSets.push_back(styles);
    const int32_t w = static_cast<int32_t>(std::min<int64_t>(int64_t(bitmap.width) * kTwipsPerPixel, INT32_MAX));
    const int32_t h = static_cast<int32_t>(std::min<int64_t>(int64_t(bitmap.height) * kTwipsPerPixel, INT32_MAX));
    // The move gives AddEdge its starting point and must come first. The last edge returns to the
    // origin, which closes the outline.
    AddOutlinePoint(*shape, 0, 0, kOutlineMoveTo, 1);
    AddEdge(*shape, w, 0);
    AddEdge(*shape, w, h);
    AddEdge(*shape, 0, h);
    AddEdge(*shape, 0, 0);
    return shape;
}

bool CCharacterEmitter::EmitVideo(SWFMovieData::CVideo& video)
{
    const SWFMovieData::VideoStreamRecord* table = video.frameTable;
    if (table == nullptr || table->info == nullptr)
        return false;
    const SWFMovieData::VideoStreamInfo& info = *table->info;
    m_bounds = SWFRect{0, static_cast<int32_t>(std::clamp<int64_t>(int64_t(info.width) * kTwipsPerPixel, 0, INT32_MAX)), 0,
                       static_cast<int32_t>(std::clamp<int64_t>(int64_t(info.height) * kTwipsPerPixel, 0, INT32_MAX))};
    // A rate the header cannot hold (a denominator of 0 among them) keeps the default.
    const float rate = GetVideoFrameRate(video);
    // The comparison is also false for NaN, so such a rate leaves the default in place.
    if (rate > 0.0f && rate <= kMaxMovieFrameRate)
        m_movie->property->frameRate = rate;
    // The main timeline is as long as the stream has frame slots, within the preview limit; a
    // stream with no slots still gets one frame.
    AddMainTimeline(m_symbolIndex, m_bounds, ClampFrames(info.slotCount));
    return true;
}

bool CCharacterEmitter::EmitMorph(SWFMovieData::CMorphShape& morph)
{
    const auto* tag = dynamic_cast<const CMorphShapeTagBase*>(morph.definingTag);
    if (tag == nullptr)
        return false;
    // The stage has to hold the start and the end shape alike, so their bounds are united.
    m_bounds = UniteRects(tag->m_startBounds, tag->m_endBounds);
    // A morph never placed with a ratio has no tween length: it is shown over two frames.
    AddMorphTimeline(m_symbolIndex, m_bounds, std::max(ClampFrames(morph.ratioStep), 2));
    return true;
}

// A font cannot be placed itself, so a text field built for it is shown instead. The field is a
// symbol the preview owns, not part of the source.
bool CCharacterEmitter::EmitFont(SWFMovieData::FontRecord& font)
{
    if (dynamic_cast<const CFontTagBase*>(font.definingTag) == nullptr)
        return false;
    std::unique_ptr<SWFMovieData::CTextField> field = BuildFontPreviewField(font);
    if (field == nullptr)
        return false;
    // The bounds are read before the field is moved into AddCreated, which leaves the pointer
    // empty.
    m_bounds = field->bounds;
    const int index = AddCreated(std::move(field));
    AddMainTimeline(index, m_bounds, 1);
    return true;
}

// An empty record.path asks for a temporary file, whose name is handed back in the record; a given
// path is written to and is not removed on failure. The width and height, in twips, are set only
// on success.
bool BuildCharacterPreview(int symbolIndex, SWFMovieData::CMovie* source, CWorkContext* buildContext,
                           CShowMovieContext& record, const char* folder)
{
    const CSymbol* symbol = source != nullptr ? SymbolAtIndex(source->property, symbolIndex) : nullptr;
    if (symbol == nullptr || symbol->GetType() > static_cast<int>(SymbolKind::kFont) || symbol->GetType() < 0)
        return false;
    const bool temporary = record.path.empty();
    if (temporary) {
        TempFile temp;
        if (!CreateTempFile(temp, "swf", folder, kTempPrefix))
            return false;
        record.path = temp.path;
    }
    CCharacterEmitter emitter;
    emitter.Prepare(symbolIndex, record.path, source, buildContext);
    if (!emitter.Emit()) {
        // The temporary file made for this preview goes again.
        if (temporary) {
            std::remove(record.path.c_str());
            // Clearing the path puts the record back as it came in, so a later call makes a new
            // temporary file instead of taking the removed name for the caller's own.
            record.path.clear();
        }
        return false;
    }
    record.width = RectWidth(emitter.Bounds());
    record.height = RectHeight(emitter.Bounds());
    return true;
}

// Returns the path of the new file, or an empty string for a null sound or when no file could be
// made. The file is still there on return, so removing it is up to the caller.
std::string WriteSoundPreviewFile(SWFMovieData::CSound* sound, const char* folder)
{
    if (sound == nullptr)
        return {};
    TempFile temp;
    if (!CreateTempFile(temp, GetSoundFileExtension(*sound), folder, kTempPrefix))
        return {};
    // The handle from creating the file is given up first, because ExportToFile receives only the
    // path.
    temp.fd.Reset();
    sound->ExportToFile(temp.path.c_str());
    return temp.path;
}
