// Class writer and method signatures: exact unformatted text as handed to the
// source formatter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "class_fixture.h"

using namespace Ostrelin;
using classtest::Parsed;

namespace {

// One row of the header table. ClassTextFor turns the first fields into a block with a single
// class, and the test compares the text and package it gets back with the last two.
struct HeaderCase {
    const char* what;
    uint8_t nsKind;
    const char* nsName;
    // Expected texts depend on the whole value, not on single bits: 0x08 gives "dynamic", yet 0x09
    // and 0x0A, which contain that bit, give no word, and 0x0B gives "final".
    uint8_t flags;
    bool multinameName;  // name the class through a Multiname instead of a QName
    bool noName;         // instance name index 0
    // An empty string differs from null: the class then extends Bar, but no import line is written
    // for the unnamed package.
    const char* superPkg;  // null: no super class
    const char* expected;  // complete raw text (constructor without a body)
    // Empty both for the unnamed package and for an entry without a package; only the raw text
    // tells them apart, by the space after "package".
    const char* package;   // package of the class entry
};

// Assembles, parses and writes one class. The package comes back through the pointer, with a
// missing one folded into "", so the caller must read it only after the call.
std::string ClassTextFor(const HeaderCase& c, std::string* package)
{
    abcasm::Abc abc;
    uint32_t ns = abc.Namespace(c.nsKind, c.nsName);
    // A multiname holds a set of namespaces instead of a single one. The same namespace "a" thus
    // gives "package a" through a QName but a bare "package" through a multiname.
    uint32_t name = c.multinameName ? abc.Multiname("Foo", abc.NsSet({ns})) : abc.QName(ns, "Foo");
    abcasm::ClassDef cls;
    cls.name = c.noName ? 0 : name;
    cls.flags = c.flags;
    // No body is added for this constructor, so its text ends in "();" instead of a brace block.
    cls.iinit = abc.Method({});
    if (c.superPkg)
        cls.super = abc.QName(abc.PackageNs(c.superPkg), "Bar");
    abc.Class(cls);
    Parsed parsed(abc);
    // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions that return
    // void.
    EXPECT_TRUE(parsed.ok);
    *package = parsed.instances().at(0).hasPackage ? parsed.instances().at(0).package : "";
    return parsed.RawText(0);
}

// Spacing is part of what is tested, since this is the text before formatting: an empty modifier
// still leaves its separator, hence the two spaces in "public  class".
TEST(ClassWriter, HeadersPackagesAndModifiers)
{
    // Two rows to note: a super class from the class's own package still gets an import, and a
    // class with name index 0 loses the "class" keyword along with its name, while its constructor
    // becomes "public function ()".
    const HeaderCase cases[] = {
        {"package class", 0x16, "a.b", 0, false, false, nullptr,
         "package a.b\n{\n\tpublic  class Foo\n\t{\n\t\tpublic function Foo();}}", "a.b"},
        {"unnamed package", 0x16, "", 0, false, false, nullptr,
         "package \n{\n\tpublic  class Foo\n\t{\n\t\tpublic function Foo();}}", ""},
        {"multiname name", 0x16, "a", 0, true, false, nullptr,
         "package\n{\n\tpublic  class Foo\n\t{\n\t\tpublic function Foo();}}", ""},
        {"private namespace", 0x05, "p", 0, false, false, nullptr,
         "package\n{\n\tprivate  class Foo\n\t{\n\t\tpublic function Foo();}}", ""},
        {"package internal", 0x17, "a", 0, false, false, nullptr,
         "package a\n{\n\t class Foo\n\t{\n\t\tpublic function Foo();}}", "a"},
        {"final internal", 0x17, "a", 0x0B, false, false, nullptr,
         "package a\n{\n\tfinal  class Foo\n\t{\n\t\tpublic function Foo();}}", "a"},
        {"dynamic", 0x16, "a", 0x08, false, false, nullptr,
         "package a\n{\n\tdynamic public  class Foo\n\t{\n\t\tpublic function Foo();}}", "a"},
        {"flags 9", 0x16, "a", 0x09, false, false, nullptr,
         "package a\n{\n\tpublic  class Foo\n\t{\n\t\tpublic function Foo();}}", "a"},
        {"flags 10", 0x16, "a", 0x0A, false, false, nullptr,
         "package a\n{\n\tpublic  class Foo\n\t{\n\t\tpublic function Foo();}}", "a"},
        {"interface", 0x17, "a", 0x05, false, false, "b",
         "package a\n{\n\timport b.*;\n\t public interface Foo extends Bar\n\t{\n\t\tpublic function Foo();}}", "a"},
        {"super from own package", 0x16, "a", 0, false, false, "a",
         "package a\n{\n\timport a.*;\n\tpublic  class Foo extends Bar\n\t{\n\t\tpublic function Foo();}}", "a"},
        {"super in unnamed package", 0x16, "a", 0, false, false, "",
         "package a\n{\n\tpublic  class Foo extends Bar\n\t{\n\t\tpublic function Foo();}}", "a"},
        {"unnamed class", 0x16, "a", 0x08, false, true, "b",
         "package\n{\n\timport b.*;\n\tdynamic  extends Bar\n\t{\n\t\tpublic function ();}}", ""},
    };
    for (const HeaderCase& c : cases) {
        std::string package;
        // This call also fills package, so the package check has to come second. The streamed
        // label tells which row failed.
        EXPECT_EQ(ClassTextFor(c, &package), c.expected) << c.what;
        EXPECT_EQ(package, c.package) << c.what;
    }
}

// Puts one member of each access kind and several forms of type into one class, then checks both
// the collected name lists and the complete text.
TEST(ClassWriter, MembersImportsAndStaticInitialiser)
{
    abcasm::Abc abc;
    uint32_t pkg = abc.PackageNs("game");
    uint32_t priv = abc.Namespace(abcasm::kNsPrivate, "game:Foo");
    uint32_t internal = abc.Namespace(abcasm::kNsPackageInternal, "game");
    uint32_t prot = abc.Namespace(abcasm::kNsProtected, "game:Foo");
    uint32_t top = abc.PackageNs("");
    uint32_t point = abc.QName(abc.PackageNs("flash.geom"), "Point");
    uint32_t intType = abc.QName(top, "int");
    // The type is a multiname, so the slot is written with the bare name T and its namespace set
    // adds no import.
    uint32_t generic = abc.Multiname("T", abc.NsSet({top}));

    abcasm::ClassDef cls;
    cls.name = abc.QName(pkg, "Foo");
    cls.super = abc.QName(abc.PackageNs("flash.display"), "Sprite");
    cls.flags = 0x01;
    uint32_t ctor = abc.Method({});
    // The static initialiser gets no body. It is still counted in the instance's methods, but the
    // expected text has nothing for it.
    uint32_t cinit = abc.Method({});
    cls.iinit = ctor;
    cls.cinit = cinit;
    // The types cover the different outcomes: a QName in a named package brings an import, int in
    // the unnamed package brings none, and a runtime name with no stored text is written as
    // Object. The constant's value 3 does not show in the text.
    cls.traits = {
        abcasm::Trait::Slot(abc.QName(priv, "pos"), point),
        abcasm::Trait::Const(abc.QName(pkg, "LIMIT"), intType, abc.Int(3), abcasm::kCInt),
        abcasm::Trait::Slot(abc.QName(prot, "gen"), generic),
        abcasm::Trait::Slot(abc.QName(pkg, "any"), abc.RTQNameL()),
        abcasm::Trait::Slot(abc.QName(pkg, "other"), point),
    };
    // A static slot adds the static initialiser to the method list; classes without static traits,
    // as in the signature test, list only the constructor and their own methods. Having no type,
    // the slot is written as Object.
    cls.staticTraits = {abcasm::Trait::Slot(abc.QName(internal, "count"))};
    abc.Class(cls);
    abc.Body(ctor, classtest::EmptyBody());

    Parsed parsed(abc);
    ASSERT_TRUE(parsed.ok);
    const Instance& inst = parsed.instances().at(0);
    // Instance members come first and static ones last, each in trait order. The extra parentheses
    // keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string>{"pos", "LIMIT", "gen", "any", "other", "count"}), inst.memberNames);
    // Fatal on failure, because the lines below index both entries.
    ASSERT_EQ(inst.methods.size(), 2u);  // constructor, then the static initialiser
    // The constructor knows the static member as well: five instance names plus "count" make six.
    EXPECT_EQ(inst.methods[0].memberNames.size(), 6u);
    EXPECT_TRUE(inst.methods[1].IsMemberName("count"));
    // The class's own name does not count as a member name.
    EXPECT_FALSE(inst.methods[1].IsMemberName("Foo"));

    // Imports start with the super class's package and go on with those of the slot types. The
    // internal namespace of "count" has no access word, which leaves the two spaces in "static
    // var".
    EXPECT_EQ(parsed.RawText(0),
              "package game\n{\n\t"
              "import flash.display.*;\n\t"
              "import flash.geom.*;\n\t"  // once, though two slots are points
              "public  class Foo extends Sprite\n\t{\n\t\t"
              "private  var pos: Point;\n\t\t"
              "public  const LIMIT: int;\n\t\t"
              "protect  var gen: T;\n\t\t"
              "public  var any: Object;\n\t\t"
              "public  var other: Point;\n\t\t"
              "static  var count: Object;\n\t\t"
              "public function Foo()\n\t\t{\n\t\t\t}"
              "}}");
}

// The only static trait is a method, so the text holds just the constructor and that method,
// joined without a line break because neither has a body.
TEST(ClassWriter, StaticMethodsAloneGiveNoStaticInitialiser)
{
    abcasm::Abc abc;
    uint32_t pkg = abc.PackageNs("");
    abcasm::ClassDef cls;
    cls.name = abc.QName(pkg, "Foo");
    cls.iinit = abc.Method({});
    cls.staticTraits = {abcasm::Trait::Method(abc.QName(pkg, "make"), abc.Method({}))};
    abc.Class(cls);
    Parsed parsed(abc);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.RawText(0),
              "package \n{\n\tpublic  class Foo\n\t{\n\t\tpublic function Foo();static public function make();}}");
}

