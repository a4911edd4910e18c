// The tag-stream reader and its handler table.
#include "swf/timeline/SpriteParser.h"

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>

#include "WorkContext.h"
#include "model/TagCodes.h"
#include "swf/io/BitStream.h"

using namespace SWFMovieData;

namespace {

struct HandlerEntry {
    int code;
    SpriteTagHandler handler;
};

// The handler of every known code, from the tag-code list.
constexpr HandlerEntry kHandlerTable[] = {
#define RW_SWF_TAG(Name, Code, Class, DisplayName, Kind, Handler, Import) {kTag##Name, &CSpriteParser::Handler},
#include "SWFTagCodes.def"
};

// Process-wide table from code to handler (a tag code has 10 bits); created empty at
// load, loaded on first use.
struct HandlerTable {
    static constexpr int kCodes = 1024;
    bool loaded = false;
    std::array<SpriteTagHandler, kCodes> byCode{};
    static constexpr bool Holds(int code) { return code >= 0 && code < kCodes; }
};
static_assert(std::all_of(std::begin(kHandlerTable), std::end(kHandlerTable),
                          [](const HandlerEntry& entry) { return HandlerTable::Holds(entry.code); }));

HandlerTable& Handlers()
{
    static HandlerTable table;
    return table;
}

// Nesting of the parsers running on this thread (the root timeline is level 1).
thread_local int t_nesting = 0;

struct NestingGuard {
    NestingGuard() { ++t_nesting; }
    ~NestingGuard() { --t_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------------------
int ParseSpriteBytes(CParseSession& session, CMovieClip* timeline, const unsigned char* data, size_t length)
{
    if (session.movie == nullptr || timeline == nullptr)
        return 0;
    NestingGuard guard;
    if (t_nesting > kMaxSpriteNesting + 1)
        return 1;   // too deep: the clip keeps an empty timeline
    CSpriteParser parser(session, timeline, data, length);
    return parser.Run();
}

int ParseSprite(CParseSession& session, CMovieClip* timeline, CSWFBitStream* stream, int span)
{
    if (session.movie == nullptr || timeline == nullptr || stream == nullptr)
        return 0;
    NestingGuard guard;
    if (t_nesting > kMaxSpriteNesting + 1)
        return 1;
    stream->AlignByte();
    const unsigned char* data = stream->BytePointer();
    int64_t left = stream->BytesLeft();
    size_t length = data != nullptr && left > 0 ? static_cast<size_t>(left) : 0;
    CSpriteParser parser(session, timeline, data, length, session.context, span,
                         static_cast<size_t>(stream->BytePosition()));
    int result = parser.Run();
    stream->SkipBytes(parser.Consumed());
    return result;
}

// ---------------------------------------------------------------------------------------
CSpriteParser::CSpriteParser(CParseSession& session, CMovieClip* timeline, const unsigned char* data, size_t length,
                             CWorkContext* context, int span, size_t origin)
    : m_session(session),
      m_movie(session.movie),
      m_timeline(timeline),
      m_data(data),
      m_length(data != nullptr ? length : 0),
      m_context(context),
      m_span(span),
      m_progressOrigin(origin)
{
    BuildHandlerMap();
}

CSpriteParser::~CSpriteParser()
{
    // A parse that left early (cancellation) still hands its layers and records on.
    if (m_frameRecord != nullptr || !m_pendingSounds.empty() || m_actionLayer != nullptr ||
        m_streamLayer != nullptr || !m_labelLayers.empty() || !m_eventSoundLayers.empty())
        CloseTimeline();
}

int CSpriteParser::BuildHandlerMap()
{
    HandlerTable& table = Handlers();
    if (table.loaded)
        return 0;
    for (const HandlerEntry& entry : kHandlerTable)
        table.byCode[static_cast<size_t>(entry.code)] = entry.handler;
    table.loaded = true;
    return 1;
}

void CSpriteParser::SetHandler(int code, SpriteTagHandler handler)
{
    BuildHandlerMap();
    if (HandlerTable::Holds(code))
        Handlers().byCode[static_cast<size_t>(code)] = handler;
}

SpriteTagHandler CSpriteParser::FindHandler(int code)
{
    BuildHandlerMap();
    return HandlerTable::Holds(code) ? Handlers().byCode[static_cast<size_t>(code)] : nullptr;
}

void CSpriteParser::NoteImportLoss(int code)
{
    if (IsLostOnImport(code))
        m_session.MarkUnsupported();
}

int CSpriteParser::Version() const
{
    return m_movie->property != nullptr ? m_movie->property->version : 6;
}

CSymbol* CSpriteParser::Symbol(int id) const
{
    return m_movie->property != nullptr ? m_movie->property->FindSymbol(id) : nullptr;
}

void CSpriteParser::BeginTimeline()
{
    m_currentFrame = 1;
    m_exportMarker = 1;
    m_streamGap = 0;
    m_frameScript.clear();
    m_actionLayer = nullptr;
    m_streamLayer = nullptr;
    m_jpegTables = nullptr;
    m_currentStreamSound = nullptr;
    m_dictionary = m_movie->property != nullptr ? &m_movie->property->symbols : nullptr;
    delete m_frameRecord;
    m_frameRecord = Make<CFrameTagContext>();
}

void CSpriteParser::CloseTimeline()
{
    CloseOpenLayers();
    for (LayerRecord* layer : m_eventSoundLayers)
        m_timeline->layers.push_back(layer);
    m_eventSoundLayers.clear();
    if (m_streamLayer != nullptr)
        m_timeline->layers.push_back(m_streamLayer);
    m_streamLayer = nullptr;
    for (LayerRecord* layer : m_labelLayers)
        m_timeline->layers.push_back(layer);
    m_labelLayers.clear();
    if (m_actionLayer != nullptr)
        m_timeline->layers.push_back(m_actionLayer);
    m_actionLayer = nullptr;

    // A stream that ended without End: the open frame's tags belong to the movie.
    if (m_frameRecord != nullptr) {
        m_movie->AdoptTag(m_frameRecord->closingTag);
        m_frameRecord->closingTag = nullptr;
        for (TagBase* tag : m_frameRecord->displayListTags)
            m_movie->AdoptTag(tag);
        for (TagBase* tag : m_frameRecord->actionTags)
            m_movie->AdoptTag(tag);
        m_frameRecord->displayListTags.clear();
        m_frameRecord->actionTags.clear();
        delete m_frameRecord;
        m_frameRecord = nullptr;
    }
    // Sound records that no ShowFrame placed: forget their id slots, then free them.
    for (SoundInfo* info : m_pendingSounds) {
        if (m_session.idSlots != nullptr)
            for (uint16_t*& slot : *m_session.idSlots)
                if (slot == &info->sound)
                    slot = nullptr;
        delete info;
    }
    m_pendingSounds.clear();
}

// Depth layers still open end with the last frame read, or with the frame the placements
// after the last ShowFrame make when the tags simply ran out (players show that frame as
// they do before an End; a tag that broke the stream ends it at the last frame shown).
void CSpriteParser::CloseOpenLayers()
{
    const bool openFrameShown =
        m_dataRanOut && m_frameRecord != nullptr && !m_frameRecord->displayListTags.empty();
    const int last = openFrameShown ? m_currentFrame : m_currentFrame - 1;
    for (size_t i = 0; i < m_depths.size() && i < m_timeline->layers.size(); ++i) {
        LayerRecord* layer = m_timeline->layers[i];
        if (layer->lastFrame == 0)
            layer->lastFrame = last;
    }
}

int CSpriteParser::Run()
{
    BeginTimeline();
    int base = m_context != nullptr ? m_context->GetPosition() : 0;
    TagBase raw;
    m_pos = 0;
    try {
        while (m_pos < m_length) {
            if (m_context != nullptr) {
                // Progress counts the bytes from the start of the data the stream was
                // attached to (the whole file image for the root timeline) against its length.
                const uint64_t consumed = m_progressOrigin + m_pos;
                const uint64_t total = m_progressOrigin + m_length;
                uint64_t advance = static_cast<uint64_t>(m_span > 0 ? m_span : 0) * consumed / total;
                m_context->SetProgress(static_cast<int>(base + static_cast<int64_t>(advance)), 1);
                if (m_context->IsCancelled())
                    m_context->Abort();
            }
            int code = 0;
            uint32_t length = 0;
            int headerLength = 0;
            size_t left = m_length - m_pos;
            if (!ReadTagHeader(m_data + m_pos, left, code, length, headerLength))
                break;
            // A tag whose body runs past the data ends the stream before its handler.
            if (length > left - static_cast<size_t>(headerLength) || length > static_cast<uint32_t>(INT_MAX))
                break;
            raw.SetRaw(code, static_cast<int>(length), const_cast<unsigned char*>(m_data + m_pos), headerLength);
            SpriteTagHandler handler = FindHandler(code);
            if (handler == nullptr)
                handler = OnUnknownTag;
            TagBase* tag = handler(this, &raw, nullptr);
            m_pos += static_cast<size_t>(headerLength) + length;
            if (tag != nullptr && tag->GetCode() == kTagEnd)
                break;
        }
        m_dataRanOut = true;
    } catch (CParseException* e) {
        e->Delete();
    }
    CloseTimeline();
    return 1;
}

TagBase* CSpriteParser::OnUnknownTag(CSpriteParser* p, TagBase* raw, void*)
{
    p->m_session.MarkUnknownTag();
    TagBase* tag = new TagBase(*raw);
    tag->ParseFields();
    p->m_movie->unknownTags.push_back(tag);
    p->NoteMainTimelineFrame(tag);
    if (tag->GetCode() == kTagDoABCPlain)
        p->m_movie->NoteAbcBlock(tag, p->m_timeline, p->m_currentFrame);
    return tag;
}

void CSpriteParser::NoteMainTimelineFrame(const TagBase* tag)
{
    if (m_timeline != nullptr && m_timeline->spriteFlag == 0)
        m_movie->NoteTagFrame(tag, m_currentFrame);
}

TagBase* CSpriteParser::OnKeepTag(CSpriteParser* p, TagBase* raw, void*)
{
    p->NoteImportLoss(raw->GetCode());
    TagBase* tag = CreateTagObject(*raw);
    p->m_movie->AdoptTag(tag);
    return tag;
}
