// Registration of the symbols the definition handlers create.
#include "swf/timeline/SpriteParser.h"

#include <algorithm>

using namespace SWFMovieData;

bool CSpriteParser::RegisterDefinition(CSymbol* symbol, int id)
{
    CMovieProperty* property = m_movie->property;
    if (symbol == nullptr || property == nullptr || id < 0)
        return false;
    std::vector<CSymbol*>& symbols = property->symbols;
    const size_t position = static_cast<size_t>(SymbolPositionOfId(id)) - 1;
    if (symbols.size() <= position) {
        // Ids often jump ahead (some tools start at 20481) and then count on by one: room
        // for the next few keeps the list from being moved at each of them.
        constexpr size_t kIdsAhead = 64;
        if (symbols.capacity() <= position)
            symbols.reserve(std::max(position + 1 + kIdsAhead, symbols.size() * 2));
        symbols.resize(position + 1, nullptr);
    }
    CSymbol* replaced = symbols[position];
    symbols[position] = symbol;
    // Timelines and contexts may still point into the symbol a later definition replaces.
    if (replaced != nullptr && replaced != symbol)
        m_movie->AdoptSymbol(replaced);
    if (m_session.definedIds != nullptr)
        m_session.definedIds->push_back(id);
    return true;
}

void CSpriteParser::FileDefinition(CSymbol* symbol, int id)
{
    if (!RegisterDefinition(symbol, id))
        m_movie->AdoptSymbol(symbol);
}
