// XMLNode and XML: a tree of element and text nodes scripts build, parse from text and write
// back as text, and load from files beside the movie; nothing is sent (the player reaches
// no server). A node keeps its children in a hidden list; childNodes is a copy scripts see,
// brought up to date at each change.
#include "XmlClasses.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "LoadVarsClass.h"
#include "Machine.h"

namespace rwplayer::avm1 {

namespace {

// A node's kind is fixed when it is made. A type other than these two, which new XMLNode can pass
// in, gives a node with both nodeName and nodeValue null.
constexpr int kElementNode = 1;
constexpr int kTextNode = 3;
// Nesting the parser opens and toString writes; deeper parts are left out.
constexpr int kMaxDepth = 256;

// The status codes of parseXML.
enum ParseStatus {
    // The value of status after a parse that reached the end of the text with no element left
    // open.
    kParsed = 0,
    kUnterminatedCdata = -2,
    kUnterminatedDecl = -3,
    kUnterminatedDoctype = -4,
    kUnterminatedComment = -5,
    // Covers a tag without a name, an attribute without '=' or quotes, and an end tag without '>'.
    kMalformedElement = -6,
    // Three cases share this code: the text ends inside a tag after its name, the text ends with
    // elements still open, or an element would nest deeper than the parser opens.
    kUnterminatedElement = -9,
    // Also the code for an end tag that comes while no element is open.
    kMismatchedEnd = -10,
};

// The prototypes the classes share. The native functions hold this through a shared_ptr, so it
// outlives InstallXmlClasses, and they see nodeClass although it is filled in after the struct is
// made.
struct XmlProtos {
    Object* node = nullptr;        // the first XMLNode.prototype
    Object* document = nullptr;
    Object* nodeClass = nullptr;   // XMLNode: nodes take the prototype it has when they are made
};

// Looks the prototype up at each call instead of storing it, because a script may put another
// object in XMLNode.prototype. If what it put there is no object, or the class isn't made yet, the
// first prototype serves.
Object* NodeProto(Machine& m, const XmlProtos& protos)
{
    Object* proto = protos.nodeClass ? m.Get(protos.nodeClass, "prototype").AsObject() : nullptr;
    return proto ? proto : protos.node;
}

// The hidden list that holds the real order of the children, or null when node lacks one. The
// other functions use that null as the test for "not a node", so an object must have __kids before
// it can take part in a tree.
Object* Kids(Machine& m, Object* node)
{
    Object* kids = m.Get(node, "__kids").AsObject();
    return kids && kids->isArray ? kids : nullptr;
}

Object* ParentOf(Machine& m, Object* node) { return m.Get(node, "__parent").AsObject(); }

// childNodes as scripts see it: a copy of the children, the same array made over at each
// change (what a script pushed into it goes).
void ShowChildren(Machine& m, Object* node)
{
    // Must run after each change of __kids, or scripts go on seeing the old children. The elements
    // are copied one way, from the hidden list to childNodes, and never back.
    Object* kids = Kids(m, node);
    if (kids == nullptr)
        return;
    if (Object* shown = m.Get(node, "childNodes").AsObject(); shown && shown->isArray)
        shown->elements = kids->elements;
    else
        m.SetHidden(node, "childNodes", m.NewArray(kids->elements));
}

// Makes a detached node with an empty child list and its own attributes object. nameOrValue goes
// to nodeName for an element and to nodeValue for a text node, and the other of the two is null. A
// document is an element node whose name is null.
Object* NewNode(Machine& m, Object* proto, int type, const Value& nameOrValue)
{
    Object* node = m.NewObject(proto);
    node->className = "XMLNode";
    m.SetHidden(node, "__kids", m.NewArray());
    m.SetHidden(node, "__parent", Null{});
    m.SetHidden(node, "nodeType", type);
    m.SetHidden(node, "nodeName", type == kElementNode ? nameOrValue : Value(Null{}));
    m.SetHidden(node, "nodeValue", type == kTextNode ? nameOrValue : Value(Null{}));
    m.SetHidden(node, "attributes", m.NewObject());
    // Comes after __kids is set, since childNodes is made from that list.
    ShowChildren(m, node);
    return node;
}

// Takes node out of its parent's list and clears its parent link, so both directions agree again.
// Its own children stay with it, so a whole subtree moves at once. For a node without a parent
// this changes no list.
void Detach(Machine& m, Object* node)
{
    Object* parent = ParentOf(m, node);
    if (Object* kids = parent ? Kids(m, parent) : nullptr) {
        auto& list = kids->elements;
        list.erase(std::remove_if(list.begin(), list.end(), [node](const Value& v) { return v.AsObject() == node; }),
                   list.end());
        ShowChildren(m, parent);
    }
    m.SetHidden(node, "__parent", Null{});
}

// Climbs the parent links from `of` and tells whether node is met on the way, `of` itself
// included. Insert needs this to keep the tree free of cycles, which would make the walks down the
// children repeat themselves.
bool IsAncestorOrSelf(Machine& m, Object* node, Object* of)
{
    int steps = 0;
    // The bound on the steps ends the walk even if the parent links form a loop.
    for (Object* p = of; p != nullptr && steps < 1 << 20; p = ParentOf(m, p), ++steps)
        if (p == node)
            return true;
    return false;
}

// Puts node among parent's children before `before` (at the end for null).
bool Insert(Machine& m, Object* parent, Object* node, Object* before)
{
    // The tests come before any change, so a refused insertion leaves node where it was. Refused
    // are objects without a child list and putting a node into itself or into one of its own
    // descendants.
    Object* kids = Kids(m, parent);
    if (kids == nullptr || Kids(m, node) == nullptr || IsAncestorOrSelf(m, node, parent))
        return false;
    // Detaching first keeps a node in one list at a time. It also has to precede the search below,
    // because node may already be in this very list and erasing it would invalidate the position
    // found. With children a, b, c, inserting c before a first leaves a, b and then gives c, a, b.
    Detach(m, node);
    auto& list = kids->elements;
    // With a null `before`, or one that isn't among the children, the search ends at end() and
    // node becomes the last child.
    auto at = std::find_if(list.begin(), list.end(), [before](const Value& v) { return before && v.AsObject() == before; });
    list.insert(at, Value(node));
    m.SetHidden(node, "__parent", parent);
    ShowChildren(m, parent);
    return true;
}

// Used for both text and attribute values, so quotes are escaped too. The input is read once and
// the output is not looked at again, so the '&' of a new entity isn't escaped a second time. Bytes
// of UTF-8 sequences pass unchanged.
std::string EscapeXml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// The known entities decoded; others stay as they are.
std::string DecodeEntities(const std::string& text)
{
    static const std::pair<const char*, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        bool decoded = false;
        if (text[i] == '&') {
            for (const auto& [name, c] : kNamed) {
                if (text.compare(i, std::strlen(name), name) == 0) {
                    out += c;
                    // Stops on the entity's last character, and the loop's ++i then steps past it.
                    // What was decoded is not read again: "&amp;lt;" becomes the text "&lt;", not
                    // "<".
                    i += std::strlen(name) - 1;
                    decoded = true;
                    break;
                }
            }
            const size_t end = text.find(';', i);
            // A numeric reference needs its ';' at most 10 characters after the '&'. That leaves
            // at most 8 decimal or 7 hexadecimal digits, which fit an unsigned long, so stoul
            // below can't throw for range.
            if (!decoded && i + 2 < text.size() && text[i + 1] == '#' && end != std::string::npos && end - i <= 10) {
                const bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
                const std::string digits = text.substr(i + (hex ? 3 : 2), end - i - (hex ? 3 : 2));
                // Checked before stoul, which would throw on an empty text and would stop quietly
                // at a wrong digit. A reference that fails here stays in the text as written.
                if (!digits.empty() && digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos) {
                    const unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
                    // The code is written as UTF-8. For "&#233;" the code is 0xE9, below 0x800, so
                    // the bytes are 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
                    if (code > 0 && code < 0x80)
                        out += static_cast<char>(code);
                    else if (code < 0x800)
                        out += {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
                    else if (code < 0x10000)
                        out += {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
                                static_cast<char>(0x80 | (code & 0x3F))};
                    i = end;
                    decoded = true;
                }
            }
        }
        if (!decoded)
            out += text[i];
    }
    return out;
}

// Reads the text in one pass from pos and hangs nodes into the tree as it goes. `open` is the
// stack of elements whose end tag is still to come: the document is at the bottom and stays there,
// and new nodes go under the top one. Each step returns a status and, on success, leaves pos after
// what it read.
class Parser {
public:
    // Keeps references to protos and text, so both must outlive the parser.
    Parser(Machine& m, const XmlProtos& protos, Object* document, const std::string& text)
        : m(m), protos(protos), text(text), open{document}
    {
        // Read once here, so a script has to set ignoreWhite before the parse starts.
        ignoreWhite = m.ToBoolean(m.Get(document, "ignoreWhite"));
    }

