// Handlers of the font and video tags: DefineFont, DefineFont2 and DefineFont3 become font
// symbols, DefineFontInfo and DefineFontInfo2 attach to their font, DefineVideoStream
// becomes a video symbol and VideoFrame adds its frame to the video of its stream id.
#include "swf/timeline/DefinitionHandler.h"

namespace {

template <typename FontTag>
TagBase* DefineFont(CSpriteParser* p, TagBase* raw)
{
    return ParseDefinition<FontTag, SWFMovieData::FontRecord>(
        p, *raw, [p](FontTag& tag, SWFMovieData::FontRecord& font) { tag.ParseInto(&font, p->Version()); });
}

template <typename InfoTag>
TagBase* DefineFontInfo(CSpriteParser* p, TagBase* raw)
{
    p->NoteImportLoss(raw->GetCode());
    auto* tag = new InfoTag(*raw);
    tag->ParseInto(p->m_movie, p->m_session.definedIds, p->Version());
    p->m_movie->AdoptTag(tag);
    return tag;
}

}  // namespace

TagBase* CSpriteParser::OnDefineFont(CSpriteParser* p, TagBase* raw, void*)
{
    return DefineFont<TagDefineFont>(p, raw);
}

TagBase* CSpriteParser::OnDefineFont2(CSpriteParser* p, TagBase* raw, void*)
{
    return DefineFont<TagDefineFont2>(p, raw);
}

TagBase* CSpriteParser::OnDefineFont3(CSpriteParser* p, TagBase* raw, void*)
{
    return DefineFont<TagDefineFont3>(p, raw);
}

TagBase* CSpriteParser::OnDefineFontInfo(CSpriteParser* p, TagBase* raw, void*)
{
    return DefineFontInfo<TagDefineFontInfo>(p, raw);
}

TagBase* CSpriteParser::OnDefineFontInfo2(CSpriteParser* p, TagBase* raw, void*)
{
    return DefineFontInfo<TagDefineFontInfo2>(p, raw);
}

TagBase* CSpriteParser::OnDefineVideoStream(CSpriteParser* p, TagBase* raw, void*)
{
    return ParseDefinition<TagDefineVideoStream, SWFMovieData::CVideo>(
        p, *raw, [](TagDefineVideoStream& tag, SWFMovieData::CVideo& video) { tag.ParseIntoVideo(&video); });
}

TagBase* CSpriteParser::OnVideoFrame(CSpriteParser* p, TagBase* raw, void*)
{
    p->NoteImportLoss(raw->GetCode());
    auto* tag = new TagVideoFrame(*raw);
    tag->ReadBody();
    // Only a whole frame header naming a video adds a frame.
    auto* video = dynamic_cast<SWFMovieData::CVideo*>(p->Symbol(tag->m_streamId));
    if (video != nullptr && tag->GetLength() >= 4)
        tag->AppendToVideo(video);
    // The video keeps its own copy of the frame; the tag object stays with the movie, with
    // its frame when it stands on the main timeline.
    p->m_movie->AdoptTag(tag);
    p->NoteMainTimelineFrame(tag);
    return tag;
}
