// One parse of a movie: what every tag-stream parser of it (the root timeline and each
// nested sprite) shares. The session carries the movie, how much of it the parse keeps,
// the caller's work context and the lists the definition handlers fill.
#pragma once

#include <cstdint>
#include <vector>

#include "SWFMovieData.h"
#include "swf/codecs/EditTextCodec.h"

class CWorkContext;

// What a parse does besides building the model. The exports take it as an integer
// (keepData): 0 imports, above 0 keeps the file image, below 0 does neither.
enum class ParseMode {
    Import,      // scripts become text while parsing; the host may be asked about lost features
    KeepImage,   // the movie keeps its uncompressed file image
    ModelOnly,   // neither
};

ParseMode ParseModeOf(int keepData);
// The integer form of a mode (0, 1 or -1).
int KeepDataOf(ParseMode mode);

class CParseSession {
public:
    // A session that owns its lists; streaming sounds still in them are deleted with it.
    CParseSession(SWFMovieData::CMovie* movie, ParseMode mode, CWorkContext* context = nullptr);
    // A session over lists and a supported-features flag owned by the caller (any may be
    // null: the handlers then skip what would go there).
    CParseSession(SWFMovieData::CMovie* movie, ParseMode mode, std::vector<int>* definedIds,
                  std::vector<SWFMovieData::CSound*>* streamSounds, std::vector<uint16_t*>* idSlots,
                  int* supportedFlag);
    ~CParseSession();
    CParseSession(const CParseSession&) = delete;
    CParseSession& operator=(const CParseSession&) = delete;

    bool DecompilesScripts() const { return mode == ParseMode::Import; }
    // 1 while every tag read can be carried over by an import.
    int Supported() const { return supportedFlag != nullptr ? *supportedFlag : 1; }
    // A tag importing cannot carry over.
    void MarkUnsupported();
    // A tag of a code without a handler: clears the flag only while it is still 1.
    void MarkUnknownTag();

    SWFMovieData::CMovie* const movie;
    const ParseMode mode;
    CWorkContext* const context;   // progress and cancellation of the root timeline; may be null

    // Character ids defined so far; the streaming sounds the sound handlers opened; for each
    // of them the place of the UI16 that receives its character id once it is a symbol.
    std::vector<int>* const definedIds;
    std::vector<SWFMovieData::CSound*>* const streamSounds;
    std::vector<uint16_t*>* const idSlots;
    int* const supportedFlag;
    // The font characters the edit texts of the movie share.
    CFontCharacterCache editTextFonts;

private:
    struct OwnLists {
        std::vector<int> definedIds;
        std::vector<SWFMovieData::CSound*> streamSounds;
        std::vector<uint16_t*> idSlots;
        int supported = 1;
    };
    CParseSession(SWFMovieData::CMovie* movie, ParseMode mode, CWorkContext* context, OwnLists* own);
    OwnLists* m_own = nullptr;
};
