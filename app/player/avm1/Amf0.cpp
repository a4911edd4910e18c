/*
 * Converts script values to AMF0 bytes and back. Writing descends from Write through WriteValue,
 * WriteObject and WriteProperties; reading mirrors it from Read through ReadValue, with each
 * value's first byte choosing the branch. Both sides number objects in the order they are first
 * met, and a reference is just that number, so the two must register the same kinds of objects in
 * the same order. The numbering runs on across calls, so values written by one writer have to be
 * read in order by one reader.
 */
#include "Amf0.h"

#include <algorithm>
#include <cstring>

#include "Machine.h"

namespace rwplayer::avm1 {

namespace {

enum Amf0Marker : uint8_t {
    kNumber = 0x00,
    kBoolean = 0x01,
    kString = 0x02,
    kObject = 0x03,
    kNull = 0x05,
    kUndefined = 0x06,
    kReference = 0x07,
    kEcmaArray = 0x08,
    kObjectEnd = 0x09,
    kStrictArray = 0x0A,
    kDate = 0x0B,
    kLongString = 0x0C,
    kXml = 0x0F,
    kTypedObject = 0x10,
};

// Values nest as deep as calls may.
constexpr int kMaxNesting = 256;

// True for names in the plain decimal form of an index: "0" and "42" pass, while "007", "-1" and
// the empty name count as named properties.
bool IsIndex(const std::string& name)
{
    return !name.empty() && name.size() <= 10 && std::all_of(name.begin(), name.end(), [](char c) {
        return c >= '0' && c <= '9';
    }) && (name == "0" || name[0] != '0');
}

// An own property's plain value (none for a getter or a missing one).
std::optional<Value> OwnPlainValue(Machine& m, Object* o, const std::string& name)
{
    const Property* p = m.FindOwn(o, name);
    if (p == nullptr || p->getter)
        return std::nullopt;
    return p->value;
}

}  // namespace

void Amf0Writer::WriteU16(uint16_t n)
{
    bytes.push_back(static_cast<uint8_t>(n >> 8));
    bytes.push_back(static_cast<uint8_t>(n));
}

void Amf0Writer::WriteU32(uint32_t n)
{
    WriteU16(static_cast<uint16_t>(n >> 16));
    WriteU16(static_cast<uint16_t>(n));
}

void Amf0Writer::WriteDouble(double n)
{
    // Copying the bits keeps the exact value, and writing the high half first makes the order
    // big-endian: 1.0 becomes 3F F0 and six zero bytes.
    uint64_t bits;
    std::memcpy(&bits, &n, 8);
    WriteU32(static_cast<uint32_t>(bits >> 32));
    WriteU32(static_cast<uint32_t>(bits));
}

void Amf0Writer::WriteName(const std::string& text)
{
    const size_t length = std::min<size_t>(text.size(), 0xFFFF);
    WriteU16(static_cast<uint16_t>(length));
    bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<long>(length));
}

// Once full, a writer stays full: later calls append nothing and also answer false. Bytes of the
// unfinished value remain in the buffer, so the caller must check the result.
bool Amf0Writer::Write(const Value& v)
{
    if (!m_full)
        WriteValue(v, 0);
    return !m_full;
}

void Amf0Writer::WriteValue(const Value& v, int depth)
{
    if (m_full || bytes.size() > kMaxBytes) {
        m_full = true;
        return;
    }
    // Deep nesting aborts the script instead of using up the native stack. A loop among objects
    // normally ends earlier, as a reference.
    if (depth >= kMaxNesting)
        throw ScriptAbort{"256 levels of recursion were exceeded in one action list.", true};
    if (v.IsNumber()) {
        WriteU8(kNumber);
        WriteDouble(v.Number());
    } else if (v.IsBool()) {
        WriteU8(kBoolean);
        WriteU8(v.Bool() ? 1 : 0);
    } else if (v.IsString()) {
        const std::string& text = v.String();
        // A string of 65535 bytes still fits the 16-bit length; one byte more needs the long form
        // with 32 bits.
        if (text.size() > 0xFFFF) {
            WriteU8(kLongString);
            WriteU32(static_cast<uint32_t>(text.size()));
            bytes.insert(bytes.end(), text.begin(), text.end());
        } else {
            WriteU8(kString);
            WriteName(text);
        }
    } else if (v.IsNull()) {
        WriteU8(kNull);
    } else if (Object* o = v.AsObject(); o && o->display == nullptr) {
        WriteObject(o, depth);
    } else {
        // Objects with a display side, such as clips, end up here too: they are not sent, but
        // their place is kept by undefined.
        WriteU8(kUndefined);
    }
}

bool Amf0Writer::WriteReference(Object* o)
{
    const auto it = std::find(m_written.begin(), m_written.end(), o);
    // The object is registered before its contents are written, so a property pointing back at it
    // finds it here. A position above 65535 does not fit the 16-bit reference, so such an object
    // is written out again.
    if (it == m_written.end() || it - m_written.begin() > 0xFFFF) {
        m_written.push_back(o);
        return false;
    }
    WriteU8(kReference);
    WriteU16(static_cast<uint16_t>(it - m_written.begin()));
    return true;
}

