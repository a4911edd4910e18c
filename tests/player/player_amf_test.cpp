// Script values written as AMF0 (what NetConnection calls, LocalConnection messages and
// SharedObject files carry) and read back: the bytes of each kind of value, and that the
// reader survives any cut or bad image.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "avm1/Amf0.h"
#include "avm1/Machine.h"
#include "avm1/XmlClasses.h"

using namespace rwplayer::avm1;

namespace {

// Checks the AMF0 writer and reader against a real script machine whose host does nothing.
// AmfMachine joins the two, and its Written turns a value into bytes with a new writer each time.
// The first test compares those bytes with images put together from Name, operator+ and
// kObjectEnd; the others feed written or hand-made images to a reader, and the last also drives
// the writer into too deep a nesting.
class QuietHost : public MachineHost {
public:
    void Trace(const std::string&) override {}
    double Timer() override { return 0; }
    DisplayHost* Level(int) override { return nullptr; }
    void GetUrl(const std::string&, const std::string&, const std::string&, const Variables&) override {}
    bool Load(const LoadRequest&) override { return false; }
    void MarkRoots(const std::function<void(Object*)>&) override {}
};

struct AmfMachine {
    QuietHost host;
    // Has to stay below host: members are built in order of declaration, and the machine takes the
    // host in its constructor.
    Machine m{8, host};
    // The XML case looks its constructor up in the global object, so the XML classes have to be
    // installed first.
    AmfMachine() { InstallXmlClasses(m); }

