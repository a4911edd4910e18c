// Handlers of the button definitions, the button sounds and the three text definitions:
// each decodes its tag into the symbol it defines and files the symbol under its
// character id.
#include "swf/timeline/DefinitionHandler.h"

using namespace SWFMovieData;

namespace {

// Both button tags share this path and differ only in the Tag type, whose own ParseInto fills the
// CBtn.
template <class Tag>
TagBase* DefineButton(CSpriteParser* p, const TagBase& raw)
{
    const int decompile = p->m_session.DecompilesScripts() ? 1 : 0;
    // The lambda captures locals by reference, so it must run before this function returns and
    // must not be stored.
    return ParseDefinition<Tag, CBtn>(p, raw, [&](Tag& tag, CBtn& button) {
        tag.ParseInto(&button, p->m_session.definedIds, p->Version(), decompile);
    });
}

// Points at the movie's own list, not a copy; null when the movie has no property, and the text
// handlers pass that null on.
std::vector<CSymbol*>* SymbolsOf(CSpriteParser* p)
{
    return p->m_movie->property != nullptr ? &p->m_movie->property->symbols : nullptr;
}

template <class Tag>
TagBase* DefineText(CSpriteParser* p, const TagBase& raw)
{
    std::vector<CSymbol*>* symbols = SymbolsOf(p);
    return ParseDefinition<Tag, CTextField>(p, raw, [&](Tag& tag, CTextField& field) {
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

// Unlike the other two text tags, this one decodes through a free function that also gets the
// address of the session's editTextFonts.
TagBase* CSpriteParser::OnDefineEditText(CSpriteParser* p, TagBase* raw, void*)
{
    std::vector<CSymbol*>* symbols = SymbolsOf(p);
    return ParseDefinition<TagDefineEditText, CTextField>(p, *raw, [&](TagDefineEditText& tag, CTextField& field) {
        ParseEditTextInto(tag, &field, symbols, p->Version(), &p->m_session.editTextFonts);
    });
}

TagBase* CSpriteParser::OnDefineButtonSound(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagDefineButtonSound(*raw);
    // Handed over before parsing, so the movie already holds the tag if the parse throws.
    p->m_movie->AdoptTag(tag);
    // Without a property there is no symbol list to pass: the tag is kept and returned, but
    // ParseIntoButton is not run.
    if (p->m_movie->property != nullptr)
        tag->ParseIntoButton(&p->m_movie->property->symbols);
    return tag;
}
