// The tag-stream reader: one parser per timeline (the root timeline or one DefineSprite
// body) turns every tag into a tag object through a handler chosen by the tag code, and
// the handlers fill the movie model.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "model/RecordArena.h"
#include "swf/timeline/ParseSession.h"

class CSWFBitStream;
class CWorkContext;
class CSpriteParser;

// handler(parser, raw tag, unused) -> the new tag object. The raw tag is the parser's
// reusable record (code, body length, header address, header length); the body lies
// wholly inside the data.
typedef TagBase* (*SpriteTagHandler)(CSpriteParser* parser, TagBase* raw, void* reserved);

// Nested sprites deeper than this get an empty timeline.
constexpr int kMaxSpriteNesting = 32;

// Parses the root tag stream of a movie into the timeline. The stream is positioned at
// the first tag; its attach length bounds the data. With a work context in the session it
// posts progress over span and looks at cancellation before every tag.
int ParseSprite(CParseSession& session, SWFMovieData::CMovieClip* timeline, CSWFBitStream* stream, int span);

// Parses the tag stream in [data, data + length), a nested sprite's body (no progress, no
// cancellation).
int ParseSpriteBytes(CParseSession& session, SWFMovieData::CMovieClip* timeline, const unsigned char* data,
                     size_t length);

// Reads a DefineSprite tag's header and its tag stream into the clip with the session's
// lists, and binds the tag to the clip.
int ParseSpriteTag(CParseSession& session, TagDefineSprite& tag, SWFMovieData::CMovieClip* clip);

class CSpriteParser {
public:
    // Thrown by pointer; code 1 stops reading this tag stream.
    class CParseException {
    public:
        explicit CParseException(int code) : m_code(code) {}
        virtual void Delete() { delete this; }
        virtual ~CParseException() = default;
        int m_code = 0;
        std::string m_message;
    };

    // Reads [data, data + length) into the timeline. A work context posts progress over
    // span, counted from origin bytes before the data (the header of the root timeline).
    CSpriteParser(CParseSession& session, SWFMovieData::CMovieClip* timeline, const unsigned char* data,
                  size_t length, CWorkContext* context = nullptr, int span = 0, size_t origin = 0);
    CSpriteParser(const CSpriteParser&) = delete;
    CSpriteParser& operator=(const CSpriteParser&) = delete;

    // Reads the stream to its End tag or its end; answers 1. Leaves the read position in
    // Consumed().
    virtual int Run();
    virtual ~CSpriteParser();

    // Bytes of the stream read so far.
    size_t Consumed() const { return m_pos; }

    // Loads the process-wide handler map from the tag-code list when it is empty; answers
    // 1 when it loaded the map.
    static int BuildHandlerMap();
    // Replaces (or adds) the handler of one code; for the definition handlers.
    static void SetHandler(int code, SpriteTagHandler handler);
    static SpriteTagHandler FindHandler(int code);