    // The new writer also starts its table of objects afresh, so references in one image do not
    // depend on values written earlier.
    AmfBytes Written(const Value& v, bool denseArraysStrict = true)
    {
        Amf0Writer out(m, denseArraysStrict);
        EXPECT_TRUE(out.Write(v));
        return out.bytes;
    }
    // A function that counts its calls.
    Object* Counter(int& calls)
    {
        // Holds calls by reference, so the counter has to outlive every use of the function. If a
        // getter were called after all, its "called" would also show up in the bytes.
        return m.NewFunction([&calls](Machine&, Value, Args&) -> Value {
            ++calls;
            return Value("called");
        });
    }
};

// A name as AMF0 stores it: a two-byte length, high byte first, then the characters, so "ab" is 00
// 02 61 62. The high byte is fixed at 0, which limits s to 255 bytes.
AmfBytes Name(const std::string& s)
{
    AmfBytes out = {0, static_cast<uint8_t>(s.size())};
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

AmfBytes operator+(AmfBytes a, const AmfBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An empty name (length 0) followed by the end marker 9.
const AmfBytes kObjectEnd = {0, 0, 9};

}  // namespace

TEST(PlayerAmf, ValuesAreWrittenAsTheFlashPlayerSendsThem)
{
    AmfMachine a;
    Machine& m = a.m;
    int getterCalls = 0;
    // make is a function, so each value is created on the machine only when its case runs.
    struct Case {
        const char* what;
        std::function<Value()> make;
        AmfBytes bytes;
        bool denseArraysStrict = true;
    };
    // The first byte of each image is the kind of value. Numbers follow as big-endian doubles: 1.5
    // is 3F F8 and six zero bytes.
    const Case cases[] = {
        {"number", [] { return Value(1.5); }, {0x00, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        {"boolean", [] { return Value(true); }, {0x01, 0x01}},
        {"text", [] { return Value("ab"); }, AmfBytes{0x02} + Name("ab")},
        {"null and undefined in a dense array",
         [&] { return Value(m.NewArray({Value(Null{}), Value()})); }, {0x0A, 0, 0, 0, 2, 0x05, 0x06}},
        {"holes of a sparse array as undefined",
         [&] {
             // Setting only index 2 makes the length 3, so the count is 3 and indices 0 and 1 are
             // written as undefined (06) before the true.
             Object* array = m.NewArray();
             m.Set(array, "2", Value(true));
             return Value(array);
         },
         {0x0A, 0, 0, 0, 3, 0x06, 0x06, 0x01, 0x01}},
        {"an array with a named property goes with its names, its length as count",
         [&] {
             // The count stays 1, the array's length, although two named entries follow; the
             // reader of such an image finds the end by the end marker.
             Object* array = m.NewArray({Value(true)});
             m.Set(array, "k", Value(false));
             return Value(array);
         },
         AmfBytes{0x08, 0, 0, 0, 1} + Name("0") + AmfBytes{0x01, 1} + Name("k") + AmfBytes{0x01, 0} + kObjectEnd},
        {"a shared object's arrays always go with their names",
         [&] { return Value(m.NewArray({Value(true)})); },
         AmfBytes{0x08, 0, 0, 0, 1} + Name("0") + AmfBytes{0x01, 1} + kObjectEnd, false},
        {"a getter is not called and goes as undefined; methods stay behind",
         [&] {
             // The getter's name is written with an undefined value, while the method set below
             // leaves not even its name in the image.
             Object* o = m.NewObject();
             Property& p = m.DefineOwn(o, "g", Value());
             p.getter = a.Counter(getterCalls);
             m.Set(o, "method", a.Counter(getterCalls));
             return Value(o);
         },
         AmfBytes{0x03} + Name("g") + AmfBytes{0x06} + kObjectEnd},
        {"an object met again is a reference to its first writing",
         [&] {
             // The object is the first one written, so its reference is index 0 in two bytes.
             Object* o = m.NewObject();
             m.Set(o, "self", o);
             return Value(o);
         },
         AmfBytes{0x03} + Name("self") + AmfBytes{0x07, 0, 0} + kObjectEnd},
        {"an object of a registered class goes under the class's last alias",
         [&] {
             Object* constructor = m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); });
             m.RegisterClass("First", constructor);
             m.RegisterClass("Second", constructor);
             Object* o = m.NewObject();
             // Ties the object to the registered class. The expected bytes have no member of this
             // name, only the alias.
             m.SetHidden(o, "__constructor__", constructor);
             return Value(o);
         },
         AmfBytes{0x10} + Name("Second") + kObjectEnd},
        {"a date: its time and a zero time zone",
         [&] {
             // Time 0 is eight zero bytes of a double, followed by two for the zone.
             Args args{Value(0.0)};
             return m.Construct(m.Get(m.global, "Date"), args);
         },
         {0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"an XML document as its text",
         [&] {
             // Four characters go in and five come out, "<a />": the text is made from the parsed
             // document, not kept from the source.
             Args args{Value("<a/>")};
             return m.Construct(m.Get(m.global, "XML"), args);
         },
         AmfBytes{0x0F, 0, 0, 0, 5, '<', 'a', ' ', '/', '>'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(a.Written(c.make(), c.denseArraysStrict), c.bytes);
    }
    // Checked after all cases, as the count covers both the getter and the method.
    EXPECT_EQ(getterCalls, 0);
}

TEST(PlayerAmf, WrittenValuesReadBackWithTheirSharedParts)
{
    AmfMachine a;
    Machine& m = a.m;
    Object* o = m.NewObject();
    // The same array goes under two names, so the image should hold it once and then refer to it.
    Object* shared = m.NewArray({Value("x")});
    m.Set(o, "one", shared);
    m.Set(o, "two", shared);
    m.Set(o, "self", o);
    const AmfBytes image = a.Written(o);
    Amf0Reader in(m, image);
    const std::optional<Value> read = in.Read();
    // An ASSERT, since the lines below use the copy and cannot go on without it.
    ASSERT_TRUE(read && read->AsObject());
    Object* copy = read->AsObject();
    EXPECT_NE(copy, o);
    EXPECT_EQ(m.Get(copy, "self").AsObject(), copy);
    // Compares identity, not content: two equal but separate arrays would fail here.
    EXPECT_EQ(m.Get(copy, "one").AsObject(), m.Get(copy, "two").AsObject());
    EXPECT_EQ(m.ToString(m.GetMember(m.Get(copy, "one"), "0")), "x");
    // The reader has to stop exactly at the end of the image, with no bytes left over.
    EXPECT_EQ(in.Position(), image.size());
}

// A cut or damaged image reads as nothing, never past its end; a nesting deeper than calls
// may go stops the writing as a recursion does.
TEST(PlayerAmf, BadImagesAndDeepNestingAreRefused)
{
    AmfMachine a;
    Machine& m = a.m;
    Object* o = m.NewObject();
    m.Set(o, "list", m.NewArray({Value("text"), Value(2.0)}));
    m.Set(o, "flag", Value(true));
    const AmfBytes image = a.Written(o);
    // Runs from an empty image to one lacking just its last byte, the 9 of the outer object's end.
    for (size_t cut = 0; cut < image.size(); ++cut) {
        const AmfBytes part(image.begin(), image.begin() + static_cast<long>(cut));
        Amf0Reader in(m, part);
        EXPECT_FALSE(in.Read()) << "cut at " << cut;
    }
    // In turn: a reference to object 5 when none has been read, a marker the reader does not
    // accept, and an array that claims 4294967295 elements but carries none.
    for (const AmfBytes& bad : {AmfBytes{0x07, 0, 5}, AmfBytes{0x42}, AmfBytes{0x0A, 0xFF, 0xFF, 0xFF, 0xFF}}) {
        Amf0Reader in(m, bad);
        EXPECT_FALSE(in.Read());
    }

    Object* deep = m.NewArray();
    // Each round wraps the previous array in a new one, which gives 301 nested arrays in the end.
    for (int i = 0; i < 300; ++i)
        deep = m.NewArray({Value(deep)});
    Amf0Writer out(m);
    // Too deep a nesting leaves the writer as an exception, not as a false result.
    EXPECT_THROW(out.Write(deep), ScriptAbort);
}