std::optional<std::string> Amf0Writer::TypedName(Object* o)
{
    // The second name is the one ReadObject sets, so an object read as a typed one can be written
    // under its class's alias again. Own properties alone count, and getters are passed over.
    for (const char* name : {"constructor", "__constructor__"})
        if (const std::optional<Value> constructor = OwnPlainValue(m, o, name))
            if (Object* f = constructor->AsObject())
                if (std::optional<std::string> alias = m.ClassAlias(f))
                    return alias;
    return std::nullopt;
}

void Amf0Writer::WriteObject(Object* o, int depth)
{
    // This comes before the kinds are told apart because dates and XML documents take reference
    // numbers as well.
    if (WriteReference(o))
        return;
    if (o->className == "Date") {
        WriteU8(kDate);
        WriteDouble(o->primitive.IsNumber() ? o->primitive.Number() : 0.0);
        WriteU16(0);   // the time zone, which readers ignore
        return;
    }
    if (o->className == "XML") {
        Args none;
        const std::string text = m.ToString(m.CallMethod(Value(o), "toString", none));
        WriteU8(kXml);
        WriteU32(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return;
    }
    const std::vector<std::string> names = m.EnumerableNames(o);
    if (o->isArray) {
        const int32_t length = std::max(m.ArrayLength(o), 0);
        // One enumerable name that is not an index, say "label", is enough to send the array in
        // the named form, since a strict array has no place for names.
        if (m_denseArraysStrict && std::all_of(names.begin(), names.end(), IsIndex)) {
            // A dense array: every element up to its length, holes as undefined.
            WriteU8(kStrictArray);
            WriteU32(static_cast<uint32_t>(length));
            for (int32_t i = 0; i < length && !m_full; ++i) {
                // Holes cost an action each as well, so a short array with a huge length still
                // counts against the script's limit.
                m.SpendAction();
                WriteValue(m.ElementValue(o, static_cast<size_t>(i)), depth + 1);
            }
            return;
        }
        WriteU8(kEcmaArray);
        WriteU32(static_cast<uint32_t>(length));
    } else if (const std::optional<std::string> typed = TypedName(o)) {
        WriteU8(kTypedObject);
        WriteName(*typed);
    } else {
        WriteU8(kObject);
    }
    WriteProperties(o, names, depth);
}

void Amf0Writer::WriteProperties(Object* o, const std::vector<std::string>& names, int depth)
{
    for (const std::string& name : names) {
        if (m_full)
            return;
        m.SpendAction();
        const Property* p = m.FindInChain(o, name);
        // Array elements may be held apart from the named properties, so an index without a
        // property is looked up as an element. A getter gives undefined without being run.
        const Value v = p                              ? (p->getter ? Value() : p->value)
                        : o->isArray && IsIndex(name) ? m.ElementValue(o, std::stoul(name))
                                                      : Value();
        // Methods stay behind, and so does the constructor an object was made by.
        if ((v.AsObject() && v.AsObject()->IsFunction()) || m.Key(name) == m.Key("__constructor__"))
            continue;
        WriteName(name);
        WriteValue(v, depth + 1);
    }
    // The list ends with an empty name and the end marker: 00 00 09.
    WriteU16(0);
    WriteU8(kObjectEnd);
}

std::optional<uint32_t> Amf0Reader::U(int count)
{
    // The length is checked before anything is read, so a failed read leaves the position where it
    // was. The bytes 01 2C give 1 << 8 | 44 = 300.
    if (!Take(static_cast<size_t>(count)))
        return std::nullopt;
    uint32_t n = 0;
    for (int i = 0; i < count; ++i)
        n = n << 8 | m_bytes[m_at++];
    return n;
}

std::optional<std::string> Amf0Reader::Text(size_t length)
{
    // Checking first means that a length larger than the remaining data fails before any string is
    // allocated.
    if (!Take(length))
        return std::nullopt;
    std::string text(m_bytes.begin() + static_cast<long>(m_at), m_bytes.begin() + static_cast<long>(m_at + length));
    m_at += length;
    return text;
}

std::optional<Value> Amf0Reader::Read() { return ReadValue(0); }

bool Amf0Reader::Skip(size_t n)
{
    if (!Take(n))
        return false;
    m_at += n;
    return true;
}

std::optional<std::string> Amf0Reader::Name()
{
    const std::optional<uint32_t> length = U(2);
    return length ? Text(*length) : std::nullopt;
}

Value Amf0Reader::Counted(const Value& v)
{
    // Dates and XML documents take places in the reference table as other objects do.
    m_read.push_back(v.AsObject());
    return v;
}

bool Amf0Reader::ReadProperties(Object* into, int depth)
{
    while (true) {
        // Each property costs an action, so a large image counts against the script's limit just
        // as a loop would.
        m.SpendAction();
        const std::optional<uint32_t> length = U(2);
        if (!length)
            return false;
        const std::optional<std::string> name = Text(*length);
        if (!name)
            return false;
        // An empty name alone does not end the list, because a property may have one. The marker
        // 09 after it decides, as no value starts with that byte.
        if (name->empty() && Take(1) && m_bytes[m_at] == kObjectEnd) {
            ++m_at;
            return true;
        }
        const std::optional<Value> v = ReadValue(depth + 1);
        if (!v)
            return false;
        m.Set(into, *name, *v);
    }
}

std::optional<double> Amf0Reader::Double()
{
    // The declarators run from left to right, so the high half is read first; as two arguments of
    // one call their order would be open.
    const std::optional<uint32_t> high = U(4), low = U(4);
    if (!high || !low)
        return std::nullopt;
    const uint64_t bits = static_cast<uint64_t>(*high) << 32 | *low;
    double n;
    std::memcpy(&n, &bits, 8);
    return n;
}

std::optional<Value> Amf0Reader::ReadText(uint8_t marker)
{
    const std::optional<uint32_t> length = U(marker == kString ? 2 : 4);
    const std::optional<std::string> text = length ? Text(*length) : std::nullopt;
    if (!text)
        return std::nullopt;
    // Strings are plain values and take no reference number, whereas an XML document is built by
    // the script class and must be counted.
    if (marker != kXml)
        return Value(m.CheckedText(*text));
    Args args{Value(*text)};
    return Counted(m.Construct(m.Get(m.global, "XML"), args));
}

std::optional<Value> Amf0Reader::ReadDate()
{
    const std::optional<double> time = Double();
    if (!time || !U(2))   // the time zone, which readers ignore
        return std::nullopt;
    Args args{Value(*time)};
    return Counted(m.Construct(m.Get(m.global, "Date"), args));
}

std::optional<Value> Amf0Reader::ReadStrictArray(int depth)
{
    const std::optional<uint32_t> count = U(4);
    if (!count)
        return std::nullopt;
    Object* array = m.NewArray();
    // Registering the array before its elements gives it the number the writer used and lets an
    // element refer back to the array around it.
    m_read.push_back(array);
    // Nothing is reserved from the count, so a huge count with little data behind it simply fails
    // at the first missing element.
    for (uint32_t i = 0; i < *count; ++i) {
        m.SpendAction();
        const std::optional<Value> v = ReadValue(depth + 1);
        if (!v)
            return std::nullopt;
        m.PushElement(array, *v);
    }
    return Value(array);
}

// An object of named values: a plain one, an array with names (its count is only a hint), or
// one of a class registered under the name it was sent with.
std::optional<Value> Amf0Reader::ReadObject(uint8_t marker, int depth)
{
    Object* o = nullptr;
    if (marker == kEcmaArray) {
        if (!U(4))
            return std::nullopt;
        o = m.NewArray();
    } else if (marker == kTypedObject) {
        const std::optional<uint32_t> length = U(2);
        const std::optional<std::string> name = length ? Text(*length) : std::nullopt;
        if (!name)
            return std::nullopt;
        Object* constructor = m.RegisteredClass(*name, m.Version());
        // The object gets the class's prototype, but the constructor is not called. A name no
        // class is registered under gives a plain object with the same properties.
        o = m.NewObject(constructor ? m.Get(constructor, "prototype").AsObject() : m.objectPrototype);
        if (constructor)
            m.SetHidden(o, "__constructor__", constructor);
    } else {
        o = m.NewObject();
    }
    // As with arrays, the number is taken before the properties are read, so they can refer to
    // this object.
    m_read.push_back(o);
    if (!ReadProperties(o, depth))
        return std::nullopt;
    return Value(o);
}

std::optional<Value> Amf0Reader::ReadValue(int depth)
{
    // Too deep an image counts as malformed here and gives none, unlike the writer, which aborts
    // the script.
    if (depth >= kMaxNesting || !Take(1))
        return std::nullopt;
    const uint8_t marker = m_bytes[m_at++];
    switch (marker) {
    case kNumber: {
        const std::optional<double> n = Double();
        return n ? std::optional<Value>(Value(*n)) : std::nullopt;
    }
    case kBoolean: {
        const std::optional<uint32_t> b = U(1);
        return b ? std::optional<Value>(Value(*b != 0)) : std::nullopt;
    }
    case kString:
    case kLongString:
    case kXml: return ReadText(marker);
    case kNull: return Value(Null{});
    case kUndefined: return Value();
    case kReference: {
        const std::optional<uint32_t> index = U(2);
        // A reference can name only objects already begun: index 0 is the first object this reader
        // met, and an index equal to the table's size is refused.
        if (!index || *index >= m_read.size())
            return std::nullopt;
        return Value(m_read[*index]);
    }
    case kDate: return ReadDate();
    case kStrictArray: return ReadStrictArray(depth);
    case kEcmaArray:
    case kObject:
    case kTypedObject: return ReadObject(marker, depth);
    // An unknown marker ends the whole read, since the length of its data cannot be told and
    // nothing after it could be found.
    default: return std::nullopt;
    }
}

}  // namespace rwplayer::avm1
