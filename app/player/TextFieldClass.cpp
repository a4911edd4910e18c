// The TextField and TextFormat classes scripts use, and MovieClip.createTextField. A field's
// properties are getters and setters on TextField.prototype that act on the field the
// object stands for.
#include <cmath>
#include <optional>
#include <strings.h>

#include "ClipInstance.h"
#include "ScriptRunner.h"
#include "StageView.h"
#include "TextFieldFormat.h"
#include "TextFieldInstance.h"
#include "avm1/Machine.h"
#include "avm1/TextCodes.h"
#include "swf/codecs/EditTextCodec.h"

namespace rwplayer {

namespace {

using avm1::Machine;
using avm1::Object;
using avm1::Value;
using avm1::Arg;
using avm1::Args;

// Font sizes, margins and indents scripts may give, in pixels.
constexpr double kMaxFormatPixels = 1e6;

// Null for a value that is no object and for an object that stands for no field, such as a clip or
// the prototype itself. Callers turn that into undefined or do nothing, so methods borrowed by
// other objects have no effect.
TextFieldInstance* FieldOf(const Value& self)
{
    Object* o = self.AsObject();
    return o ? dynamic_cast<TextFieldInstance*>(o->display) : nullptr;
}

// A property of fields: read and written on the field the object stands for.
using FieldGetter = Value (*)(Machine&, TextFieldInstance&);
using FieldSetter = void (*)(Machine&, TextFieldInstance&, const Value&);

// Puts a getter and setter pair on the prototype. The accessors keep plain function pointers, so
// the lambdas passed in must capture nothing; a null set makes the property read-only.
void FieldProperty(Machine& m, Object* proto, const char* name, FieldGetter get, FieldSetter set)
{
    // The property has to exist before FindOwn can hand out its slot, which is then used without a
    // null test.
    m.SetHidden(proto, name, Value());
    avm1::Property* p = m.FindOwn(proto, name);
    p->getter = m.NewFunction([get](Machine& m, Value self, Args&) -> Value {
        TextFieldInstance* field = FieldOf(self);
        return field ? get(m, *field) : Value();
    });
    // Read-only properties ignore what is written to them.
    p->setter = m.NewFunction([set](Machine& m, Value self, Args& args) -> Value {
        if (TextFieldInstance* field = FieldOf(self); field && set)
            set(m, *field, Arg(args, 0));
        return Value();
    });
}

// The field settings that are bits of the edit text's flags.
struct FlagSetting {
    const char* name;
    uint16_t flag;
    // For selectable the bit means "not selectable": a set bit reads as false, and writing true
    // clears it.
    bool inverted;   // the bit says the opposite of the setting
};
constexpr FlagSetting kFlagSettings[] = {
    {"border", kEditBorder, false},        {"multiline", kEditMultiline, false},
    {"wordWrap", kEditWordWrap, false},    {"password", kEditPassword, false},
    {"selectable", kEditNoSelect, true},   {"embedFonts", kEditUseOutlines, false},
};

// Settings the field only keeps for scripts to read back, with what they start as.
struct KeptSetting {
    const char* name;
    Value initial;
};
const KeptSetting kKeptSettings[] = {
    {"background", false},        {"backgroundColor", 0xFFFFFF}, {"borderColor", 0},
    {"condenseWhite", false},     {"mouseWheelEnabled", true},
    {"antiAliasType", "normal"},  {"gridFitType", "pixel"},      {"sharpness", 0},
    {"thickness", 0},
};

// Changes one bit and leaves the others. The operators widen to int, hence the cast back to 16
// bits; Changed() must follow, as Fields() only hands out the data.
void SetFlag(TextFieldInstance& field, uint16_t flag, bool on)
{
    uint16_t& flags = field.Fields().flags;
    flags = static_cast<uint16_t>(on ? flags | flag : flags & ~flag);
    field.Changed();
}

void InstallFlagSettings(Machine& m, Object* proto)
{
    for (const FlagSetting& setting : kFlagSettings) {
        m.SetHidden(proto, setting.name, Value());
        avm1::Property* p = m.FindOwn(proto, setting.name);
        p->getter = m.NewFunction([setting](Machine&, Value self, Args&) -> Value {
            TextFieldInstance* field = FieldOf(self);
            // Comparing two bools with != flips the first when the second is true. For an inverted
            // setting with its bit set this is true != true, so false. The setter uses the same
            // trick the other way round.
            return field ? Value(((field->Fields().flags & setting.flag) != 0) != setting.inverted) : Value();
        });
        p->setter = m.NewFunction([setting](Machine& m, Value self, Args& args) -> Value {
            if (TextFieldInstance* field = FieldOf(self))
                SetFlag(*field, setting.flag, m.ToBoolean(Arg(args, 0)) != setting.inverted);
            return Value();
        });
    }
}

// Gives each kept setting an accessor pair that stores its value on the field by name. The
// accessors copy the name and the initial value, so they do not depend on the loop's variables.
void InstallKeptSettings(Machine& m, Object* proto)
{
    for (const KeptSetting& setting : kKeptSettings) {
        const std::string name = setting.name;
        const Value initial = setting.initial;
        m.SetHidden(proto, name, Value());
        avm1::Property* p = m.FindOwn(proto, name);
        p->getter = m.NewFunction([name, initial](Machine&, Value self, Args&) -> Value {
            TextFieldInstance* field = FieldOf(self);
            if (field == nullptr)
                return Value();
            // Undefined means that the setting was never written, so the initial value is answered
            // in its place without being stored.
            const Value kept = field->Setting(name);
            return kept.IsUndefined() ? initial : kept;
        });
        p->setter = m.NewFunction([name, initial](Machine& m, Value self, Args& args) -> Value {
            TextFieldInstance* field = FieldOf(self);
            if (field == nullptr)
                return Value();
            // Kept as the kind of value it starts as.
            const Value v = Arg(args, 0);
            // The kind of the initial value selects the conversion. Numbers whose name contains
            // "Color" are cut to 24 bits, so 0x1FF0000 is kept as 0xFF0000, while other numbers
            // are kept as they convert. A string setting given null or undefined keeps null, which
            // reads back as null and not as the initial value.
            if (initial.IsBool())
                field->SetSetting(name, m.ToBoolean(v));
            else if (initial.IsNumber())
                field->SetSetting(name, name.find("Color") != std::string::npos
                                            ? Value(static_cast<double>(m.ToInt(v) & 0xFFFFFF))
                                            : Value(m.ToNumber(v)));
            else
                field->SetSetting(name, v.IsNullish() ? Value(avm1::Null{}) : Value(m.ToString(v)));
            return Value();
        });
    }
}

std::string AlignName(uint8_t align)
{
    // An alignment number past the end of the name table reads as "left".
    return align < std::size(kAlignNames) ? kAlignNames[align] : "left";
}

// Measures of the text, margins, indents and leading read as whole pixels.
double WholePixels(double twips) { return std::trunc(twips / kTwipsPerPixel); }

// How many lines from first fit in the field's height (at least one).
size_t LinesShownFrom(const std::vector<TextLine>& lines, size_t first, double heightTwips)
{
    size_t shown = 0;
    double used = 0;
    for (size_t i = first; i < lines.size(); ++i) {
        used += lines[i].ascent + lines[i].descent;
        if (shown > 0 && used > heightTwips)
            break;
        used += lines[i].leading;
        ++shown;
    }
    return std::max<size_t>(shown, 1);
}

// The last line that can be scrolled to the top (1-based).
size_t MaxScroll(TextFieldInstance& f)
{
    const std::vector<TextLine>& lines = f.MeasuredLayout().lines;
    const SWFRect& b = f.Fields().bounds;
    const double height = b.yMax - b.yMin - 2 * kEditTextPadding;
    size_t first = lines.size();
    double used = 0;
    while (first > 0) {
        used += lines[first - 1].ascent + lines[first - 1].descent;
        if (first < lines.size() && used > height)
            break;
        used += lines[first - 1].leading;
        --first;
    }
    return first + 1;
}

size_t Scroll(TextFieldInstance& f)
{
    // The kept position is limited again on each read, because the text or the box may have
    // changed since it was set. The setter stores only whole numbers from 1 up, so the conversion
    // to size_t cannot meet a negative one.
    const Value kept = f.Setting("scroll");
    const size_t scroll = kept.IsNumber() ? static_cast<size_t>(kept.Number()) : 1;
    return std::clamp<size_t>(scroll, 1, MaxScroll(f));
}

// How far, in whole pixels, text wider than the box can be scrolled sideways.
double MaxHScroll(TextFieldInstance& f)
{
    // Wrapped lines are fitted to the box, so there is nothing to scroll sideways to.
    if (f.Fields().flags & kEditWordWrap)
        return 0;
    const SWFRect& b = f.Fields().bounds;
    return std::max(0.0, WholePixels(f.TextWidth() - (b.xMax - b.xMin - 2 * kEditTextPadding)));
}

// Installs the properties that are worked out from the laid out text. The scroll positions are the
// only ones here that can be written; the others have a null setter.
void InstallMeasures(Machine& m, Object* proto)
{
    FieldProperty(
        m, proto, "textWidth", [](Machine&, TextFieldInstance& f) -> Value { return WholePixels(f.TextWidth()); },
        nullptr);
    FieldProperty(
        m, proto, "textHeight", [](Machine&, TextFieldInstance& f) -> Value { return WholePixels(f.TextHeight()); },
        nullptr);
    FieldProperty(
        m, proto, "maxscroll", [](Machine&, TextFieldInstance& f) -> Value { return static_cast<double>(MaxScroll(f)); },
        nullptr);
    FieldProperty(
        m, proto, "scroll", [](Machine&, TextFieldInstance& f) -> Value { return static_cast<double>(Scroll(f)); },
        [](Machine& m, TextFieldInstance& f, const Value& v) {
            const double n = m.ToNumber(v);
            // NaN and infinities leave the position as it was. Anything else is cut to a whole
            // line and held in range: with a last position of 4, writing 9.7 keeps 4 and writing
            // -2 keeps 1.
            if (std::isfinite(n))
                f.SetSetting("scroll", std::clamp(std::trunc(n), 1.0, static_cast<double>(MaxScroll(f))));
        });
    FieldProperty(
        m, proto, "maxhscroll", [](Machine&, TextFieldInstance& f) -> Value { return MaxHScroll(f); }, nullptr);
    FieldProperty(
        m, proto, "hscroll",
        [](Machine&, TextFieldInstance& f) -> Value {
            const Value kept = f.Setting("hscroll");
            // As with scroll, the kept value is limited on reading, so a field whose text has
            // become shorter does not report a position past its end. A field never scrolled reads
            // 0.
            return std::min(kept.IsNumber() ? kept.Number() : 0.0, MaxHScroll(f));
        },
        [](Machine& m, TextFieldInstance& f, const Value& v) {
            const double n = m.ToNumber(v);
            if (std::isfinite(n))
                f.SetSetting("hscroll", std::clamp(std::trunc(n), 0.0, MaxHScroll(f)));
        });
    FieldProperty(
        m, proto, "bottomScroll",
        [](Machine&, TextFieldInstance& f) -> Value {
            const size_t scroll = Scroll(f);
            const SWFRect& b = f.Fields().bounds;
            const size_t shown =
                LinesShownFrom(f.MeasuredLayout().lines, scroll - 1, b.yMax - b.yMin - 2 * kEditTextPadding);
            return static_cast<double>(scroll + shown - 1);
        },
        nullptr);
}

// text, htmlText, html, variable and length: what the field shows.
void InstallTextContent(Machine& m, Object* proto)
{
    FieldProperty(
        m, proto, "text",
        [](Machine& m, TextFieldInstance& f) -> Value {
            // The field is brought up to date before its text is read, which needs the machine.
            f.Refresh(m);
            return f.PlainText();
        },
        [](Machine& m, TextFieldInstance& f, const Value& v) {
            // text and htmlText go in by the same call and differ only in its last argument.
            // FitToText comes after it, since it has to see the new content.
            f.SetText(m, m.ToString(v), false);
            f.FitToText();
        });
    FieldProperty(
        m, proto, "htmlText",
        [](Machine&, TextFieldInstance& f) -> Value {
            // With a style sheet set, scripts get back the source the styles were applied to, when
            // the field has one. Without a sheet, a field that is not HTML answers its plain text
            // here.
            if (!f.StyleSheet().IsUndefined())
                return f.StyledSource() ? *f.StyledSource() : f.HtmlText();
            return f.IsHtml() ? f.HtmlText() : f.PlainText();
        },
        [](Machine& m, TextFieldInstance& f, const Value& v) {
            f.SetText(m, m.ToString(v), true);
            f.FitToText();
        });
    FieldProperty(
        m, proto, "styleSheet", [](Machine&, TextFieldInstance& f) -> Value { return f.StyleSheet(); },
        [](Machine&, TextFieldInstance& f, const Value& v) { f.SetStyleSheet(v); });
    FieldProperty(
        m, proto, "html", [](Machine&, TextFieldInstance& f) -> Value { return f.IsHtml(); },
        [](Machine& m, TextFieldInstance& f, const Value& v) { f.SetHtml(m.ToBoolean(v)); });
    FieldProperty(
        m, proto, "variable",
        [](Machine&, TextFieldInstance& f) -> Value {
            // No variable is an empty string inside and null for scripts. The setter turns null
            // and undefined back into the empty string, so a value that was read can be written
            // again unchanged.
            return f.Variable().empty() ? Value(avm1::Null{}) : Value(f.Variable());
        },
        [](Machine& m, TextFieldInstance& f, const Value& v) {
            f.SetVariable(m, v.IsNullish() ? std::string() : m.ToString(v));
        });
    FieldProperty(
        m, proto, "length", [](Machine&, TextFieldInstance& f) -> Value {
            // Characters, not bytes: UTF-8 continuation bytes do not count.
            double n = 0;
            // A two-byte letter such as C3 A9 counts once: A9 & C0 is 80, so the second byte is
            // skipped.
            for (unsigned char c : f.PlainText())
                n += (c & 0xC0) != 0x80;
            return n;
        },
        nullptr);
}

// textColor, type, maxChars, autoSize and restrict.
void InstallFieldSettings(Machine& m, Object* proto)
{
    FieldProperty(
        m, proto, "textColor",
        [](Machine&, TextFieldInstance& f) -> Value { return static_cast<double>(f.Fields().rgba >> 8); },
        [](Machine& m, TextFieldInstance& f, const Value& v) {
            // The colour sits above an alpha byte, so 0x336699 is kept as 0x336699FF and the
            // getter shifts it down by 8 again. Setting a colour always makes the text opaque, and
            // bits above the 24 of the colour are dropped.
            f.Fields().rgba = (static_cast<uint32_t>(m.ToInt(v)) & 0xFFFFFF) << 8 | 0xFF;
            f.Changed();
        });
    FieldProperty(
        m, proto, "type",
        [](Machine&, TextFieldInstance& f) -> Value {
            return (f.Fields().flags & kEditReadOnly) ? "dynamic" : "input";
        },
        [](Machine& m, TextFieldInstance& f, const Value& v) {
            const std::string type = m.ToString(v);
            // The comparison is exact: any other word, or the same in capitals, leaves the type
            // alone.
            if (type == "input" || type == "dynamic")
                SetFlag(f, kEditReadOnly, type == "dynamic");
        });
    FieldProperty(
        m, proto, "maxChars",
        [](Machine&, TextFieldInstance& f) -> Value {
            // A length of 0 stands for no limit, and scripts see that as null.
            return f.Fields().maxLength ? Value(static_cast<double>(f.Fields().maxLength)) : Value(avm1::Null{});
        },
        [](Machine& m, TextFieldInstance& f, const Value& v) {
            // The limit is held to what 16 bits take before the cast: 70000 becomes 65535, -5
            // becomes 0 and 2.9 becomes 2. Undefined converts to no finite number and so removes
            // the limit.
            const double n = m.ToNumber(v);
            f.Fields().maxLength = static_cast<uint16_t>(std::isfinite(n) ? std::clamp(n, 0.0, 65535.0) : 0);
        });
    FieldProperty(
        m, proto, "autoSize",
        [](Machine&, TextFieldInstance& f) -> Value {
            const Value kept = f.Setting("autoSize");
            return kept.IsUndefined() ? Value("none") : kept;
        },
        [](Machine& m, TextFieldInstance& f, const Value& v) {
            std::string mode = "none";
            // true means "left" and false "none". Names match in any case and are kept in lower
            // case; a word that matches none of the three turns sizing off.
            if (v.IsBool())
                mode = v.Bool() ? "left" : "none";
            else
                for (const char* name : {"left", "right", "center"})
                    if (strcasecmp(m.ToString(v).c_str(), name) == 0)
                        mode = name;
            // The mode is stored before FitToText, so that the fit goes by the new mode.
            f.SetSetting("autoSize", mode);
            f.FitToText();
        });
    FieldProperty(
        m, proto, "restrict",
        [](Machine&, TextFieldInstance& f) -> Value {
            const Value kept = f.Setting("restrict");
            return kept.IsUndefined() ? Value(avm1::Null{}) : kept;
        },
        [](Machine& m, TextFieldInstance& f, const Value& v) {
            // No pattern and an empty one restrict nothing.
            const std::string pattern = v.IsNullish() ? std::string() : m.ToString(v);
            f.SetSetting("restrict", pattern.empty() ? Value(avm1::Null{}) : Value(pattern));
        });
}

// The properties of fields for-in lists, in the order it lists them.
constexpr const char* kListedProperties[] = {
    "styleSheet", "mouseWheelEnabled", "condenseWhite", "restrict", "textHeight", "textWidth", "bottomScroll",
    "length", "selectable", "multiline", "password", "wordWrap", "background", "border", "html", "embedFonts",
    "maxChars", "maxhscroll", "hscroll", "variable", "htmlText", "type", "text", "autoSize", "tabIndex",
    "textColor", "backgroundColor", "borderColor", "maxscroll", "scroll", "filters", "sharpness", "thickness",
    "antiAliasType", "gridFitType",
};

// Made first so that they keep this order whoever installs them (for-in visits the
// newest first); listed once installed.
void ReserveListedProperties(Machine& m, Object* proto)
{
    // Counts down so that styleSheet, the first name, is made last and therefore visited first.
    // The test lowers i before the body uses it, which stops cleanly at 0 with an unsigned index.
    // tabIndex gets no accessor from the installers here, so on the prototype it stays undefined,
    // which TabOrder takes as no index.
    for (size_t i = std::size(kListedProperties); i-- > 0;)
        m.SetHidden(proto, kListedProperties[i], Value());
}

// Clears the flag that hides the names from for-in. It has to run after the installers, as they
// call SetHidden on the same names; the methods are not in the list and are left as they are.
void ListProperties(Machine& m, Object* proto)
{
    for (const char* name : kListedProperties)
        if (avm1::Property* p = m.FindOwn(proto, name))
            p->flags &= static_cast<uint8_t>(~avm1::kDontEnum);
}

// filters: a copy of what was set (an empty list at first).
void InstallFilters(Machine& m, Object* proto)
{
    // Each read builds a new array, so adding to or removing from the list a script was given does
    // not change the field's own. To change the filters a script has to assign the list again.
    FieldProperty(
        m, proto, "filters",
        [](Machine& m, TextFieldInstance& f) -> Value {
            Object* kept = f.Setting("filters").AsObject();
            std::vector<Value> copy;
            if (kept && kept->isArray)
                for (size_t i = 0; i < kept->elements.size(); ++i)
                    copy.push_back(m.ElementValue(kept, i));
            return m.NewArray(std::move(copy));
        },
        [](Machine&, TextFieldInstance& f, const Value& v) {
            // Anything but an array is ignored and the earlier list stays.
            if (Object* list = v.AsObject(); list && list->isArray)
                f.SetSetting("filters", v);
        });
}

// The reservation has to come first, because the order in which the names are created decides the
// order of for-in. The installers after it can then run in any order.
void InstallTextProperties(Machine& m, Object* proto)
{
    ReserveListedProperties(m, proto);
    InstallMeasures(m, proto);
    InstallFilters(m, proto);
    InstallTextContent(m, proto);
    InstallFieldSettings(m, proto);
    InstallFlagSettings(m, proto);
    InstallKeptSettings(m, proto);
}


// The format of text in a style, with the field's paragraph settings.
TextFormatValues FormatOfStyle(const TextStyle& style, const EditTextFields& f)
{
    // Character settings come from the style, while margins, indents and leading come from the
    // field as a whole. Sizes go from twips to pixels, so a height of 240 gives 12, but letter
    // spacing keeps its fraction where the paragraph measures are cut to whole pixels. Underline,
    // links, block indent and bullets have fixed values here.
    TextFormatValues values;
    const std::pair<FormatField, Value> given[] = {
        {FormatField::Font, style.face},
        {FormatField::Size, style.height / kTwipsPerPixel},
        {FormatField::Color, static_cast<double>(style.rgba >> 8)},
        {FormatField::Bold, style.bold},
        {FormatField::Italic, style.italic},
        {FormatField::Underline, false},
        {FormatField::Url, ""},
        {FormatField::Target, ""},
        {FormatField::Align, AlignName(style.align)},
        {FormatField::LeftMargin, WholePixels(f.leftMargin)},
        {FormatField::RightMargin, WholePixels(f.rightMargin)},
        {FormatField::Indent, WholePixels(f.indent)},
        {FormatField::Leading, WholePixels(f.leading)},
        {FormatField::BlockIndent, 0},
        {FormatField::Bullet, false},
        {FormatField::Kerning, style.kerning},
        {FormatField::LetterSpacing, style.letterSpacing / kTwipsPerPixel},
    };
    for (const auto& [field, value] : given)
        values[field] = value;
    values.hasTabStops = true;
    return values;
}

// Format values are primitives: equal when of one kind and value.
bool SameValue(const Value& a, const Value& b)
{
    // If either side is of a kind, both must be, so the number 1 never equals the string "1" or
    // true. The last line is reached only by values of none of these kinds, which are equal when
    // both are null or neither is.
    if (a.IsNumber() || b.IsNumber())
        return a.IsNumber() && b.IsNumber() && a.Number() == b.Number();
    if (a.IsString() || b.IsString())
        return a.IsString() && b.IsString() && a.String() == b.String();
    if (a.IsBool() || b.IsBool())
        return a.IsBool() && b.IsBool() && a.Bool() == b.Bool();
    return a.IsNull() == b.IsNull();
}

// The format of the characters from begin to end: what they share, null where they differ;
// all null for no characters.
TextFormatValues FormatOfRange(Machine& m, TextFieldInstance& field, size_t begin, size_t end)
{
    // Starts with the format of the first stretch that overlaps the range and sets each entry to
    // null once a later stretch differs. A null stays null, because no stretch gives null for a
    // setting. With no overlap, merged stays empty and a blank format is answered.
    std::optional<TextFormatValues> merged;
    size_t at = 0;
    for (const TextSpan& span : field.StyledSpans()) {
        const size_t length = avm1::CharacterCount(span.text, m.Version());
        // True when the stretch shares at least one character with the range. For 2..5, a stretch
        // over 0..3 counts and one starting at 5 does not.
        if (at < end && at + length > begin) {
            const TextFormatValues values = FormatOfStyle(span.style, field.Fields());
            if (!merged)
                merged = values;
            else
                for (size_t i = 0; i < values.values.size(); ++i)
                    if (!SameValue(merged->values[i], values.values[i]))
                        merged->values[i] = avm1::Null{};
        }
        at += length;
    }
    return merged ? *merged : TextFormatValues{};
}

// getTextFormat([begin [, end]]): the whole text, one character, or a stretch.
Value TextFormatOfRange(Machine& m, Object* proto, TextFieldInstance& field, const Args& args)
{
    // Characters are counted by the machine's version here and again in FormatOfRange; both must
    // count alike, or the range would fall on the wrong stretches.
    const double length = static_cast<double>(avm1::CharacterCount(field.PlainText(), m.Version()));
    const auto index = [&](size_t i, double fallback) {
        const double n = i < args.size() && !args[i].IsUndefined() ? m.ToNumber(args[i]) : fallback;
        return std::isfinite(n) ? std::clamp(std::trunc(n), 0.0, length) : fallback;
    };
    const double begin = index(0, 0);
    // In a text of 10 characters, no arguments give 0..10, (3) gives 3..4, (2, 5) gives 2..5 and
    // (-4, 99) gives 0..10. An argument that is undefined or not finite falls back to the default
    // of its place. A single index at the very end gives 10..11, which meets no character.
    const double end = args.size() >= 2 ? index(1, length) : args.size() == 1 ? begin + 1 : length;
    return NewTextFormat(m, proto, FormatOfRange(m, field, static_cast<size_t>(begin), static_cast<size_t>(end)));
}

// A size in pixels a format gives, as twips the field keeps; false when it gives none.
bool FormatTwips(const TextFormatValues& format, FormatField field, double& twips)
{
    // NaN as the fallback lets one test reject both a setting the format lacks and a number that
    // is not finite; twips is then left untouched.
    const double n = format.Number(field, NAN);
    if (!std::isfinite(n))
        return false;
    // 12.5 pixels become 250 twips. Limiting the pixels first keeps the result within 20 million
    // either way, which a 32-bit integer can hold.
    twips = std::round(std::clamp(n, -kMaxFormatPixels, kMaxFormatPixels) * kTwipsPerPixel);
    return true;
}

// Writes what a format gives into the field's own settings. An object that carries no format
// values changes nothing, and a setting the format lacks keeps its present value.
void ApplyFormat(TextFieldInstance& field, Object* object)
{
    const TextFormatValues* format = FormatValuesOf(object);
    if (format == nullptr)
        return;
    EditTextFields& f = field.Fields();
    double twips = 0;
    // The height is kept in 16 bits, so the twips are limited to that range before the cast; a
    // negative size becomes 0.
    if (FormatTwips(*format, FormatField::Size, twips))
        f.fontHeight = static_cast<uint16_t>(std::clamp(twips, 0.0, 65535.0));
    // Margins stop at 0, while indent and leading below may be negative.
    if (FormatTwips(*format, FormatField::LeftMargin, twips))
        f.leftMargin = std::max(0.0, twips);
    if (FormatTwips(*format, FormatField::RightMargin, twips))
        f.rightMargin = std::max(0.0, twips);
    if (FormatTwips(*format, FormatField::Indent, twips))
        f.indent = twips;
    if (FormatTwips(*format, FormatField::Leading, twips))
        f.leading = twips;
    if (const Value& color = (*format)[FormatField::Color]; color.IsNumber())
        f.rgba = (static_cast<uint32_t>(color.Number()) & 0xFFFFFF) << 8 | 0xFF;
    // The name is looked up by trying the four alignment numbers; a name that matches none leaves
    // the alignment alone.
    if (const Value& align = (*format)[FormatField::Align]; align.IsString())
        for (uint8_t a = 0; a < 4; ++a)
            if (AlignName(a) == align.String())
                f.align = a;
    // The face is not among the edit text's fields set here: it is kept as a setting of its own,
    // by name.
    if (const Value& font = (*format)[FormatField::Font]; font.IsString())
        field.SetSetting("font", font);
    field.Changed();
}

// What a format gives for the characters of a stretch, on their style.
void ApplyFormatToStyle(const TextFormatValues& format, TextStyle& style)
{
    // The counterpart of ApplyFormat for single characters, without the paragraph settings a style
    // does not hold. Each value is tested for its kind, so a null changes nothing. A format that
    // getTextFormat read from mixed text can thus be applied without levelling the settings in
    // which the characters differed.
    double twips = 0;
    if (FormatTwips(format, FormatField::Size, twips))
        style.height = std::clamp(twips, 0.0, 65535.0);
    if (FormatTwips(format, FormatField::LetterSpacing, twips))
        style.letterSpacing = twips;
    if (const Value& color = format[FormatField::Color]; color.IsNumber())
        style.rgba = (static_cast<uint32_t>(color.Number()) & 0xFFFFFF) << 8 | 0xFF;
    if (const Value& font = format[FormatField::Font]; font.IsString())
        style.face = font.String();
    if (const Value& bold = format[FormatField::Bold]; bold.IsBool())
        style.bold = bold.Bool();
    if (const Value& italic = format[FormatField::Italic]; italic.IsBool())
        style.italic = italic.Bool();
    if (const Value& kerning = format[FormatField::Kerning]; kerning.IsBool())
        style.kerning = kerning.Bool();
    if (const Value& align = format[FormatField::Align]; align.IsString())
        for (uint8_t a = 0; a < 4; ++a)
            if (AlignName(a) == align.String())
                style.align = a;
}

// Formats the characters from begin to end: the field's stretches split where the
// stretch starts and ends, the ones inside restyled, neighbours of one style joined again.
void FormatStretch(Machine& m, TextFieldInstance& field, size_t begin, size_t end, const TextFormatValues& format)
{
    const int version = m.Version();
    std::vector<TextSpan> styled;
    size_t at = 0;
    // Drops empty pieces and lengthens the last stretch when the style is the same. Without this,
    // each call would leave the text in more and smaller stretches.
    const auto add = [&styled](TextStyle style, std::string text) {
        if (text.empty())
            return;
        if (!styled.empty() && styled.back().style == style)
            styled.back().text += text;
        else
            styled.push_back({std::move(style), std::move(text)});
    };
    for (const TextSpan& span : field.StyledSpans()) {
        // Splitting works on characters and not on bytes, so that a cut cannot fall inside a
        // multi-byte one and the offsets mean the same as in the callers.
        const std::vector<uint32_t> codes = avm1::Characters(span.text, version);
        // Turns the range into offsets within this stretch. For a stretch of 4 characters starting
        // at 3 and the range 5..6, from is 2 and to is 3, so it splits into 2, 1 and 1 characters.
        // A stretch before the range gets from = to = 4 and one after it gets 0 for both; either
        // way the middle piece is empty and the style stays.
        const size_t from = std::clamp(begin, at, at + codes.size()) - at;
        const size_t to = std::clamp(end, at, at + codes.size()) - at;
        TextStyle inside = span.style;
        ApplyFormatToStyle(format, inside);
        add(span.style, avm1::FromCharacters(codes, 0, from, version));
        add(inside, avm1::FromCharacters(codes, from, to, version));
        add(span.style, avm1::FromCharacters(codes, to, codes.size(), version));
        at += codes.size();
    }
    // The new stretches replace the old ones only after the loop, which is still reading those of
    // the field.
    field.Fields().styled = std::move(styled);
    field.Changed();
}

// setTextFormat(format), (index, format) or (begin, end, format): the whole field (its own
// format too), one character or a stretch.
void SetTextFormat(Machine& m, TextFieldInstance& field, const Args& args)
{
    // The format is the last argument in every form of the call, so it is taken from the back and
    // the indexes are read from the front.
    Object* object = (args.empty() ? Value() : args.back()).AsObject();
    const TextFormatValues* format = FormatValuesOf(object);
    if (format == nullptr)
        return;
    const double length = static_cast<double>(avm1::CharacterCount(field.PlainText(), m.Version()));
    if (args.size() == 1) {
        ApplyFormat(field, object);
        // With no stretches kept, changing the field's own format is all there is to do. Otherwise
        // they carry styles of their own, which the field's format does not reach, and need
        // restyling as well.
        if (!field.Fields().styled.empty())
            FormatStretch(m, field, 0, static_cast<size_t>(length), *format);
        return;
    }
    const auto index = [&](size_t i) {
        const double n = m.ToNumber(args[i]);
        return std::isfinite(n) ? std::clamp(std::trunc(n), 0.0, length) : 0.0;
    };
    const double begin = index(0);
    // For 10 characters, index 9 formats 9..10, while index 10 gives an empty range and does
    // nothing. An end before the beginning is ignored too, and an index that is not finite counts
    // as 0.
    const double end = std::min(args.size() >= 3 ? index(1) : begin + 1, length);
    if (end > begin)
        FormatStretch(m, field, static_cast<size_t>(begin), static_cast<size_t>(end), *format);
}

void InstallTextMethods(Machine& m, Object* proto, Object* formatProto)
{
    // Scripts count depths from their own zero, kScriptDepthOffset below the depth the field
    // keeps.
    m.Method(proto, "getDepth", [](Machine&, Value self, Args&) -> Value {
        TextFieldInstance* field = FieldOf(self);
        return field ? Value(static_cast<double>(field->Depth()) - kScriptDepthOffset) : Value();
    });
    m.Method(proto, "removeTextField", [](Machine&, Value self, Args&) -> Value {
        TextFieldInstance* field = FieldOf(self);
        // Only a field whose getDepth would be 0 or more can be removed; for one at a lower depth
        // the call does nothing.
        if (field && field->Depth() >= kScriptDepthOffset)
            field->Remove();
        return Value();
    });
    // The prototype is captured so that the formats handed out inherit from the same one as those
    // scripts make.
    m.Method(proto, "getTextFormat", [formatProto](Machine& m, Value self, Args& args) -> Value {
        TextFieldInstance* field = FieldOf(self);
        return field ? TextFormatOfRange(m, formatProto, *field, args) : Value();
    });
    // Goes by the field's base style and not by the characters it shows, so it has an answer for
    // an empty field as well.
    m.Method(proto, "getNewTextFormat", [formatProto](Machine& m, Value self, Args&) -> Value {
        TextFieldInstance* field = FieldOf(self);
        return field ? Value(NewTextFormat(m, formatProto, FormatOfStyle(field->BaseStyle(), field->Fields())))
                     : Value();
    });
    m.Method(proto, "setTextFormat", [](Machine& m, Value self, Args& args) -> Value {
        if (TextFieldInstance* field = FieldOf(self)) {
            // The fit follows the formatting, as a new size or margin can change the room the text
            // needs. setNewTextFormat does the same after changing only the field's own settings,
            // leaving the stretches' styles alone.
            SetTextFormat(m, *field, args);
            field->FitToText();
        }
        return Value();
    });
    m.Method(proto, "setNewTextFormat", [](Machine&, Value self, Args& args) -> Value {
        if (TextFieldInstance* field = FieldOf(self)) {
            ApplyFormat(*field, (args.empty() ? Value() : args.back()).AsObject());
            field->FitToText();
        }
        return Value();
    });
    m.Method(proto, "replaceSel", [](Machine& m, Value self, Args& args) -> Value {
        if (TextFieldInstance* field = FieldOf(self); field && !args.empty())
            field->ReplaceSelection(m, m.ToString(args[0]), false);
        return Value();
    });
    m.Method(proto, "replaceText", [](Machine& m, Value self, Args& args) -> Value {
        TextFieldInstance* field = FieldOf(self);
        if (field == nullptr || args.size() < 3)
            return Value();
        // Replacing works through the selection, so the present one is noted, moved to the range
        // to replace and put back at the end. It returns to the same indexes, which are not
        // shifted by the change in length.
        const avm1::DisplayHost::TextSelection kept = field->Selection(m);
        field->Select(m, m.ToNumber(args[0]), m.ToNumber(args[1]));
        field->ReplaceSelection(m, m.ToString(args[2]), false);
        field->Select(m, kept.begin, kept.end);
        return Value();
    });
    // The three functions are taken from AsBroadcaster as it is now, so it has to be installed
    // before this runs; otherwise they are left undefined on the prototype.
    Object* broadcaster = m.Get(m.global, "AsBroadcaster").AsObject();
    for (const char* name : {"addListener", "removeListener", "broadcastMessage"})
        m.SetHidden(proto, name, broadcaster ? m.Get(broadcaster, name) : Value());
}

// Takes a name, depth, x, y, width and height. With fewer than six arguments, or called on
// something other than a clip, it makes nothing and answers undefined.
Value CreateTextField(Machine& m, Value self, Args& args)
{
    Object* o = self.AsObject();
    ClipInstance* clip = o ? dynamic_cast<ClipInstance*>(o->display) : nullptr;
    if (clip == nullptr || args.size() < 6)
        return Value();
    // Holds depth, x, y, width and height in this order; the name is args[0], hence i + 1 below.
    // Values that are not finite become 0, and the limit of a million keeps the later casts to
    // 32-bit integers in range even after the factor of 20.
    double numbers[5];
    for (size_t i = 0; i < 5; ++i) {
        const double n = m.ToNumber(args[i + 1]);
        numbers[i] = std::isfinite(n) ? std::trunc(std::clamp(n, -1e6, 1e6)) : 0;
    }
    // A negative size counts as its size.
    numbers[3] = std::fabs(numbers[3]);
    numbers[4] = std::fabs(numbers[4]);
    SWFRect bounds;
    // The box starts at 0, 0 and the position goes into the placement's matrix. For x 10, y 20,
    // width 100 and height -30, the box is 2000 by 600 twips and is moved by 200 and 400.
    bounds.xMin = bounds.yMin = 0;
    bounds.xMax = static_cast<int32_t>(std::max(0.0, numbers[3]) * kTwipsPerPixel);
    bounds.yMax = static_cast<int32_t>(std::max(0.0, numbers[4]) * kTwipsPerPixel);
    TextFieldInstance* field = clip->PlaceTextField(m.ToString(args[0]), static_cast<int>(numbers[0]), bounds);
    if (field == nullptr)
        return Value();
    if (DisplayObject* placement = field->Placement()) {
        placement->matrix.translateX = static_cast<float>(numbers[1] * kTwipsPerPixel);
        placement->matrix.translateY = static_cast<float>(numbers[2] * kTwipsPerPixel);
    }
    // Before version 8 the method answers nothing.
    return m.Version() >= 8 ? Value(field->ScriptObject(m)) : Value();
}

}  // namespace

// Sets up the TextField constructor, its prototype and the classes that go with it.
// m.objectPrototype and the AsBroadcaster global have to be there already, and the MovieClip
// prototype too if clips are to get createTextField.
void InstallTextFieldClass(Machine& m)
{
    Object* proto = m.NewObject(m.objectPrototype);
    m.textFieldPrototype = proto;
    // The constructor does nothing, so an object made with new stands for no field and its
    // properties read undefined; createTextField is what makes working ones.
    Object* textField = m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, proto);
    m.SetHidden(m.global, "TextField", textField);
    m.Method(textField, "getFontList", [](Machine& m, Value, Args&) -> Value {
        return m.NewArray({Value("_sans"), Value("_serif"), Value("_typewriter")});
    });

    // Comes before the text methods, which capture this prototype for the formats they return.
    Object* formatProto = InstallTextFormatClass(m);
    InstallStyleSheetClass(m, textField, formatProto);

    InstallTextProperties(m, proto);
    InstallTextMethods(m, proto, formatProto);
    // Last, once all the accessors are in place, for the reason given at ListProperties.
    ListProperties(m, proto);
    if (m.movieClipPrototype)
        m.Method(m.movieClipPrototype, "createTextField", CreateTextField);
}

}  // namespace rwplayer