    // Stops at the first status that isn't kParsed. Nodes appended until then stay in the tree:
    // "<a><b></a>" ends with kMismatchedEnd, but the document holds a with b inside.
    int Run()
    {
        while (pos < text.size()) {
            const int status = text[pos] == '<' ? Markup() : Text();
            if (status != kParsed)
                return status;
        }
        return open.size() > 1 ? kUnterminatedElement : kParsed;
    }

private:
    int Markup()
    {
        // The order of the tests matters: comments and CDATA sections also begin with "<!", and
        // would be taken for a doctype if that test came first. Comments leave no node.
        if (Starts("<!--"))
            return Skip("-->", kUnterminatedComment);
        if (Starts("<![CDATA[")) {
            const size_t end = text.find("]]>", pos);
            if (end == std::string::npos)
                return kUnterminatedCdata;
            // The 9 is the length of "<![CDATA[". The content becomes a text node as it stands,
            // without decoding entities, and is kept even when it is blank and ignoreWhite is set.
            Append(NewNode(m, NodeProto(m, protos), kTextNode, text.substr(pos + 9, end - pos - 9)));
            pos = end + 3;
            return kParsed;
        }
        if (Starts("<?"))
            return Declaration("?>", "xmlDecl", kUnterminatedDecl);
        if (Starts("<!"))
            return Declaration(">", "docTypeDecl", kUnterminatedDoctype);
        if (Starts("</"))
            return Close();
        return Element();
    }

