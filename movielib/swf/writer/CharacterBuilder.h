// The character builder of one movie write: turns the model's symbols back into
// definition tags (each defined once, before its first use, under the id it has in the
// output) and its timelines into control tags. Everything goes, in output order, into
// the BufManager the caller hands in; every writer answers the bytes it appended.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "swf/codecs/WriterLookup.h"
#include "swf/io/BufManager.h"

class CWorkContext;

// Layer flag bits the timeline writer reads.
enum LayerFlag : int {
    kLayerHidden = 0x04,      // not written at all
    kLayerMaskGroup = 0x08,   // belongs to a mask group
    kLayerMask = 0x10,        // with kLayerMaskGroup: the mask itself
};

// Symbol kinds (CSymbol::GetType).
enum SymbolKind : int {
    kKindShape = 0,
    kKindClip = 1,
    kKindButton = 2,
    kKindText = 3,
    kKindSound = 4,
    kKindPicture = 5,
    kKindVideo = 6,
    kKindMorph = 7,
    kKindFont = 8,
};

// What a DefineSprite's body holds that its clip does not keep: the VideoFrame tags by the
// frame (from 1) they stand in (stream id, frame number), the scripts of a last frame
// that neither ShowFrame nor End closed (the body runs out first), and, in the order
// read, its DoInitAction tags and the stream blocks before its first stream head.
struct SpriteBodyTags {
    struct TagRead {
        int code = 0;
        int frame = 0;
        const unsigned char* body = nullptr;
        int length = 0;
    };
    std::multimap<int, std::pair<int, int>> videoFrames;
    std::vector<std::pair<const unsigned char*, int>> unclosedActions;
    std::vector<TagRead> kept;
};

SpriteBodyTags ReadSpriteBodyTags(const TagBase* sprite);

// Tween kinds of a key frame.
enum TweenKind : int { kTweenNone = 0, kTweenMotion = 1, kTweenShape = 2 };

class CCharacterBuilder : public CTextFonts, public CCharacterIds {
public:
    CCharacterBuilder() = default;
    ~CCharacterBuilder() override = default;
    CCharacterBuilder(const CCharacterBuilder&) = delete;
    CCharacterBuilder& operator=(const CCharacterBuilder&) = delete;

    void Begin(SWFMovieData::CMovie* movie, int keepIds);
    int NextCharacterId();
    // The id a definition built anew takes: the one reserved when the walk reached it.
    int TakeCharacterId(const SWFMovieData::CSymbol* symbol);
    bool IsWritten(int index) const;
    void MarkWritten(int index);
    uint16_t GetCharacterId(int index) override;
    int KeepIds() const { return m_keepIds; }
    int FramesWritten() const { return m_framesWritten; }
    SWFMovieData::CMovie* Movie() const { return m_movie; }

    // Makes sure the character (and everything it needs) is defined; with withExport its
    // '0' export follows its definition. Dependencies are resolved without recursion, so
    // chains of any length are written.
    int WriteCharacter(int index, BufManager* buffers, bool withExport);
    // The '0' export of one symbol: an ExportAssets tag of its own.
    int WriteExport(SWFMovieData::CSymbol* symbol, BufManager* buffers);
    int WriteExportAt(int index, BufManager* buffers);

    // One scene as the main timeline (timeline writer).
    int WriteScene(SWFMovieData::CMovieClip* clip, BufManager* buffers, CWorkContext* context, int share);
    // A clip's timeline: in sprite mode the DefineSprite body (UI16 frame count first),
    // else the main timeline's tags. mainMode forces the main-timeline mode.
    std::vector<uint8_t> WriteTimeline(SWFMovieData::CMovieClip* clip, CWorkContext* context, int share,
                                       bool mainMode);

    // Tags the movie keeps without a symbol or timeline. The file attributes open the
    // file; the others (movie facts, binary data, code blocks and their class bindings,
    // with the bound symbols defined first) follow the exports.
    bool HasFileAttributes() const;
    int WriteFileAttributes(BufManager* buffers);
    // andLater also takes the tags of later frames (a movie of one frame).
    int WriteKeptTags(BufManager* buffers, bool andLater);
    // The code blocks, class bindings, binary data and imports read in a later frame of the
    // main timeline (from 1), written at the start of that frame.
    int WriteKeptTagsOfFrame(int frame, bool andLater, BufManager* buffers);
    // The imports of a frame; those of the first frame go before any definition.
    int WriteFrameImports(int frame, bool andLater, BufManager* buffers);

