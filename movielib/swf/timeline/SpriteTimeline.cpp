// A DefineSprite's own timeline: the tag class's parse runs a nested tag-stream parser
// over the sprite's body with the lists of the enclosing parse.
#include "swf/codecs/SpriteCodec.h"
#include "swf/timeline/DefinitionHandler.h"
#include "swf/timeline/SpriteParser.h"

int ParseSpriteTag(CParseSession& session, TagDefineSprite& tag, SWFMovieData::CMovieClip* clip)
{
    const size_t start = ReadSpriteHeader(tag);
    clip->spriteFlag = 1;
    const size_t length = start != 0 ? static_cast<size_t>(tag.GetLength()) - start : 0;
    ParseSpriteBytes(session, clip, start != 0 ? tag.GetBody() + start : nullptr, length);
    return tag.BindSymbol(clip);
}

int TagDefineSprite::ParseInto(SWFMovieData::CMovie* movie, SWFMovieData::CMovieClip* clip,
                               std::vector<int>* definedIds, std::vector<SWFMovieData::CSound*>* streamSounds,
                               std::vector<uint16_t*>* idSlots, int* supported, int keepData)
{
    CParseSession session(movie, ParseModeOf(keepData), definedIds, streamSounds, idSlots, supported);
    return ParseSpriteTag(session, *this, clip);
}

TagBase* CSpriteParser::OnDefineSprite(CSpriteParser* p, TagBase* raw, void*)
{
    // The clip is registered after its timeline, so ids defined inside come first.
    return ParseDefinition<TagDefineSprite, SWFMovieData::CMovieClip>(
        p, *raw, [p](TagDefineSprite& tag, SWFMovieData::CMovieClip& clip) { ParseSpriteTag(p->m_session, tag, &clip); });
}
