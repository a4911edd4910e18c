// The steps every character definition handler shares: the tag object made from the raw
// tag, the symbol it defines (owning the tag from then on), the tag's decoding into the
// symbol, and the registration of the symbol under its character id.
#pragma once

#include <memory>

#include "swf/timeline/SpriteParser.h"

// The whole handler of a definition whose symbol is created with its tag.
// decode(tag, symbol) reads the body into the symbol and binds the tag to it; the symbol
// is then filed under the tag's character id (CSpriteParser::FileDefinition). When making
// the symbol fails the tag is freed; nothing is registered either way.
template <class Tag, class Symbol, class Decode>
TagBase* ParseDefinition(CSpriteParser* parser, const TagBase& raw, Decode&& decode)
{
    parser->NoteImportLoss(raw.GetCode());
    std::unique_ptr<Tag> owned(new Tag(raw));
    Symbol* symbol = new Symbol(owned.get());
    Tag* tag = owned.release();
    try {
        decode(*tag, *symbol);
    } catch (...) {
        // Contexts of a half-read timeline may point into the symbol: the movie keeps it.
        parser->m_movie->AdoptSymbol(symbol);
        throw;
    }
    // A body too short for its character id defines nothing (id 0 is an id like any other).
    parser->FileDefinition(symbol, tag->GetLength() >= 2 ? tag->GetCharacterId() : -1);
    return tag;
}