    // The video frames read on the main timeline in frame (from 1): written in the frame
    // they were read in.
    int WriteVideoFramesReadIn(int frame, BufManager* buffers);
    // True for a video (index) whose frames were read from VideoFrame tags: they are written
    // where they were read, and its placements show the frames they were read with.
    bool HasFramesRead(int index) const { return m_readVideos.count(index) != 0; }
    // Frame n of the video as a VideoFrame tag under the video's output stream id, unless it
    // is written already or was never read.
    int WriteVideoFrame(SWFMovieData::CVideo* video, int n, BufManager* buffers);

    // The symbols a movie reaches without placing them: clips whose init actions run code,
    // and fonts, which texts and scripts name by their family. Each is defined once.
    int WriteReachableSymbols(BufManager* buffers);
    // Writes every symbol not written yet (nothing placed, exported or bound it), so that
    // no definition of the movie is lost.
    int WriteRemainingSymbols(BufManager* buffers);

    // The fonts of the write (text builders).
    SWFMovieData::FontRecord* GetFontSymbol(const std::string& family, int style, uint16_t* characterId) override;
    int MaxFontCodeCount() override;
    int MaxGlyphWidth(int height) override;

    // The symbols (indexes from 1) a write of the symbol at index defines with it: itself,
    // what its definition refers to, directly or not, and the fonts a text names by family.
    std::vector<int> SymbolsReachedFrom(int index) const;

    // True for an id written as read though no symbol stands for it: one an import takes,
    // or one that placements, bindings or exports name and nothing defines.
    bool IsIdWrittenAsRead(int id) const { return m_reservedIds.count(id) != 0 || m_unboundIds.count(id) != 0; }
    // The symbol at index (from 1), or null.
    SWFMovieData::CSymbol* SymbolAt(int index) const
    {
        if (m_symbols == nullptr || index < 1 || static_cast<size_t>(index) > m_symbols->size())
            return nullptr;
        return (*m_symbols)[static_cast<size_t>(index) - 1];
    }
    // Index (from 1) of the symbol with that character id, or 0.
    int FindSymbolIndexById(int id) const;

private:
    friend class CTimelineWriter;

    // Writes one definition (marks it first). Its references are expected to be written.
    int WriteSymbol(int index, BufManager* buffers);
    int CopySourceTag(SWFMovieData::CSymbol* symbol, BufManager* buffers);
    int CopyInitActionsOf(const SWFMovieData::CMovieClip* clip, BufManager* buffers);
    int WriteInitActionsOf(const SWFMovieData::CMovieClip* clip, BufManager* buffers);
    // A DoInitAction body read (the clip id, then the actions) under the output id of the
    // character it names, or under the id read when nothing defines that id.
    int WriteInitActionRead(const unsigned char* body, int length, BufManager* buffers);
    // Notes the DoInitAction tags read inside clips: their clips write them again, and the
    // characters they name are written before those clips.
    void CollectInitActionsInside();
    // A DoInitAction read on the main timeline that no clip keeps (attached holds those
    // clips keep): its id names no clip, or one defined after it.
    bool IsInitActionOfNoClip(const TagBase* tag, const std::set<const TagBase*>& attached) const;
    // The DoInitAction tags read for the clip, in order (its one tag when no list was kept).
    static std::vector<const TagDoInitAction*> InitActionTagsOf(const SWFMovieData::CMovieClip* clip);
    int BuildDefinition(int index, SWFMovieData::CSymbol* symbol, BufManager* buffers);
    // The indexes a symbol's definition needs to be written first.
    std::vector<int> ReferencesOf(SWFMovieData::CSymbol* symbol) const;
    // True when the symbol's defining tag still points into the movie's file image.
    bool HasLiveSource(const SWFMovieData::CSymbol* symbol) const;
    // True when the tag's bytes lie inside the movie's file image.
    bool IsLiveTag(const TagBase* tag) const;

