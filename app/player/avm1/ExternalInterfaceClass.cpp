// flash.external.ExternalInterface as a movie sees it without a container: no container is
// available, calls answer null and callbacks are refused. Its helpers that write values as
// the XML the container protocol uses, and read them back from XML nodes, work as in the
// Flash Player, which scripts call directly.
#include "ExternalInterfaceClass.h"

#include "BitmapDataClass.h"
#include "GeometryClasses.h"
#include "Machine.h"

namespace rwplayer::avm1 {

namespace {

// Values nest as deep as calls may.
constexpr int kMaxNesting = 256;

// Depth starts at 0 in the script-facing wrappers and grows by one per nested value, so depths 0
// to 255 pass and 256 throws. An array that contains itself therefore ends in a ScriptAbort
// instead of exhausting the native stack.
void CheckNesting(int depth)
{
    if (depth >= kMaxNesting)
        throw ScriptAbort{"256 levels of recursion were exceeded in one action list.", true};
}

// Replaces each text of a table, scanning once from the left.
std::string Replaced(const std::string& text, const std::vector<std::pair<std::string, std::string>>& table)
{
    // Replacements go to a separate text and are not scanned again. Escaping "&lt;" thus gives
    // "&amp;lt;", and unescaping that gives back "&lt;" rather than "<".
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool hit = false;
        // The first entry that matches wins. Its search text must not be empty, as i moves on by
        // that length and would otherwise stand still.
        for (const auto& [from, to] : table) {
            if (text.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
                hit = true;
                break;
            }
        }
        if (!hit)
            out += text[i++];
    }
    return out;
}

const std::vector<std::pair<std::string, std::string>> kXmlEscapes = {
    {"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}, {"'", "&apos;"}};

// Swapping the pairs is enough to undo the escapes because their replacement texts are distinct
// and none begins another, so the order of the entries doesn't matter.
std::vector<std::pair<std::string, std::string>> Reversed(const std::vector<std::pair<std::string, std::string>>& table)
{
    std::vector<std::pair<std::string, std::string>> reversed;
    for (const auto& [from, to] : table)
        reversed.emplace_back(to, from);
    return reversed;
}

// The text helpers take one value as text: none, or an empty text, gives null.
NativeFunction TextHelper(std::vector<std::pair<std::string, std::string>> table)
{
    // The table is captured by value, since the returned function outlives this call.
    return [table](Machine& m, Value, Args& args) -> Value {
        if (args.empty())
            return Value(Null{});
        const std::string text = m.ToString(args[0]);
        if (text.empty())
            return Value(Null{});
        return m.CheckedText(Replaced(text, table));
    };
}

// Going through the helper keeps its rule for empty text: it answers null, so the string element
// then holds the text form of null, not nothing.
std::string EscapedXml(Machine& m, const Value& v)
{
    Args args{v};
    return m.ToString(TextHelper(kXmlEscapes)(m, Value(), args));
}

// A length that converts to NaN or to a negative number makes the loops below run zero times,
// because i < length is then false.
double Length(Machine& m, const Value& v) { return m.ToNumber(m.GetMember(v, "length")); }

std::string ToXml(Machine& m, const Value& v, int depth);

// The value need not be a real array; its length and its numbered members decide the result. [5,
// "a"] becomes <array><property id="0"><number>5</number></property><property
// id="1"><string>a</string></property></array>.
std::string ArrayToXml(Machine& m, const Value& v, int depth)
{
    std::string xml = "<array>";
    const double length = Length(m, v);
    for (double i = 0; i < length; ++i) {
        // The length is whatever the script says, possibly far more than the elements held, so the
        // loop spends an action per turn and checks the text size as it grows.
        m.SpendAction();
        const std::string index = NumberToText(i);
        xml += "<property id=\"" + index + "\">" + ToXml(m, m.GetMember(v, index), depth + 1) + "</property>";
        m.CheckTextLength(xml.size());
    }
    return xml + "</array>";
}

// The arguments of a call leave out the first, the name of the function called.
std::string ArgumentsToXml(Machine& m, const Value& v, int depth)
{
    std::string xml = "<arguments>";
    const double length = Length(m, v);
    // For a call with "f", 5 and true this writes
    // <arguments><number>5</number><true/></arguments>. The elements carry no index, so their
    // order is what tells them apart.
    for (double i = 1; i < length; ++i) {
        m.SpendAction();
        xml += ToXml(m, m.GetMember(v, NumberToText(i)), depth + 1);
        m.CheckTextLength(xml.size());
    }
    return xml + "</arguments>";
}

// A value that is no object gives an empty object element. The names are collected before the
// first property is read, so a getter that changes the object doesn't disturb the loop.
std::string ObjectToXml(Machine& m, const Value& v, int depth)
{
    std::string xml = "<object>";
    if (Object* o = v.AsObject()) {
        // In the order a for-in loop visits them: the newest first.
        const std::vector<std::string> names = m.EnumerableNames(o);
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            const std::string& name = *it;
            m.SpendAction();
            xml += "<property id=\"" + name + "\">" + ToXml(m, m.Get(o, name), depth + 1) + "</property>";
            m.CheckTextLength(xml.size());
        }
    }
    return xml + "</object>";
}

// Chooses the form by the value's typeof and recurses through the array and object writers, which
// pass depth + 1 for their members. Null and types without a form here, such as functions, become
// <null/>. {length: 0, a: 1} counts as an array and gives <array></array>, without a.
std::string ToXml(Machine& m, const Value& v, int depth)
{
    CheckNesting(depth);
    const std::string type = m.TypeOf(v);
    if (type == "string")
        return "<string>" + EscapedXml(m, v) + "</string>";
    if (type == "undefined")
        return "<undefined/>";
    if (type == "number")
        return "<number>" + m.ToString(v) + "</number>";
    if (type == "boolean")
        return v.Bool() ? "<true/>" : "<false/>";
    if (type != "object" || v.IsNull())
        return "<null/>";
    // Anything with a length is written as an array.
    if (!m.GetMember(v, "length").IsUndefined())
        return ArrayToXml(m, v, depth);
    return ObjectToXml(m, v, depth);
}

Value ToAs(Machine& m, const Value& node, int depth);

// The child nodes of an XML node, each handed to a visitor.
template <typename Visit>
void ForEachChild(Machine& m, const Value& node, Visit visit)
{
    // The length is read once, before the first visit, so children added during the loop are not
    // reached.
    const Value children = m.GetMember(node, "childNodes");
    const double length = Length(m, children);
    for (double i = 0; i < length; ++i) {
        m.SpendAction();
        visit(m.GetMember(children, NumberToText(i)));
    }
}

// <property id="name">value</property> children set on an object.
void ReadProperties(Machine& m, const Value& node, Object* into, int depth)
{
    // The child's own element name is not checked; its id and first child are what count.
    // <property id="a"><number>5</number></property> sets a to 5, and of two children with the
    // same id the later is set last.
    ForEachChild(m, node, [&](const Value& child) {
        const std::string id = m.ToString(m.GetMember(m.GetMember(child, "attributes"), "id"));
        m.Set(into, id, ToAs(m, m.GetMember(child, "firstChild"), depth + 1));
    });
}

// The ids choose the elements, not the position of the children. Depth is checked here as well as
// in ToAs because scripts can enter through _arrayToAS directly.
Value ArrayToAs(Machine& m, const Value& node, int depth)
{
    CheckNesting(depth);
    Object* array = m.NewArray();
    ReadProperties(m, node, array, depth);
    return array;
}

// Unlike ArrayToAs, this appends the converted children in document order and reads no ids.
Value ArgumentsToAs(Machine& m, const Value& node, int depth)
{
    CheckNesting(depth);
    Object* array = m.NewArray();
    ForEachChild(m, node, [&](const Value& child) { m.PushElement(array, ToAs(m, child, depth + 1)); });
    return array;
}

Value ObjectToAs(Machine& m, const Value& node, int depth)
{
    CheckNesting(depth);
    Object* o = m.NewObject();
    ReadProperties(m, node, o, depth);
    return o;
}

// A node's name counts only as a text (or a String object), never through toString.
std::string NodeName(Machine& m, const Value& node)
{
    // A name of another kind yields an empty text, which matches no branch in ToAs and so ends as
    // undefined.
    const Value name = m.GetMember(node, "nodeName");
    if (name.IsString())
        return name.String();
    if (Object* o = name.AsObject(); o && o->className == "String" && o->primitive.IsString())
        return o->primitive.String();
    return {};
}

// The reverse of ToXml, chosen by node name. The first child is turned into text before the name
// is looked at, so that conversion runs even for nodes that don't use it. There is no branch for
// "undefined": it falls through to the final return, as unknown names do.
Value ToAs(Machine& m, const Value& node, int depth)
{
    CheckNesting(depth);
    const std::string name = NodeName(m, node);
    const Value text = Value(m.ToString(m.GetMember(node, "firstChild")));
    if (name == "number")
        return m.ToNumber(text);
    if (name == "string") {
        Args args{text};
        return TextHelper(Reversed(kXmlEscapes))(m, Value(), args);
    }
    if (name == "true" || name == "false")
        return name == "true";
    if (name == "null")
        return Value(Null{});
    if (name == "array")
        return ArrayToAs(m, node, depth);
    if (name == "object")
        return ObjectToAs(m, node, depth);
    return Value();
}

using Converter = Value (*)(Machine&, const Value&, int);
using Writer = std::string (*)(Machine&, const Value&, int);

NativeFunction FromXml(Converter convert)
{
    return [convert](Machine& m, Value, Args& args) -> Value { return convert(m, Arg(args, 0), 0); };
}

NativeFunction ToXmlText(Writer write)
{
    return [write](Machine& m, Value, Args& args) -> Value { return m.CheckedText(write(m, Arg(args, 0), 0)); };
}

}  // namespace

void InstallExternalInterfaceClass(Machine& m)
{
    if (m.Version() < 8)
        return;
    Object* external = Package(m, FlashPackage(m), "external");
    // The constructor function does nothing; the members are set on the function object itself, so
    // scripts use them without creating an instance.
    Object* ei = m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, m.NewObject());
    m.SetHidden(external, "ExternalInterface", ei);
    m.SetHidden(ei, "available", false);
    m.Method(ei, "call", [](Machine&, Value, Args&) -> Value { return Value(Null{}); });
    m.Method(ei, "addCallback", [](Machine&, Value, Args&) -> Value { return false; });
    m.Method(ei, "_escapeXML", TextHelper(kXmlEscapes));
    m.Method(ei, "_unescapeXML", TextHelper(Reversed(kXmlEscapes)));
    m.Method(ei, "_jsQuoteString", TextHelper({{"\"", "\\\""}}));
    // _toXML picks the form from the value, while the three writers after it force theirs on
    // whatever they are given; nested values go back through ToXml either way.
    m.Method(ei, "_toXML", ToXmlText(ToXml));
    m.Method(ei, "_arrayToXML", ToXmlText(ArrayToXml));
    m.Method(ei, "_argumentsToXML", ToXmlText(ArgumentsToXml));
    m.Method(ei, "_objectToXML", ToXmlText(ObjectToXml));
    m.Method(ei, "_toAS", FromXml(ToAs));
    m.Method(ei, "_arrayToAS", FromXml(ArrayToAs));
    m.Method(ei, "_argumentsToAS", FromXml(ArgumentsToAs));
    m.Method(ei, "_objectToAS", FromXml(ObjectToAs));
}

}  // namespace rwplayer::avm1
