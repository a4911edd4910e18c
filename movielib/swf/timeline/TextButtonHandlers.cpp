// Handlers of the button definitions, the button sounds and the three text definitions:
// each decodes its tag into the symbol it defines and files the symbol under its
// character id.
#include <memory>

#include "swf/timeline/SpriteParser.h"

using namespace SWFMovieData;

namespace {

// Files the symbol at position id - 1 of the symbol list (growing it with empty entries)
// and appends the id to the defined ids. A symbol the new one replaces goes to the movie
// when it is a timeline (contexts may point into it) and is deleted otherwise. Id 0 has
// no position: the symbol is deleted and its tag kept by the movie.
void FileSymbol(CSpriteParser* p, CSymbol* symbol, TagBase* tag, int id)
{
    CMovieProperty* property = p->m_movie->property;
    if (id <= 0 || property == nullptr) {
        symbol->definingTag = nullptr;
        p->m_movie->AdoptTag(tag);
        delete symbol;
        return;
    }
    std::vector<CSymbol*>& symbols = property->symbols;
    const size_t position = static_cast<size_t>(id) - 1;
    if (symbols.size() <= position)
        symbols.resize(position + 1, nullptr);
    CSymbol* replaced = symbols[position];
    symbols[position] = symbol;
    if (replaced != nullptr && replaced != symbol) {
        if (auto* clip = dynamic_cast<CMovieClip*>(replaced))
            p->m_movie->AdoptClip(clip);
        else
            delete replaced;
    }
    if (p->m_session.definedIds != nullptr)
        p->m_session.definedIds->push_back(id);
}

// The steps of every handler here: the tag from the raw tag, the symbol that owns it,
// the tag's decoding into the symbol, and the filing of the symbol.
template <class Tag, class Symbol, class Decode>
TagBase* DefineSymbol(CSpriteParser* p, const TagBase& raw, Decode&& decode)
{
    p->NoteImportLoss(raw.GetCode());
    std::unique_ptr<Tag> owned(new Tag(raw));
    Symbol* symbol = new Symbol(owned.get());
    Tag* tag = owned.release();
    decode(*tag, *symbol);
    FileSymbol(p, symbol, tag, tag->GetCharacterId());
    return tag;
}

template <class Tag>
TagBase* DefineButton(CSpriteParser* p, const TagBase& raw)
{
    const int decompile = p->m_session.DecompilesScripts() ? 1 : 0;
    return DefineSymbol<Tag, CBtn>(p, raw, [&](Tag& tag, CBtn& button) {
        tag.ParseInto(&button, p->m_session.definedIds, p->Version(), decompile);
    });
}

template <class Tag>
TagBase* DefineText(CSpriteParser* p, const TagBase& raw)
{
    std::vector<CSymbol*>* symbols = p->m_movie->property != nullptr ? &p->m_movie->property->symbols : nullptr;
    return DefineSymbol<Tag, CTextField>(p, raw, [&](Tag& tag, CTextField& field) {
        tag.ParseInto(&field, symbols, p->Version());
    });
}

}  // namespace

TagBase* CSpriteParser::OnDefineButton(CSpriteParser* p, TagBase* raw, void*)
{
    return DefineButton<TagDefineButton>(p, *raw);
}

TagBase* CSpriteParser::OnDefineButton2(CSpriteParser* p, TagBase* raw, void*)
{
    return DefineButton<TagDefineButton2>(p, *raw);
}

TagBase* CSpriteParser::OnDefineText(CSpriteParser* p, TagBase* raw, void*)
{
    return DefineText<TagDefineText>(p, *raw);
}

TagBase* CSpriteParser::OnDefineText2(CSpriteParser* p, TagBase* raw, void*)
{
    return DefineText<TagDefineText2>(p, *raw);
}

TagBase* CSpriteParser::OnDefineEditText(CSpriteParser* p, TagBase* raw, void*)
{
    return DefineText<TagDefineEditText>(p, *raw);
}

TagBase* CSpriteParser::OnDefineButtonSound(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagDefineButtonSound(*raw);
    p->m_movie->AdoptTag(tag);
    if (p->m_movie->property != nullptr)
        tag->ParseIntoButton(&p->m_movie->property->symbols);
    return tag;
}