    // Stores the declaration with its delimiters as raw text, so that NodeToString can write it
    // back unchanged. It goes on the document, open.front(), even when it is met inside an
    // element.
    int Declaration(const char* close, const char* property, int error)
    {
        const size_t end = text.find(close, pos);
        if (end == std::string::npos)
            return error;
        const size_t stop = end + std::strlen(close);
        m.Set(open.front(), property, text.substr(pos, stop - pos));
        pos = stop;
        return kParsed;
    }

    int Close()
    {
        const size_t end = text.find('>', pos);
        if (end == std::string::npos)
            return kMalformedElement;
        // Blanks after the name are dropped but not those before it: "</b >" closes b, while "</
        // b>" doesn't match.
        std::string name = text.substr(pos + 2, end - pos - 2);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
            name.pop_back();
        // The size test comes first because the document at the bottom has no end tag and must not
        // be popped, or open.back() would have nothing to return later.
        if (open.size() < 2 || m.ToString(m.Get(open.back(), "nodeName")) != name)
            return kMismatchedEnd;
        open.pop_back();
        pos = end + 1;
        return kParsed;
    }

    // Reads a start tag with its attributes. The element joins the tree after its last attribute,
    // so one with a malformed attribute is left out altogether.
    int Element()
    {
        ++pos;
        const size_t nameStart = pos;
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])) && text[pos] != '>' &&
               text[pos] != '/')
            ++pos;
        // A tag cut off within its name counts as malformed, while one cut off later counts as
        // unterminated: "<a" gives -6 and "<a " gives -9.
        if (pos == nameStart || pos >= text.size())
            return kMalformedElement;
        Object* element = NewNode(m, NodeProto(m, protos), kElementNode, text.substr(nameStart, pos - nameStart));
        Object* attributes = m.Get(element, "attributes").AsObject();
        for (;;) {
            while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
                ++pos;
            if (pos >= text.size())
                return kUnterminatedElement;
            if (text[pos] == '>' || Starts("/>"))
                break;
            const size_t equals = text.find('=', pos);
            if (equals == std::string::npos || equals + 1 >= text.size())
                return kMalformedElement;
            std::string name = text.substr(pos, equals - pos);
            while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
                name.pop_back();
            size_t quote = equals + 1;
            while (quote < text.size() && std::isspace(static_cast<unsigned char>(text[quote])))
                ++quote;
            if (quote >= text.size() || (text[quote] != '"' && text[quote] != '\''))
                return kMalformedElement;
            // The value ends at the same kind of quote that opened it, so the other kind may stand
            // inside, as in a="it's".
            const size_t close = text.find(text[quote], quote + 1);
            if (close == std::string::npos)
                return kMalformedElement;
            m.Set(attributes, name, DecodeEntities(text.substr(quote + 1, close - quote - 1)));
            pos = close + 1;
        }
        // Has to precede the push below, since Append puts the node under the element at the top
        // of the stack.
        Append(element);
        if (text[pos] == '/') {
            pos += 2;
        } else {
            ++pos;
            // The document takes one place in the stack, so 255 elements can be open at once. The
            // next one that isn't self-closing is still appended, but the parse ends there.
            if (open.size() >= kMaxDepth)
                return kUnterminatedElement;
            open.push_back(element);
        }
        return kParsed;
    }

    int Text()
    {
        // find gives npos when no '<' follows, and min turns that into the end of the text.
        const size_t end = std::min(text.find('<', pos), text.size());
        const std::string raw = text.substr(pos, end - pos);
        pos = end;
        // Looks at the raw text, before decoding, so a blank written as "&#32;" is kept even with
        // ignoreWhite.
        const bool blank = std::all_of(raw.begin(), raw.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        if (!(ignoreWhite && blank))
            Append(NewNode(m, NodeProto(m, protos), kTextNode, DecodeEntities(raw)));
        return kParsed;
    }

    bool Starts(const char* s) const { return text.compare(pos, std::strlen(s), s) == 0; }
    int Skip(const char* close, int error)
    {
        const size_t end = text.find(close, pos);
        if (end == std::string::npos)
            return error;
        pos = end + std::strlen(close);
        return kParsed;
    }
    void Append(Object* node) { Insert(m, open.back(), node, nullptr); }

    Machine& m;
    const XmlProtos& protos;
    const std::string& text;
    std::vector<Object*> open;
    size_t pos = 0;
    bool ignoreWhite = false;
};