// Signatures: one method per case, written as the only method of a class.
struct SignatureCase {
    const char* what;
    // Adds what the case needs to the given block and returns the trait for it. It runs while the
    // block is still being assembled, and the pool indices it uses are valid only in that block.
    std::function<abcasm::Trait(abcasm::Abc&)> build;
    // The signature alone, without the semicolon or brace that the class text puts after it.
    const char* header;
};

TEST(MethodWriter, SignaturesDefaultsAndAccessors)
{
    // Types sit in the unnamed package, so only their bare names reach the signature.
    auto typeOf = [](abcasm::Abc& abc, const char* name) { return abc.QName(abc.PackageNs(""), name); };
    // The namespace has an empty name, which leaves its kind as the only thing that decides the
    // access word: 0x16 public, 0x05 private, 0x18 "protect", 0x17 none.
    auto named = [](abcasm::Abc& abc, uint8_t nsKind, const char* name) {
        return abc.QName(abc.Namespace(nsKind, ""), name);
    };
    // Builds a public method f from parameter types and default values. Each option pairs a pool
    // index with the kind that selects the pool; for true and null the index is just the kind's
    // own number.
    auto withOptions = [&](abcasm::Abc& abc, std::vector<uint32_t> params,
                           std::vector<std::pair<uint32_t, uint8_t>> options) {
        abcasm::MethodDef method;
        method.params = std::move(params);
        method.options = std::move(options);
        return abcasm::Trait::Method(named(abc, 0x16, "f"), abc.Method(method));
    };
    // Numeric and string defaults bring their own type word, replacing a declared one, while true
    // and null write no value and leave the parameter as declared. The last rows show that a
    // missing name or an unknown method index still gives a complete header.
    const SignatureCase cases[] = {
        {"no parameters", [&](abcasm::Abc& abc) { return abcasm::Trait::Method(named(abc, 0x16, "f"), abc.Method({})); },
         "public function f()"},
        {"three unnamed parameters",
         [&](abcasm::Abc& abc) {
             abcasm::MethodDef method;
             // Type index 0 means untyped, so the middle parameter is written without a colon.
             // Generated names count from 1 by position, typed or not.
             method.params = {typeOf(abc, "int"), 0, typeOf(abc, "String")};
             return abcasm::Trait::Method(named(abc, 0x16, "f"), abc.Method(method));
         },
         "public function f(param1 : int,param2,param3 : String)"},
        {"parameter names and return type",
         [&](abcasm::Abc& abc) {
             abcasm::MethodDef method;
             method.params = {typeOf(abc, "int")};
             method.paramNames = {abc.String("count")};
             method.ret = typeOf(abc, "Boolean");
             return abcasm::Trait::Method(named(abc, 0x05, "f"), abc.Method(method));
         },
         "private function f(count : int): Boolean"},
        {"empty stored names read as the body names them",
         [&](abcasm::Abc& abc) {
             abcasm::MethodDef method;
             method.params = {typeOf(abc, "int"), 0};
             // Only the empty name is replaced: position 0 becomes param1, while the second
             // parameter keeps its stored name b.
             method.paramNames = {abc.String(""), abc.String("b")};
             method.paramNamesFlag = true;
             return abcasm::Trait::Method(named(abc, 0x16, "f"), abc.Method(method));
         },
         "public function f(param1 : int,b)"},
        {"parameterised types",
         [&](abcasm::Abc& abc) {
             abcasm::MethodDef method;
             const uint32_t vector = abc.QName(abc.PackageNs("__AS3__.vec"), "Vector");
             // Type names nest, and the inner one must exist before the outer can refer to its
             // index. The package of Vector does not appear in the text.
             method.params = {abc.TypeName(vector, abc.TypeName(vector, typeOf(abc, "int")))};
             method.ret = abc.TypeName(vector, typeOf(abc, "String"));
             return abcasm::Trait::Method(named(abc, 0x16, "f"), abc.Method(method));
         },
         "public function f(param1 : Vector.<Vector.<int>>): Vector.<String>"},
        {"int default replaces the type",
         [&](abcasm::Abc& abc) { return withOptions(abc, {typeOf(abc, "Number")}, {{abc.Int(5), abcasm::kCInt}}); },
         "public function f(param1 : Int = 5)"},
        {"true default keeps the type",
         [&](abcasm::Abc& abc) { return withOptions(abc, {typeOf(abc, "Boolean")}, {{0x0B, abcasm::kCTrue}}); },
         "public function f(param1 : Boolean)"},
        {"null default on an untyped parameter",
         [&](abcasm::Abc& abc) { return withOptions(abc, {0}, {{0x0C, abcasm::kCNull}}); },
         "public function f(param1)"},
        {"empty string default",
         [&](abcasm::Abc& abc) { return withOptions(abc, {0}, {{abc.String(""), abcasm::kCString}}); },
         "public function f(param1 : String = \"\")"},
        {"string default is quoted and escaped",
         [&](abcasm::Abc& abc) { return withOptions(abc, {0}, {{abc.String("a\"b"), abcasm::kCString}}); },
         "public function f(param1 : String = \"a\\\"b\")"},
        {"uint default wraps",
         [&](abcasm::Abc& abc) { return withOptions(abc, {0}, {{abc.Uint(4294967295u), abcasm::kCUint}}); },
         "public function f(param1 : UInt = -1)"},
        {"double defaults truncate",
         [&](abcasm::Abc& abc) {
             // Rounding is toward zero, so 2.9 gives 2 and -2.9 gives -2; NaN, which has no
             // integer value, is expected as 0.
             return withOptions(abc, {0, 0, 0},
                                {{abc.Double(2.9), abcasm::kCDouble}, {abc.Double(-2.9), abcasm::kCDouble},
                                 {abc.Double(std::nan("")), abcasm::kCDouble}});
         },
         "public function f(param1 : Double = 2,param2 : Double = -2,param3 : Double = 0)"},
        {"options cover the last parameters",
         [&](abcasm::Abc& abc) {
             // Options align with the end of the list: with 3 parameters and 2 options the first 3
             // - 2 = 1 parameter has no default, and the values 1 and 2 go to param2 and param3.
             return withOptions(abc, {0, 0, 0}, {{abc.Int(1), abcasm::kCInt}, {abc.Int(2), abcasm::kCInt}});
         },
         "public function f(param1,param2 : Int = 1,param3 : Int = 2)"},
        {"more options than parameters",
         [&](abcasm::Abc& abc) {
             // The same alignment with a surplus: 3 options for 2 parameters drop the first
             // option, so param1 gets 2 and param2 gets 3.
             return withOptions(abc, {0, 0},
                                {{abc.Int(1), abcasm::kCInt}, {abc.Int(2), abcasm::kCInt}, {abc.Int(3), abcasm::kCInt}});
         },
         "public function f(param1 : Int = 2,param2 : Int = 3)"},
        {"getter",
         [&](abcasm::Abc& abc) {
             abcasm::MethodDef method;
             method.ret = typeOf(abc, "int");
             return abcasm::Trait::Getter(named(abc, 0x16, "count"), abc.Method(method));
         },
         "public function  get count(): int"},
        {"setter",
         [&](abcasm::Abc& abc) {
             abcasm::MethodDef method;
             method.params = {typeOf(abc, "int")};
             method.ret = typeOf(abc, "void");
             return abcasm::Trait::Setter(named(abc, 0x18, "count"), abc.Method(method));
         },
         "protect function  set count(param1 : int): void"},
        {"internal method",
         [&](abcasm::Abc& abc) { return abcasm::Trait::Method(named(abc, 0x17, "f"), abc.Method({})); },
         "function f()"},
        {"method named by a multiname",
         [&](abcasm::Abc& abc) {
             // With no single namespace to take an access word from, the method is expected to be
             // public.
             return abcasm::Trait::Method(abc.Multiname("f", abc.NsSet({abc.PackageNs("")})), abc.Method({}));
         },
         "public function f()"},
        {"method with no name",
         [&](abcasm::Abc& abc) { return abcasm::Trait::Method(0, abc.Method({})); }, "public function ()"},
        {"method index outside the block",
         [&](abcasm::Abc& abc) { return abcasm::Trait::Method(named(abc, 0x16, "f"), 999); }, "public function f()"},
    };
    for (const SignatureCase& c : cases) {
        // A fresh block for each case keeps pool indices and methods of one case out of the next.
        abcasm::Abc abc;
        abcasm::ClassDef cls;
        cls.name = abc.QName(abc.PackageNs(""), "C");
        cls.iinit = abc.Method({});
        // Must run before the class is handed to the block, since the trait is part of the class
        // definition.
        cls.traits = {c.build(abc)};
        abc.Class(cls);
        Parsed parsed(abc);
        ASSERT_TRUE(parsed.ok) << c.what;
        const Instance& inst = parsed.instances().at(0);
        // Entry 0 is the constructor and entry 1 the method under test. The count holds even for
        // the case whose method index lies outside the block.
        ASSERT_EQ(inst.methods.size(), 2u) << c.what;
        EXPECT_EQ(MethodDecImp::Header(inst.methods[1]), c.header) << c.what;
    }
}

