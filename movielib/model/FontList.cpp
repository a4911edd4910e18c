/*
 * Looks the font list up by name in the singleton registry, makes and registers it when missing,
 * and deletes the owned records with it.
 */
#include "model/FontList.h"

CFontList* CFontList::GetInstance()
{
    if (void* found = CSingletonRegistry::Find("CFontList"))
        return static_cast<CFontList*>(found);
    CFontList* created = new CFontList();
    CSingletonRegistry::RegisterSingleton(created, "CFontList", 1);
    return created;
}

CFontList::~CFontList()
{
    Clear();
}

void CFontList::Clear()
{
    while (!records.empty()) {
        SWFMovieData::FontRecord* last = records.back();
        records.pop_back();
        delete last;
    }
}
