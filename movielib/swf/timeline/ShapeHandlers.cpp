// Handlers of the shape and morph-shape definitions: each decodes its tag into a new
// symbol and files it under its character id.
#include "swf/timeline/DefinitionHandler.h"

using namespace SWFMovieData;

namespace {

// Tag selects the ParseInto that decodes the body, Symbol the model class it fills; ParseInto must
// accept a pointer to Symbol, or the instantiation does not compile.
template <typename Tag, typename Symbol>
TagBase* DecodeDefinition(CSpriteParser* p, TagBase* raw)
{
    // Nothing is captured: unlike the font handlers, the decoding step is given neither the parser
    // nor the movie's version.
    return ParseDefinition<Tag, Symbol>(p, *raw, [](Tag& tag, Symbol& symbol) { tag.ParseInto(&symbol); });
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

// All four shape tags yield a CShape, so the symbol's class does not tell which one defined it.
TagBase* CSpriteParser::OnDefineShape4(CSpriteParser* p, TagBase* raw, void*)
{
    return DecodeDefinition<TagDefineShape4, CShape>(p, raw);
}

TagBase* CSpriteParser::OnDefineMorphShape(CSpriteParser* p, TagBase* raw, void*)
{
    return DecodeDefinition<TagDefineMorphShape, CMorphShape>(p, raw);
}

// Shares CMorphShape with the first morph tag; only the tag class differs.
TagBase* CSpriteParser::OnDefineMorphShape2(CSpriteParser* p, TagBase* raw, void*)
{
    return DecodeDefinition<TagDefineMorphShape2, CMorphShape>(p, raw);
}