TEST(MethodWriter, StaticGetterAndBodies)
{
    abcasm::Abc abc;
    uint32_t top = abc.PackageNs("");
    abcasm::MethodDef getterSpec;
    getterSpec.ret = abc.QName(top, "int");
    uint32_t getter = abc.Method(getterSpec);
    // Two traits below share this method under different names, which shows that the written name
    // comes from the trait and not from the method.
    uint32_t iface = abc.Method({});
    abcasm::ClassDef cls;
    cls.name = abc.QName(top, "C");
    cls.iinit = abc.Method({});
    cls.traits = {abcasm::Trait::Method(abc.QName(top, "a"), iface), abcasm::Trait::Method(abc.QName(top, "b"), iface)};
    cls.staticTraits = {abcasm::Trait::Getter(abc.QName(top, "count"), getter)};
    abc.Class(cls);
    // Only the getter gets a body, so one class text shows both endings, the semicolon and the
    // brace block.
    abc.Body(getter, classtest::EmptyBody());
    Parsed parsed(abc);
    ASSERT_TRUE(parsed.ok);
    // Bodiless methods follow each other directly; a body opens on its own line.
    EXPECT_EQ(parsed.RawText(0),
              "package \n{\n\tpublic  class C\n\t{\n\t\t"
              "public function C();public function a();public function b();"
              "static public function  get count(): int\n\t\t{\n\t\t\t}}}");
}

