// The order the Tab key moves the keyboard focus in: the objects that take the focus from
// the keyboard, either by the tabIndex scripts gave them or by where they stand on the stage.
#pragma once

#include <functional>
#include <vector>

#include "ClipInstance.h"

namespace rwplayer {

// The objects Tab visits, in order: buttons, input text fields and clips that answer the
// pointer (or that scripts set tabEnabled on) that show on the stage and whose clips let
// their children be tabbed to. When any has a tabIndex, only those with one, by it;
// otherwise by position, row by row from the top.
std::vector<avm1::Object*> TabOrder(ClipInstance& root, avm1::Machine& machine,
                                    const std::function<bool(ClipInstance&)>& answersPointer);

}  // namespace rwplayer