// Appends the markup of node and its subtree to out. A text node writes its escaped value. A node
// without a name, such as a document, writes no tags of its own, just its children.
void WriteNode(Machine& m, Object* node, std::string& out, int depth)
{
    const int type = m.ToInt(m.Get(node, "nodeType"));
    if (type == kTextNode) {
        out += EscapeXml(m.ToString(m.Get(node, "nodeValue")));
        return;
    }
    const Value name = m.Get(node, "nodeName");
    const bool named = !name.IsNullish();
    if (named) {
        out += "<" + m.ToString(name);
        if (Object* attributes = m.Get(node, "attributes").AsObject())
            for (const std::string& key : m.EnumerableNames(attributes))
                out += " " + key + "=\"" + EscapeXml(m.ToString(m.Get(attributes, key))) + "\"";
    }
    Object* kids = Kids(m, node);
    if (named && (kids == nullptr || kids->elements.empty())) {
        out += " />";
        return;
    }
    if (named)
        out += ">";
    // The node toString starts from has depth 0, so nodes down to depth 256 are written. One at
    // that depth still gets both tags, but its children are left out.
    if (kids && depth < kMaxDepth)
        for (const Value& kid : kids->elements)
            if (Object* child = kid.AsObject()) {
                WriteNode(m, child, out, depth + 1);
                // Checked after each child and not just at the end, so that a large tree is caught
                // while its text is still growing.
                m.CheckTextLength(out.size());
            }
    if (named)
        out += "</" + m.ToString(name) + ">";
    m.CheckTextLength(out.size());
}

// Gives undefined for an object that isn't a node. A node that has no name and isn't text is
// treated as a document: its declarations come first, xmlDecl before docTypeDecl whatever their
// order in the parsed text.
Value NodeToString(Machine& m, Value self, Args&)
{
    Object* node = self.AsObject();
    if (node == nullptr || Kids(m, node) == nullptr)
        return Value();
    std::string out;
    if (!m.Get(node, "nodeName").IsNullish() || m.ToInt(m.Get(node, "nodeType")) == kTextNode) {
        WriteNode(m, node, out, 0);
    } else {
        for (const char* decl : {"xmlDecl", "docTypeDecl"})
            if (const Value v = m.Get(node, decl); !v.IsUndefined())
                out += m.ToString(v);
        WriteNode(m, node, out, 0);
    }
    return m.CheckedText(out);
}