TEST(MethodWriter, ActivationSlotLookup)
{
    abcasm::Abc abc;
    uint32_t top = abc.PackageNs("");
    // Used as the class's constructor further down, which is why its body's slots are found in the
    // first method entry.
    uint32_t m = abc.Method({});
    abcasm::BodyDef body;
    body.method = m;
    body.code = classtest::EmptyBody();
    // The last argument is the slot id. Id 1 occurs twice to test duplicates, and no trait has id
    // 4, which the failing lookup uses.
    body.traits = {abcasm::Trait::Slot(abc.QName(top, "first"), 0, 0, 0, 1),
                   abcasm::Trait::Slot(abc.QName(top, "again"), 0, 0, 0, 1),
                   abcasm::Trait::Const(abc.QName(top, "constant"), 0, 0, 0, 2),
                   abcasm::Trait::Slot(abc.QName(top, "second"), 0, 0, 0, 3)};
    abc.Body(body);
    abcasm::ClassDef cls;
    cls.name = abc.QName(top, "C");
    cls.iinit = m;
    abc.Class(cls);
    Parsed parsed(abc);
    ASSERT_TRUE(parsed.ok);
    // A copy, because instances() gives const access while a lookup changes the count that the
    // next one for the same id reports.
    MethodSignature record = parsed.instances().at(0).methods.at(0);
    std::string name = "x";
    // A start value no lookup here would produce, so the 0 below proves that the call wrote it.
    int seen = 7;
    EXPECT_TRUE(record.slotNames.Lookup(1, name, seen));
    EXPECT_EQ(name, "first");  // the first trait with an id wins
    // Reports how often the id was looked up before: 0 on the first call, 1 on the second.
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(record.slotNames.Lookup(1, name, seen));
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(record.slotNames.Lookup(2, name, seen));  // a const (a local namespace, for one) is a slot too
    EXPECT_EQ(name, "constant");
    // Set back to 7 so that the failing lookup can be seen to leave it alone; the name, in
    // contrast, is cleared.
    seen = 7;
    EXPECT_FALSE(record.slotNames.Lookup(4, name, seen));
    EXPECT_EQ(name, "");
    EXPECT_EQ(seen, 7);
    // A failed lookup does not disturb later ones.
    EXPECT_TRUE(record.slotNames.Lookup(3, name, seen));
    EXPECT_EQ(name, "second");
}

