// The TextFormat class: a format's properties are getters and setters on its prototype
// over values the object keeps natively (null: not given), so that what a script writes is
// kept as the Flash Player keeps it (whole pixels, colours as unsigned numbers, known
// alignments only).
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "avm1/Value.h"

namespace rwplayer {

namespace avm1 {
class Machine;
class Object;
}  // namespace avm1

enum class FormatField {
    Font, Size, Color, Bold, Italic, Underline, Url, Target, Align, LeftMargin, RightMargin, Indent, Leading,
    BlockIndent, Bullet, TabStops, Kerning, LetterSpacing, Display, Count
};

struct TextFormatValues {
    // By field; null where the format gives none. Tab stops are kept apart.
    std::array<avm1::Value, static_cast<size_t>(FormatField::Count)> values;
    std::vector<double> tabStops;
    bool hasTabStops = false;

    TextFormatValues();
    const avm1::Value& operator[](FormatField f) const { return values[static_cast<size_t>(f)]; }
    avm1::Value& operator[](FormatField f) { return values[static_cast<size_t>(f)]; }
    // The number a field gives, or fallback when it gives none.
    double Number(FormatField f, double fallback) const;
};

// Installs TextFormat on the machine's globals; answers its prototype.
avm1::Object* InstallTextFormatClass(avm1::Machine& machine);
// Installs TextField.StyleSheet on the TextField constructor given.
void InstallStyleSheetClass(avm1::Machine& machine, avm1::Object* textField, avm1::Object* formatProto);
// A new TextFormat with these values.
avm1::Object* NewTextFormat(avm1::Machine& machine, avm1::Object* proto, const TextFormatValues& values);
// The values of a TextFormat object (null for any other object).
const TextFormatValues* FormatValuesOf(avm1::Object* object);

}  // namespace rwplayer
