/*
 * Gives scripts a TextFormat object whose properties run native code over a TextFormatValues held
 * in nativeData. A write goes from the prototype's setter through SetField to FieldValue, which
 * converts it by the field's kind; a read goes through GetField. The constructor takes the same
 * path with setter false, which changes the rounding and the treatment of negative margins and
 * unknown alignments. getTextExtent lays text out with the stored font and size and reports its
 * measures in pixels.
 */
#include "TextFieldFormat.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>

#include "StageView.h"
#include "TextLayout.h"
#include "avm1/Machine.h"
#include "swf/codecs/EditTextCodec.h"
#include "avm1/TextCodes.h"

namespace rwplayer {

namespace {

using avm1::Args;
using avm1::Machine;
using avm1::Object;
using avm1::Value;

// How a field takes what a script gives it.
enum class FieldKind { Text, FontName, Whole, Margin, Color, Flag, Align, TabStops, Spacing, Display };

struct FieldInfo {
    const char* name;
    FieldKind kind;
};
// Must stay in the order of FormatField, since the index here picks the slot in values; the assert
// below compares only the counts. The first kConstructorFields entries also fix the order of the
// constructor's arguments.
constexpr FieldInfo kFields[] = {
    {"font", FieldKind::FontName},   {"size", FieldKind::Whole},         {"color", FieldKind::Color},
    {"bold", FieldKind::Flag},       {"italic", FieldKind::Flag},        {"underline", FieldKind::Flag},
    {"url", FieldKind::Text},        {"target", FieldKind::Text},        {"align", FieldKind::Align},
    {"leftMargin", FieldKind::Margin}, {"rightMargin", FieldKind::Margin}, {"indent", FieldKind::Whole},
    {"leading", FieldKind::Whole},   {"blockIndent", FieldKind::Whole},  {"bullet", FieldKind::Flag},
    {"tabStops", FieldKind::TabStops}, {"kerning", FieldKind::Flag},     {"letterSpacing", FieldKind::Spacing},
    {"display", FieldKind::Display},
};
static_assert(std::size(kFields) == static_cast<size_t>(FormatField::Count));
// The constructor takes the fields from font to leading.
constexpr size_t kConstructorFields = 13;
// Font names keep this many characters.
constexpr size_t kMaxFontName = 64;

const char* const kDisplays[] = {"block", "inline", "none"};

// Halves go to the even neighbour, as the setters round.
double RoundHalfEven(double v)
{
    // 2.5 gives 2 * round(1.25) = 2 and 3.5 gives 2 * round(1.75) = 4, where std::round alone
    // would give 3 and 4.
    const double r = std::round(v);
    return std::fabs(v - std::trunc(v)) == 0.5 ? 2 * std::round(v / 2) : r;
}

// The value a field keeps for what a script gives, or nothing when the field keeps what
// it had (setters given an unknown alignment).
std::optional<Value> FieldValue(Machine& m, FieldKind kind, const Value& v, bool setter)
{
    // Comes before the null check because display is never kept as null: null, a non-string or an
    // unknown name all end as block.
    if (kind == FieldKind::Display) {
        const std::string name = v.IsString() ? v.String() : std::string();
        for (const char* display : kDisplays)
            if (name == display)
                return Value(name);
        return Value("block");
    }
    // Null and undefined clear a field, except that an alignment written through its property
    // stays as it was.
    if (v.IsNullish())
        return kind == FieldKind::Align && setter ? std::nullopt : std::optional<Value>(avm1::Null{});
    const auto whole = [&](double n) {
        // NaN and infinities count as 0. For 2.7 the setter keeps 3 and the constructor 2; for 2.5
        // both keep 2.
        n = std::isfinite(n) ? n : 0;
        return setter ? RoundHalfEven(n) : static_cast<double>(avm1::ToInt32(n));
    };
    switch (kind) {
    case FieldKind::Text:
        return Value(m.ToString(v));
    case FieldKind::FontName: {
        const std::string name = m.ToString(v);
        return Value(avm1::Substring(name, 0, kMaxFontName, m.Version()));
    }
    case FieldKind::Whole:
        return Value(whole(m.ToNumber(v)));
    case FieldKind::Margin:
        // A margin of -5 is kept as 0 by the setter but as -5 by the constructor.
        return Value(setter ? std::max(0.0, whole(m.ToNumber(v))) : whole(m.ToNumber(v)));
    case FieldKind::Color:
        // The cast makes a negative number unsigned: -1 is kept as 4294967295.
        return Value(static_cast<double>(static_cast<uint32_t>(m.ToInt(v))));
    case FieldKind::Flag:
        return Value(m.ToBoolean(v));
    case FieldKind::Align: {
        const std::string name = m.ToString(v);
        // Matches in any letter case but keeps the spelling of kAlignNames, so reads give one
        // form.
        for (const char* align : kAlignNames)
            if (strcasecmp(name.c_str(), align) == 0)
                return Value(align);
        return setter ? std::nullopt : std::optional<Value>(avm1::Null{});
    }
    case FieldKind::Spacing:
        return Value(m.ToNumber(v));
    case FieldKind::TabStops:
    case FieldKind::Display:
        break;
    }
    return Value(avm1::Null{});
}

TextFormatValues* ValuesOf(Object* o)
{
    // The cast is unchecked, so o must already be known to be a TextFormat; FormatValuesOf tests
    // className before calling here.
    return o ? static_cast<TextFormatValues*>(o->nativeData.get()) : nullptr;
}

// Tab stops: the whole numbers of an array, or none.
void SetTabStops(Machine& m, TextFormatValues& values, const Value& v)
{
    Object* array = v.AsObject();
    // An empty array still sets hasTabStops and reads back as an empty array; anything that is not
    // an array reads back as null.
    values.hasTabStops = array && array->isArray;
    values.tabStops.clear();
    if (values.hasTabStops)
        for (const Value& e : array->elements)
            values.tabStops.push_back(static_cast<double>(m.ToInt(e)));
}

void SetField(Machine& m, TextFormatValues& values, size_t i, const Value& v, bool setter)
{
    if (kFields[i].kind == FieldKind::TabStops) {
        SetTabStops(m, values, v);
        return;
    }
    if (std::optional<Value> kept = FieldValue(m, kFields[i].kind, v, setter))
        values.values[i] = *kept;
}

Value GetField(Machine& m, const TextFormatValues& values, size_t i)
{
    if (kFields[i].kind != FieldKind::TabStops)
        return values.values[i];
    if (!values.hasTabStops)
        return avm1::Null{};
    // Each read builds a fresh array, so changing its elements does not alter the format.
    std::vector<Value> stops(values.tabStops.begin(), values.tabStops.end());
    return m.NewArray(std::move(stops));
}

void MakeFormat(Object* o, const TextFormatValues& values)
{
    o->className = "TextFormat";
    o->nativeData = std::make_shared<TextFormatValues>(values);
}

// getTextExtent(text [, width]): what the text measures in the format's installed font
// and size, on one line or wrapped within width pixels.
Value TextExtent(Machine& m, Value self, Args& args)
{
    const TextFormatValues* format = FormatValuesOf(self.AsObject());
    if (format == nullptr || args.empty())
        return Value();
    constexpr double kMaxPixels = 100000;
    const Value widthArg = avm1::Arg(args, 1);
    const double width = widthArg.IsUndefined() ? NAN : m.ToNumber(widthArg);
    EditTextFields fields;
    fields.text = m.ToString(args[0]);
    // The cap keeps the twips within 16 bits: 3276 * 20 = 65520. A format without a size is
    // measured at 12.
    fields.fontHeight =
        static_cast<uint16_t>(std::clamp(format->Number(FormatField::Size, 12), 0.0, 3276.0) * kTwipsPerPixel);
    // A missing, zero, negative or non-finite width means no wrapping, and the bounds are then
    // kMaxPixels wide.
    const bool wrap = std::isfinite(width) && width > 0;
    fields.flags = static_cast<uint16_t>(kEditMultiline | (wrap ? kEditWordWrap : 0));
    fields.bounds.xMax = static_cast<int32_t>((wrap ? std::min(width, kMaxPixels) : kMaxPixels) * kTwipsPerPixel);
    fields.bounds.yMax = static_cast<int32_t>(kMaxPixels * kTwipsPerPixel);
    if (const Value& font = (*format)[FormatField::Font]; font.IsString())
        fields.face = font.String();
    const TextLayout layout = LayOutEditText(fields, nullptr);
    double textWidth = 0, textHeight = 0;
    for (const TextLine& line : layout.lines) {
        textWidth = std::max(textWidth, line.width);
        textHeight += line.ascent + line.descent + line.leading;
    }
    // The ascent and descent reported are those of the first line only; a layout without lines
    // falls back to a default TextLine.
    const TextLine first = layout.lines.empty() ? TextLine{} : layout.lines.front();
    Object* extent = m.NewObject(m.objectPrototype);
    const std::pair<const char*, double> measures[] = {
        {"ascent", first.ascent},
        {"descent", first.descent},
        {"width", textWidth},
        {"height", textHeight},
        {"textFieldHeight", textHeight + 2 * kEditTextPadding},
        {"textFieldWidth", (wrap ? width * kTwipsPerPixel : textWidth + 2 * kEditTextPadding)},
    };
    // Rounds to whole twips before dividing, so results are steps of 0.05 pixel: 241.4 twips
    // become 241, then 12.05.
    for (const auto& [name, twips] : measures)
        m.Set(extent, name, std::round(twips) / kTwipsPerPixel);
    return extent;
}

}  // namespace

TextFormatValues::TextFormatValues()
{
    values.fill(Value(avm1::Null{}));
    (*this)[FormatField::Display] = Value("block");
}

double TextFormatValues::Number(FormatField f, double fallback) const
{
    const Value& v = (*this)[f];
    return v.IsNumber() ? v.Number() : fallback;
}

Object* NewTextFormat(Machine& m, Object* proto, const TextFormatValues& values)
{
    Object* format = m.NewObject(proto);
    MakeFormat(format, values);
    return format;
}

const TextFormatValues* FormatValuesOf(Object* object)
{
    return object && object->className == "TextFormat" ? ValuesOf(object) : nullptr;
}

Object* InstallTextFormatClass(Machine& m)
{
    Object* proto = m.NewObject(m.objectPrototype);
    for (size_t i = 0; i < std::size(kFields); ++i) {
        // The property has to exist before FindOwn can hand it back to take its getter and setter.
        m.SetHidden(proto, kFields[i].name, Value());
        avm1::Property* p = m.FindOwn(proto, kFields[i].name);
        // The index is captured by value, so each accessor keeps its own field once the loop moves
        // on. On an object that is not a TextFormat, reads give undefined and writes do nothing.
        p->getter = m.NewFunction([i](Machine& m, Value self, Args&) -> Value {
            const TextFormatValues* values = FormatValuesOf(self.AsObject());
            return values ? GetField(m, *values, i) : Value();
        });
        p->setter = m.NewFunction([i](Machine& m, Value self, Args& args) -> Value {
            Object* o = self.AsObject();
            if (FormatValuesOf(o))
                SetField(m, *ValuesOf(o), i, avm1::Arg(args, 0), true);
            return Value();
        });
    }
    m.Method(proto, "getTextExtent", TextExtent);
    Object* textFormat = m.NewFunction(
        [proto](Machine& m, Value self, Args& args) -> Value {
            // Starts with every field null but display. Missing arguments leave that as it is, and
            // arguments past leading are ignored.
            TextFormatValues values;
            for (size_t i = 0; i < kConstructorFields && i < args.size(); ++i)
                SetField(m, values, i, args[i], false);
            // Called through new: this is the fresh object; fill it in.
            Object* format = self.AsObject();
            if (format == nullptr || format == m.global)
                return NewTextFormat(m, proto, values);
            MakeFormat(format, values);
            return Value();
        },
        proto);
    m.SetHidden(m.global, "TextFormat", textFormat);
    return proto;
}

}  // namespace rwplayer