// A node's relative: the child at an end, or the sibling at an offset.
Value Relative(Machine& m, const Value& self, int which)
{
    Object* node = self.AsObject();
    if (node == nullptr)
        return Value();
    // which is 0 for the first child, 1 for the last, 2 for the next sibling and 3 for the
    // previous one. A missing relative is null, while a receiver that is no object gives
    // undefined.
    if (which == 0 || which == 1) {
        Object* kids = Kids(m, node);
        if (kids == nullptr || kids->elements.empty())
            return Null{};
        return which == 0 ? kids->elements.front() : kids->elements.back();
    }
    Object* parent = ParentOf(m, node);
    Object* kids = parent ? Kids(m, parent) : nullptr;
    if (kids == nullptr)
        return Null{};
    auto& list = kids->elements;
    // Siblings hold no links to each other, so the node is searched for in its parent's list. The
    // cost grows with the number of children, and a script stepping through nextSibling pays it at
    // each step.
    auto at = std::find_if(list.begin(), list.end(), [node](const Value& v) { return v.AsObject() == node; });
    if (at == list.end())
        return Null{};
    if (which == 2)
        return at + 1 == list.end() ? Value(Null{}) : *(at + 1);
    return at == list.begin() ? Value(Null{}) : *(at - 1);
}

// The hidden property is set first because FindOwn needs an existing slot to attach the getter to,
// and its result is used without a null test.
void Getter(Machine& m, Object* proto, const char* name, NativeFunction get)
{
    m.SetHidden(proto, name, Value());
    m.FindOwn(proto, name)->getter = m.NewFunction(std::move(get));
}

// Builds the copy from new nodes that share the given prototype. Attributes go into the copy's own
// object, so later changes on one side don't show on the other. The copy has no parent, and
// without deep it has no children.
Object* Clone(Machine& m, Object* proto, Object* node, bool deep, int depth)
{
    const int type = m.ToInt(m.Get(node, "nodeType"));
    Object* copy = NewNode(m, proto, type, m.Get(node, type == kTextNode ? "nodeValue" : "nodeName"));
    if (Object* from = m.Get(node, "attributes").AsObject()) {
        Object* to = m.Get(copy, "attributes").AsObject();
        for (const std::string& key : m.EnumerableNames(from))
            m.Set(to, key, m.Get(from, key));
    }
    // Insert sets the parent link and refreshes childNodes for each copied child. Children of a
    // node at depth 256 are not copied.
    if (Object* kids = Kids(m, node); deep && kids && depth < kMaxDepth)
        for (const Value& kid : std::vector<Value>(kids->elements))
            if (Object* child = kid.AsObject())
                Insert(m, copy, Clone(m, proto, child, true, depth + 1), nullptr);
    return copy;
}

// Fills the first XMLNode.prototype. XML.prototype was made with it as its own prototype, so
// documents get these methods too. The relatives are getters, worked out at each read, so they
// need no update when the tree changes.
void InstallNodeMethods(Machine& m, const std::shared_ptr<XmlProtos>& protos)
{
    Object* proto = protos->node;
    Getter(m, proto, "firstChild", [](Machine& m, Value self, Args&) { return Relative(m, self, 0); });
    Getter(m, proto, "lastChild", [](Machine& m, Value self, Args&) { return Relative(m, self, 1); });
    Getter(m, proto, "nextSibling", [](Machine& m, Value self, Args&) { return Relative(m, self, 2); });
    Getter(m, proto, "previousSibling", [](Machine& m, Value self, Args&) { return Relative(m, self, 3); });
    Getter(m, proto, "parentNode", [](Machine& m, Value self, Args&) -> Value {
        Object* node = self.AsObject();
        Object* parent = node ? ParentOf(m, node) : nullptr;
        return parent ? Value(parent) : Value(Null{});
    });
    m.Method(proto, "toString", NodeToString);
    m.Method(proto, "appendChild", [](Machine& m, Value self, Args& args) -> Value {
        Object* node = self.AsObject();
        Object* child = Arg(args, 0).AsObject();
        if (node && child)
            Insert(m, node, child, nullptr);
        return Value();
    });
    m.Method(proto, "insertBefore", [](Machine& m, Value self, Args& args) -> Value {
        Object* node = self.AsObject();
        Object* child = Arg(args, 0).AsObject();
        if (node && child)
            Insert(m, node, child, Arg(args, 1).AsObject());
        return Value();
    });
    m.Method(proto, "removeNode", [](Machine& m, Value self, Args&) -> Value {
        if (Object* node = self.AsObject())
            Detach(m, node);
        return Value();
    });
    m.Method(proto, "hasChildNodes", [](Machine& m, Value self, Args&) -> Value {
        Object* node = self.AsObject();
        Object* kids = node ? Kids(m, node) : nullptr;
        return kids != nullptr && !kids->elements.empty();
    });
    m.Method(proto, "cloneNode", [protos](Machine& m, Value self, Args& args) -> Value {
        Object* node = self.AsObject();
        return node && Kids(m, node) ? Value(Clone(m, NodeProto(m, *protos), node, m.ToBoolean(Arg(args, 0)), 0))
                                     : Value();
    });
}