    int WriteShape(SWFMovieData::CSymbol* symbol, BufManager* buffers);
    int WriteMorphShape(SWFMovieData::CSymbol* symbol, BufManager* buffers);
    int WriteSprite(SWFMovieData::CMovieClip* clip, BufManager* buffers);
    int WriteButton(SWFMovieData::CBtn* button, BufManager* buffers);
    int WriteText(SWFMovieData::CTextField* text, BufManager* buffers);
    int WritePicture(SWFMovieData::CPicture* picture, BufManager* buffers);
    int WriteVideo(SWFMovieData::CVideo* video, BufManager* buffers);
    int WriteFont(SWFMovieData::FontRecord* font, BufManager* buffers);
    int WriteSound(SWFMovieData::CSound* sound, BufManager* buffers);
    // A definition the model cannot rebuild: the source tag under the new id, when its
    // bytes are still there. Answers the bytes appended (0 without a live source).
    int CopySourceWithNewId(SWFMovieData::CSymbol* symbol, BufManager* buffers);
    // The font-info tag that names and codes a DefineFont font, under the font's new id.
    int WriteFontInfoOf(SWFMovieData::FontRecord* font, BufManager* buffers);
    // The movie's JPEG tables, once, before the first DefineBits that needs them.
    int WriteJpegTablesFor(const SWFMovieData::CSymbol* symbol, BufManager* buffers);
    int WriteTextFonts(SWFMovieData::CTextField* text, BufManager* buffers);
    int CopyKeptTag(const TagBase* tag, BufManager* buffers);
    // A definition no symbol stands for (binary data, a DefineFont4 font), under its output
    // id (noted in ids), followed by the names it was exported under.
    int WriteKeptDefinition(const TagBase* tag, BufManager* buffers, std::map<int, int>& ids);
    int WriteSymbolClass(const TagBase* tag, BufManager* buffers, const std::map<int, int>& keptIds);
    // The entries of an ExportAssets tag whose ids name no definition at all, as read.
    int WriteUnboundExports(const TagExportAssets& tag, BufManager* buffers);
    // The largest character id of the kept definitions that have no symbol.
    int LargestKeptId() const;
    // Sorts the kept tags about characters by the character they are about, and collects
    // the ids that imports take.
    void CollectKeptTags();
    void NoteUnboundPlacements(const std::set<int>& keptDefinitions);
    // The tags about one character, under its output id; written right after it.
    int WriteCharacterNotes(int index, BufManager* buffers);
    bool IsKeptInFrame(const TagBase* tag, int frame, bool andLater) const;
    // Sorts the VideoFrame tags read by where they stand (the main timeline's by frame, the
    // others by their place in the file image), notes the videos they name, and clears the
    // videos' written marks.
    void CollectVideoFrames();
    // A clip copied as read carries the VideoFrame tags read inside it: their frames are
    // written with it.
    void MarkVideoFramesCarriedBy(const TagBase* clipTag);
    // The kept tags read in one frame of the main timeline, in the order read: the movie's
    // unknown tags, and the code blocks and exports of unbound ids among its adopted tags.
    struct KeptFrameTags {
        std::vector<const TagBase*> unknown;
        std::vector<const TagBase*> adopted;
    };
    // Those of the frame, or of every frame with andLater; null when the frame has none.
    const KeptFrameTags* KeptTagsOf(int frame, bool andLater) const;
    int WriteFrameImports(const KeptFrameTags& kept, int frame, bool andLater, BufManager* buffers);
    int FindFontSymbol(const std::string& family, int style) const;
    std::vector<SWFMovieData::CSymbol*> WrittenFonts() const;
    int AddFontSymbol(const std::string& family, int style);
    void ReserveCharacterId(const SWFMovieData::CSymbol* symbol);
    void CollectFontCodes(SWFMovieData::FontRecord* font) const;

