/*
 * Sets up and releases the state that all parsers of one movie share, and maps the integer
 * keepData to a parse mode and back. Handlers reach the lists and the flag through plain pointers,
 * whoever owns them; m_own alone tells the destructor whether there is anything to free.
 */
#include "swf/timeline/ParseSession.h"

ParseMode ParseModeOf(int keepData)
{
    // Positive values collapse: 5 becomes KeepImage, which KeepDataOf turns back into 1.
    if (keepData > 0)
        return ParseMode::KeepImage;
    return keepData == 0 ? ParseMode::Import : ParseMode::ModelOnly;
}

int KeepDataOf(ParseMode mode)
{
    switch (mode) {
    case ParseMode::Import: return 0;
    case ParseMode::KeepImage: return 1;
    case ParseMode::ModelOnly: break;
    }
    return -1;
}

CParseSession::CParseSession(SWFMovieData::CMovie* movie, ParseMode mode, CWorkContext* context)
    : CParseSession(movie, mode, context, new OwnLists())
{
}

// The list pointers are const members, so the public constructor allocates the lists before
// delegating here.
CParseSession::CParseSession(SWFMovieData::CMovie* movie, ParseMode mode, CWorkContext* context, OwnLists* own)
    : movie(movie),
      mode(mode),
      context(context),
      definedIds(&own->definedIds),
      streamSounds(&own->streamSounds),
      idSlots(&own->idSlots),
      supportedFlag(&own->supported),
      m_own(own)
{
}

CParseSession::CParseSession(SWFMovieData::CMovie* movie, ParseMode mode, std::vector<int>* definedIds,
                             std::vector<SWFMovieData::CSound*>* streamSounds, std::vector<uint16_t*>* idSlots,
                             int* supportedFlag)
    : movie(movie),
      mode(mode),
      context(nullptr),
      definedIds(definedIds),
      streamSounds(streamSounds),
      idSlots(idSlots),
      supportedFlag(supportedFlag)
{
}

CParseSession::~CParseSession()
{
    if (m_own == nullptr)
        return;
    // A sound handed on must leave this list first, or it is deleted twice.
    for (SWFMovieData::CSound* sound : m_own->streamSounds)
        delete sound;
    delete m_own;
}

void CParseSession::MarkUnsupported()
{
    if (supportedFlag != nullptr)
        *supportedFlag = 0;
}

void CParseSession::MarkUnknownTag()
{
    // A flag the caller set to 2 stays 2 here, while MarkUnsupported would zero it.
    if (supportedFlag != nullptr && *supportedFlag == 1)
        *supportedFlag = 0;
}