TEST(Multinames, ResolverKeepsWhatItDoesNotKnow)
{
    abcasm::Abc abc;
    uint32_t ns = abc.PackageNs("pkg");
    uint32_t q = abc.QName(ns, "q");
    uint32_t mn = abc.Multiname("m", abc.NsSet({ns}));
    uint32_t rt = abc.RTQName("r");
    uint32_t rtl = abc.RTQNameL();
    // Must stay the last multiname added, as the end of the test takes ml + 1 for the first index
    // outside the pool.
    uint32_t ml = abc.MultinameL(abc.NsSet({ns}));
    Parsed parsed(abc);
    ASSERT_TRUE(parsed.ok);
    const AbcModel& model = parsed.model();

    // One result is reused for all calls on purpose: what a call does not write stays visible from
    // the call before.
    ResolvedName result;
    // A QName fills all three fields, which gives the later calls something to keep or overwrite.
    EXPECT_TRUE(ResolveMultinameNumber(model, q, result));
    EXPECT_EQ(result.namespaceKind, 0x16);
    EXPECT_EQ(result.namespaceText, "pkg");
    EXPECT_EQ(result.nameText, "q");
    ResolveMultinameNumber(model, mn, result);  // only the name changes
    EXPECT_EQ(result.nameText, "m");
    EXPECT_EQ(result.namespaceText, "pkg");
    // These kinds get their name or namespace at run time, so the resolver leaves "m" in place,
    // even for the one that stores the name "r". MultinameText starts from nothing and therefore
    // gives an empty string.
    for (uint32_t runtime : {rt, rtl, ml}) {
        ResolveMultinameNumber(model, runtime, result);
        EXPECT_EQ(result.nameText, "m");
        EXPECT_EQ(MultinameText(model, runtime), "");
    }
    // Index 0 and an index past the pool are the cases reported as failure.
    EXPECT_FALSE(ResolveMultinameNumber(model, 0, result));
    EXPECT_FALSE(ResolveMultinameNumber(model, ml + 1, result));
}

}  // namespace