    SWFMovieData::CMovie* m_movie = nullptr;
    const std::vector<SWFMovieData::CSymbol*>* m_symbols = nullptr;   // the movie's symbol list (null: none)
    std::vector<uint8_t> m_written;
    // Per symbol, the WriteCharacter call that last entered it (0: none): each call, also
    // one nested in another, has a number of its own, so no call clears the list.
    std::vector<uint64_t> m_enteredBy;
    uint64_t m_writeCalls = 0;
    int m_idCounter = 0;
    int m_keepIds = 0;
    int m_jpegTablesWritten = 0;
    int m_framesWritten = 0;
    // The clips of the movie's scene list (the last one closes with End).
    std::vector<SWFMovieData::CMovieClip*> m_scenes;
    std::map<int, std::vector<const TagBase*>> m_notes;   // symbol index -> tags about it
    std::set<int> m_reservedIds;                          // ids taken by imports
    std::map<const SWFMovieData::CSymbol*, int> m_visitIds;  // built anew: id given on reaching it
    std::map<int, int> m_keptDefinitionIds;               // definitions without a symbol: id read -> output id
    std::map<int, std::vector<std::string>> m_keptExports;   // id read of a definition without a symbol -> names exported
    // Ids class bindings, exports and placements name that nothing in the movie defines
    // (imported ones among them): written as read, and never given to another character.
    std::set<int> m_unboundIds;
    // Per clip, the symbols (indexes) the DoInitAction tags read inside it name, and the
    // bodies of all such tags.
    std::map<const SWFMovieData::CSymbol*, std::vector<int>> m_initTargetsInside;
    std::set<const unsigned char*> m_initBodiesInside;
    std::map<int, std::vector<const TagVideoFrame*>> m_mainVideoFrames;   // frame read (from 1) -> its VideoFrame tags
    bool m_anyVideo = false;                              // the movie defines a video with frames
    std::set<int> m_readVideos;                           // videos (indexes) VideoFrame tags name
    std::map<int, KeptFrameTags> m_keptByFrame;           // frame read (from 1) -> its kept tags
    KeptFrameTags m_keptAll;
};

// A sound assembled from a timeline's stream blocks: never a definition of its own (the
// timeline writer mixes it into the timeline's stream).
bool IsStreamSound(const SWFMovieData::CSymbol* symbol);

// True for a symbol a movie reaches without a placement, an export or a class binding:
// a clip with init actions, a font with a family name.
bool IsReachableWithoutPlacement(const SWFMovieData::CSymbol* symbol);

// Metrics of a font read without layout, for the text builders of a write that copies
// its source tag: advances from the glyphs' widths, ascent and descent from the tallest
// glyph. Fonts with a layout, or from other tags, are left as they are.
void ComputeFontMetrics(SWFMovieData::FontRecord* font);

// True when the timeline reaches the key frame: one after its layer's end is never placed,
// so what it names is not needed.
bool IsKeyFrameReached(const SWFMovieData::LayerRecord* layer, const SWFMovieData::KeyFrameRecord* key);

// Frames of a clip: the largest last frame of its layers, or its frames read when more
// (frames with only scripts, or none at all, have no layer).
int ClipFrameCount(const SWFMovieData::CMovieClip* clip);
// True when the clip's last frame was closed by End rather than ShowFrame (tags after the
// last ShowFrame) and the frame count its source declared leaves that frame out: it is
// written the same way, and the clip's frame count leaves it out too.
bool EndsInOpenFrame(const SWFMovieData::CMovie* movie, const SWFMovieData::CMovieClip* clip);
// The frames a clip shows: its frames less an open last frame.
int ShownFrameCount(const SWFMovieData::CMovie* movie, const SWFMovieData::CMovieClip* clip);

// Appends a freshly built tag's raw block to the buffers (owned); answers its bytes, 0
// when the tag has no block.
int AppendBuiltTag(TagBase& tag, BufManager* buffers);
// Appends a tag built from the given body bytes under code (header chosen by length).
int AppendTag(int code, const void* body, int length, BufManager* buffers, bool longHeader = false);
// As the two above, but the bytes are copied behind the buffers' last copies and the
// tag's block is freed at once: for the many small tags of a timeline that nothing points
// into later (placements, removals, frame ends).
int AppendBuiltTagCopy(TagBase& tag, BufManager* buffers);
int AppendTagCopy(int code, const void* body, int length, BufManager* buffers);
