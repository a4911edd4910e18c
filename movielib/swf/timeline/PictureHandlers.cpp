// Handlers of the bitmap definitions: each tag becomes a picture symbol decoded by the
// picture codecs. A JPEGTables tag holds the tables every later DefineBits is read with.
#include "swf/timeline/DefinitionHandler.h"

using namespace SWFMovieData;

namespace {

template <class Tag>
TagBase* ParsePictureTag(CSpriteParser* p, const TagBase& raw, const TagJpegTables* tables = nullptr)
{
    return ParseDefinition<Tag, CPicture>(p, raw, [tables](Tag& tag, CPicture& picture) {
        tag.ParsePicture(&picture, tables);
    });
}

}  // namespace

TagBase* CSpriteParser::OnJpegTables(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagJpegTables(*raw);
    // The tables read before stay with the movie: tags written from them may refer to them.
    p->m_movie->AdoptTag(p->m_movie->jpegTables);
    p->m_movie->jpegTables = tag;
    p->m_jpegTables = tag;
    return tag;
}

TagBase* CSpriteParser::OnDefBits(CSpriteParser* p, TagBase* raw, void*)
{
    // The tables read last in the file, also when they stand in another timeline than
    // this tag (a sprite's parser starts without tables of its own).
    return ParsePictureTag<TagDefBits>(p, *raw, p->m_movie->jpegTables);
}

TagBase* CSpriteParser::OnDefBitsJpeg2(CSpriteParser* p, TagBase* raw, void*)
{
    return ParsePictureTag<TagDefBitsJpeg2>(p, *raw);
}

TagBase* CSpriteParser::OnDefBitsJpeg3(CSpriteParser* p, TagBase* raw, void*)
{
    return ParsePictureTag<TagDefBitsJpeg3>(p, *raw);
}

TagBase* CSpriteParser::OnDefBitsJpeg4(CSpriteParser* p, TagBase* raw, void*)
{
    return ParsePictureTag<TagDefBitsJpeg4>(p, *raw);
}

TagBase* CSpriteParser::OnDefBitsLossless(CSpriteParser* p, TagBase* raw, void*)
{
    return ParsePictureTag<TagDefBitsLossless>(p, *raw);
}

TagBase* CSpriteParser::OnDefBitsLossLess2(CSpriteParser* p, TagBase* raw, void*)
{
    return ParsePictureTag<TagDefBitsLossLess2>(p, *raw);
}