    // Handlers of the timeline and control tags.
    static TagBase* OnEnd(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnShowFrame(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnBackGroundColor(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnFrameLabel(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDoAction(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDoInitAction(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnPlaceObject(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnPlaceObject2(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnPlaceObject3(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnRemoveObject(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnRemoveObject2(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnExportAssets(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDoABC(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnUnknownTag(CSpriteParser* p, TagBase* raw, void*);
    // Handlers of the font and video tags.
    static TagBase* OnDefineFont(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineFont2(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineFont3(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineFontInfo(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineFontInfo2(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineVideoStream(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnVideoFrame(CSpriteParser* p, TagBase* raw, void*);
    // Handlers of the buttons, their sounds and the texts.
    static TagBase* OnDefineButton(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineButton2(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineButtonSound(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineText(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineText2(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineEditText(CSpriteParser* p, TagBase* raw, void*);
    // Handlers of the picture definitions and their JPEG tables.
    static TagBase* OnJpegTables(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefBits(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefBitsJpeg2(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefBitsJpeg3(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefBitsJpeg4(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefBitsLossless(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefBitsLossLess2(CSpriteParser* p, TagBase* raw, void*);
    // A DefineSprite: its body becomes the clip's own timeline.
    static TagBase* OnDefineSprite(CSpriteParser* p, TagBase* raw, void*);
    // Handlers of the sound tags.
    static TagBase* OnDefineSound(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnStartSound(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnSoundStreamHead(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnSoundStreamHead2(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnSoundStreamBlock(CSpriteParser* p, TagBase* raw, void*);
    // Keeps a tag of a known code whose own handler does not exist yet: a tag object of
    // its class, owned by the movie.
    static TagBase* OnKeepTag(CSpriteParser* p, TagBase* raw, void*);

    // Handlers of the shape and morph-shape definitions.
    static TagBase* OnDefineShape(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineShape2(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineShape3(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineShape4(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineMorphShape(CSpriteParser* p, TagBase* raw, void*);
    static TagBase* OnDefineMorphShape2(CSpriteParser* p, TagBase* raw, void*);

    // ---- shared with the parsers of nested sprites
    CParseSession& m_session;
    SWFMovieData::CMovie* m_movie;     // the session's movie
    // ---- this timeline
    SWFMovieData::CMovieClip* m_timeline;
    const unsigned char* m_data;       // the tag stream
    size_t m_length;
    CWorkContext* m_context;           // null but for the root timeline
    int m_span;
    // Bytes of the attached data before the tag stream (the header of the root timeline):
    // progress is measured over the whole attached data.
    size_t m_progressOrigin;

    // ---- per timeline
    SWFMovieData::CFrameTagContext* m_frameRecord = nullptr;
    int m_currentFrame = 1;
    bool m_dataRanOut = false;                        // the tags ran out before an End
    int m_exportMarker = 1;
    int m_streamGap = 0;
    std::string m_frameScript;
    SWFMovieData::LayerRecord* m_actionLayer = nullptr;
    SWFMovieData::LayerRecord* m_streamLayer = nullptr;
    TagJpegTables* m_jpegTables = nullptr;
    SWFMovieData::CSound* m_currentStreamSound = nullptr;
    std::vector<SWFMovieData::LayerRecord*> m_labelLayers;
    std::vector<int> m_depths;                         // ascending; index i = layer i
    // Layers whose element of this frame was removed in this frame (their last frame
    // cannot tell in the first frame).
    std::unordered_set<const SWFMovieData::LayerRecord*> m_clearedInFrame;
    std::vector<std::pair<int, int>> m_clipRanges;     // {depth, clip depth}
    // With clipping layers the depth list is searched whole: a depth that one layer alone
    // holds is remembered with its position until the next layer comes in.
    mutable std::unordered_map<int, size_t> m_soleDepthPositions;
    std::vector<SoundInfo*> m_pendingSounds;
    std::vector<SWFMovieData::LayerRecord*> m_eventSoundLayers;
    std::vector<SWFMovieData::CSymbol*>* m_dictionary = nullptr;

    // Helpers for the handlers.
    // A new timeline record (tag, key frame, element, matrix...) in the movie's arena.
    template <class T, class... Args>
    T* Make(Args&&... args)
    {
        return m_movie->Records().Make<T>(std::forward<Args>(args)...);
    }
    // Files the symbol at position id - 1 of the symbol list (growing it with empty
    // entries; a symbol already there goes to the movie) and appends id to the defined
    // ids. Id 0 has no position: nothing is registered and the answer is false.
    bool RegisterDefinition(SWFMovieData::CSymbol* symbol, int id);
    // Registers the symbol; one that cannot be registered is kept by the movie outside
    // the symbol list.
    void FileDefinition(SWFMovieData::CSymbol* symbol, int id);
    // Marks the movie as holding what importing cannot carry over when the tag list says
    // so of the code.
    void NoteImportLoss(int code);
    // Notes the frame a kept tag was read in, when it belongs to the main timeline.
    void NoteMainTimelineFrame(const TagBase* tag);
    int Version() const;
    // The symbol with that character id, or null.
    SWFMovieData::CSymbol* Symbol(int id) const;
    // Position of a depth in the depth list (searched from the end), or -1.
    int FindDepth(int depth) const;
    // The layer of a depth position (null when the layer list does not reach it).
    SWFMovieData::LayerRecord* DepthLayer(int position) const;
    // Puts a new layer of that depth at position i of the layer and depth lists.
    void InsertDepthLayer(size_t i, SWFMovieData::LayerRecord* layer, int depth);
    // Sets last frame 0, drops a last key frame of the current frame, appends the key frame.
    void OpenLayer(SWFMovieData::LayerRecord* layer, SWFMovieData::KeyFrameRecord* keyframe);
    void BeginTimeline();
    void CloseTimeline();
    void CloseOpenLayers();
    // Adds the character to the timeline's dependencies, once: later placements of it
    // cost no search through the list.
    void NoteDependency(int id);
    // Records a named-instance context of this timeline.
    void AddElementContext(SWFMovieData::ElementRecord* element, int depth);
    // Points the contexts of an element that leaves the authoring view at its successor.
    void RepointContexts(SWFMovieData::ElementRecord* from, SWFMovieData::ElementRecord* to);

private:
    size_t m_pos = 0;
    std::vector<bool> m_dependencyNoted;   // by character id, once one is noted
    size_t m_dependenciesNoted = 0;        // how many of the timeline's dependencies came from it, first to last
    // The named-instance contexts of this timeline by the element they point at.
    std::unordered_map<const SWFMovieData::ElementRecord*, std::vector<SWFMovieData::CElementContext*>> m_contexts;
};
