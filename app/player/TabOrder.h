// The order the Tab key moves the keyboard focus in: the objects that take the focus from
// the keyboard, either by the tabIndex scripts gave them or by where they stand on the stage.
#pragma once

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "ClipInstance.h"

namespace rwplayer {

struct TabStop {
    avm1::Object* object = nullptr;
    double x = 0, y = 0;                // the top left corner on the stage (twips)
    double index = NAN;                 // the tabIndex given, if any
    size_t found = 0;                   // in display order
    std::pair<double, double> key{};    // what orders it: its index, or its row and column
};

// The objects Tab visits, in order: buttons, input text fields and clips that answer the
// pointer (or that scripts set tabEnabled on) that show on the stage and whose clips let
// their children be tabbed to. When any has a tabIndex, only those with one, by it;
// otherwise by position, row by row from the top.
std::vector<TabStop> TabOrder(ClipInstance& root, avm1::Machine& machine,
                              const std::function<bool(ClipInstance&)>& answersPointer);
// Where Tab (Shift+Tab: backwards) moves the focus from current: the next stop with a
// greater key (a smaller one), round the end; stops that share a key with one found
// before them are passed over. Null when there are none.
avm1::Object* NextTabStop(const std::vector<TabStop>& order, avm1::Object* current, bool backwards);

}  // namespace rwplayer