// Replaces the document's children by what text holds. Old children are detached one by one, so a
// script that still holds one sees a node without a parent.
void ParseInto(Machine& m, const XmlProtos& protos, Object* document, const std::string& text)
{
    if (Object* kids = Kids(m, document)) {
        // Runs over a copy of the list, because Detach erases from the list itself and would
        // invalidate the loop's iterators.
        for (const Value& kid : std::vector<Value>(kids->elements))
            if (Object* child = kid.AsObject())
                Detach(m, child);
    }
    m.Set(document, "status", Parser(m, protos, document, text).Run());
}

void InstallDocument(Machine& m, const std::shared_ptr<XmlProtos>& protos)
{
    Object* proto = protos->document;
    m.Method(proto, "createElement", [protos](Machine& m, Value, Args& args) -> Value {
        return NewNode(m, NodeProto(m, *protos), kElementNode, m.ToString(Arg(args, 0)));
    });
    m.Method(proto, "createTextNode", [protos](Machine& m, Value, Args& args) -> Value {
        return NewNode(m, NodeProto(m, *protos), kTextNode, m.ToString(Arg(args, 0)));
    });
    m.Method(proto, "parseXML", [protos](Machine& m, Value self, Args& args) -> Value {
        // The test for a child list keeps parseXML from working on an object that never became a
        // node.
        if (Object* document = self.AsObject(); document && Kids(m, document))
            ParseInto(m, *protos, document, m.ToString(Arg(args, 0)));
        return Value();
    });
    InstallLoadMethods(m, proto, "parseXML");
    // The default lives on the prototype, so a document that sets no ignoreWhite of its own keeps
    // blank text nodes.
    m.SetHidden(proto, "ignoreWhite", false);
    m.SetHidden(proto, "contentType", "application/x-www-form-urlencoded");
}

}  // namespace

// Makes the prototypes, then the two constructors, then the methods. The document prototype is
// built on the node prototype, so that one has to exist first.
void InstallXmlClasses(Machine& m)
{
    auto protos = std::make_shared<XmlProtos>();
    protos->node = m.NewObject();
    protos->document = m.NewObject(protos->node);
    // new XMLNode(type, text) and new XML(text): this was made with the prototype; it takes
    // the parts of a node.
    const auto becomeNode = [](Machine& m, Object* o, int type, const Value& nameOrValue, const char* className) {
        // The helper node is made just for its properties. Its values point at the child list and
        // the attributes object, so o takes these over and the helper is dropped. It never had
        // children, so no parent link points at it.
        Object* made = NewNode(m, o->proto, type, nameOrValue);
        for (auto& [key, property] : made->properties)
            o->properties[key] = property;
        o->className = className;
    };
    protos->nodeClass = m.NewFunction(
        [protos, becomeNode](Machine& m, Value self, Args& args) -> Value {
            Object* o = self.AsObject();
            // Without a fresh object as this, a new node is returned instead. Turning the global
            // object into a node would put the node's properties among the global variables.
            if (o == nullptr || o == m.global)
                return NewNode(m, NodeProto(m, *protos), m.ToInt(Arg(args, 0)), Arg(args, 1));
            becomeNode(m, o, m.ToInt(Arg(args, 0)), Arg(args, 1), "XMLNode");
            return Value();
        },
        protos->node);
    m.SetHidden(m.global, "XMLNode", protos->nodeClass);
    Object* document = m.NewFunction(
        [protos, becomeNode](Machine& m, Value self, Args& args) -> Value {
            Object* o = self.AsObject();
            if (o == nullptr || o == m.global)
                return Value();
            // Has to come before ParseInto, which needs the child list that becomeNode brings.
            becomeNode(m, o, kElementNode, Null{}, "XML");
            if (!Arg(args, 0).IsNullish())
                ParseInto(m, *protos, o, m.ToString(args[0]));
            return Value();
        },
        protos->document);
    m.SetHidden(m.global, "XML", document);
    InstallNodeMethods(m, protos);
    InstallDocument(m, protos);
}

}  // namespace rwplayer::avm1
