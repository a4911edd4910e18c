// A rectangle by its top-left corner and size, as the views lay out their parts.
#pragma once

namespace rwbrowser {

struct LayoutRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int Bottom() const { return y + height; }
    bool operator==(const LayoutRect&) const = default;
};

}  // namespace rwbrowser
