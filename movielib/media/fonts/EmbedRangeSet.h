// The character codes of a named character range (the glyph sets an edit text embeds).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CEmbedRangeSet {
public:
    struct Range {
        int32_t first;
        int32_t last;   // included
    };

    explicit CEmbedRangeSet(std::string rangeName = std::string()) : name(std::move(rangeName)) {}
    ~CEmbedRangeSet();
    CEmbedRangeSet(const CEmbedRangeSet&) = delete;
    CEmbedRangeSet& operator=(const CEmbedRangeSet&) = delete;

    // Sets ranges to those of the set named name (compared ignoring case); none for an
    // unknown name.
    void LookupRanges();
    // Looks the ranges up and sets codes to every code of every range, in range order.
    void BuildCodeList();

    std::string name;
    uint16_t* codes = nullptr;   // malloc block, owned
    int32_t count = 0;
    std::vector<Range> ranges;
};
