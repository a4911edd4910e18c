// The steps every character definition handler shares: the tag object made from the raw
// tag, the symbol it defines (owning the tag from then on), the tag's decoding into the
// symbol, and the registration of the symbol under its character id.
#pragma once

#include <memory>

#include "swf/timeline/SpriteParser.h"

// The whole handler of a definition whose symbol is created with its tag.
// decode(tag, symbol) reads the body into the symbol and binds the tag to it; the symbol
// is then filed under the tag's character id (CSpriteParser::FileDefinition).
template <class Tag, class Symbol, class Decode>
TagBase* ParseDefinition(CSpriteParser* parser, const TagBase& raw, Decode&& decode)
{
    parser->NoteImportLoss(raw.GetCode());
    std::unique_ptr<Tag> owned(new Tag(raw));
    Symbol* symbol = new Symbol(owned.get());
    Tag* tag = owned.release();
    decode(*tag, *symbol);
    parser->FileDefinition(symbol, tag->GetCharacterId());
    return tag;
}
