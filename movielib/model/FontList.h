// The font records a movie write collects, kept under the registry name "CFontList".
#pragma once

#include <vector>

#include "SWFMovieData.h"
#include "swf/io/BufManager.h"

class CFontList : public CSingleton {
public:
    // The registered list, created (owned by the registry) on first use.
    static CFontList* GetInstance();
    ~CFontList() override;
    // Deletes every record, from the last, and empties the list.
    void Clear();

    std::vector<SWFMovieData::FontRecord*> records;   // owned
};
