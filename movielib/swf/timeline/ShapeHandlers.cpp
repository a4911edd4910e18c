// Handlers of the shape and morph-shape definitions: each decodes its tag into a new
// symbol and files it under its character id.
#include "swf/timeline/SpriteParser.h"

#include <memory>

using namespace SWFMovieData;

namespace {

// Creates the tag, decodes it into a new symbol and registers the symbol.
template <typename Tag, typename Symbol>
TagBase* DecodeDefinition(CSpriteParser* p, TagBase* raw)
{
    p->NoteImportLoss(raw->GetCode());
    auto symbol = std::make_unique<Symbol>();
    auto* tag = new Tag(*raw);
    symbol->definingTag = tag;   // the symbol owns its defining tag from here on
    tag->ParseInto(symbol.get());
    p->RegisterDefinition(symbol.release());
    return tag;
}

}  // namespace

TagBase* CSpriteParser::OnDefineShape(CSpriteParser* p, TagBase* raw, void*)
{
    return DecodeDefinition<TagDefineShape, CShape>(p, raw);
}

TagBase* CSpriteParser::OnDefineShape2(CSpriteParser* p, TagBase* raw, void*)
{
    return DecodeDefinition<TagDefineShape2, CShape>(p, raw);
}

TagBase* CSpriteParser::OnDefineShape3(CSpriteParser* p, TagBase* raw, void*)
{
    return DecodeDefinition<TagDefineShape3, CShape>(p, raw);
}

TagBase* CSpriteParser::OnDefineShape4(CSpriteParser* p, TagBase* raw, void*)
{
    return DecodeDefinition<TagDefineShape4, CShape>(p, raw);
}

TagBase* CSpriteParser::OnDefineMorphShape(CSpriteParser* p, TagBase* raw, void*)
{
    return DecodeDefinition<TagDefineMorphShape, CMorphShape>(p, raw);
}

TagBase* CSpriteParser::OnDefineMorphShape2(CSpriteParser* p, TagBase* raw, void*)
{
    return DecodeDefinition<TagDefineMorphShape2, CMorphShape>(p, raw);
}
