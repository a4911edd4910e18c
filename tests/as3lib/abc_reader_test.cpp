// ABC reader: variable-length numbers, constant pools, records, and the bounds on
// malformed blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "AbcModel.h"
#include "class_fixture.h"

using namespace Ostrelin;
using abcasm::Bytes;

namespace {

// A cursor over the version bytes 10 00 2E 00 followed by `tail`.
struct RawCursor {
    explicit RawCursor(Bytes tail)
    {
        bytes = {0x10, 0x00, 0x2E, 0x00};
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        cursor = std::make_unique<AbcCursor>(bytes.data(), bytes.data() + bytes.size(),
                                             static_cast<int32_t>(bytes.size()));
    }
    Bytes bytes;
    std::unique_ptr<AbcCursor> cursor;
};

struct U30Case {
    Bytes bytes;
    uint32_t value;
};

TEST(AbcReaderNumbers, U30Table)
{
    const U30Case cases[] = {
        {{0x7F}, 127u},
        {{0x80, 0x01}, 128u},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFFu},  // high bits of the fifth byte dropped
        {{0x00}, 0u},
    };
    for (const U30Case& c : cases) {
        RawCursor raw(c.bytes);
        EXPECT_EQ(raw.cursor->ReadU30(), c.value);
        EXPECT_FALSE(raw.cursor->Overrun());
    }
    // The fifth byte always ends the number: no sixth byte is read.
    RawCursor raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x05});
    raw.cursor->ReadU30();
    EXPECT_EQ(raw.cursor->ReadU30(), 5u);
}

TEST(AbcReaderNumbers, S32Table)
{
    const std::pair<Bytes, int32_t> cases[] = {
        {{0x7F}, -1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, -1},
        {{0x3F}, 63},
        {{0x80, 0x7F}, -128},
        {{0x80, 0x80, 0x80, 0x80, 0x08}, INT32_MIN},
    };
    for (const auto& [bytes, value] : cases) {
        RawCursor raw(bytes);
        EXPECT_EQ(raw.cursor->ReadS32(), value);
    }
}

TEST(AbcReaderNumbers, ReadingPastTheEndStopsAndYieldsZero)
{
    RawCursor raw({0x80, 0x80});  // unfinished number
    EXPECT_EQ(raw.cursor->ReadU30(), 0u);
    EXPECT_TRUE(raw.cursor->Overrun());
    EXPECT_EQ(raw.cursor->ReadU8(), 0u);
}

TEST(AbcReaderPools, StringsNamespacesAndMultinames)
{
    abcasm::Abc abc;
    uint32_t empty = abc.RawString("");
    uint32_t withNul = abc.RawString(std::string("ab\0cd", 5));
    uint32_t after = abc.RawString("after");
    uint32_t ns = abc.PackageNs("pkg");
    uint32_t q1 = abc.QName(ns, "one");
    uint32_t tn = abc.TypeName(q1, q1);
    uint32_t q2 = abc.QName(ns, "two");
    uint32_t qa = abc.QName(ns, "one", true);
    uint32_t rtl = abc.RTQNameL();
    abc.Double(1.0);

    classtest::Parsed parsed(abc);
    ASSERT_TRUE(parsed.ok);
    const AbcModel& m = parsed.model();
    EXPECT_EQ(m.String(0), "");
    EXPECT_EQ(m.String(empty), "");
    EXPECT_EQ(m.String(withNul), "ab");  // a NUL ends the text, not the bytes
    EXPECT_EQ(m.String(after), "after");
    EXPECT_EQ(m.String(9999), "");        // outside the pool
    EXPECT_EQ(m.Namespace(ns).kind, 0x16);
    EXPECT_EQ(m.String(m.Namespace(ns).name), "pkg");

    // TypeName takes one entry, so the QName after it keeps its number.
    ASSERT_NE(m.Multiname(tn), nullptr);
    EXPECT_EQ(m.Multiname(tn)->kind, kTypeName);
    ASSERT_NE(m.Multiname(q2), nullptr);
    EXPECT_EQ(m.Multiname(q2)->kind, kQName);
    EXPECT_EQ(m.String(m.Multiname(q2)->second), "two");
    // QNameA folds into QName.
    EXPECT_EQ(m.Multiname(qa)->kind, m.Multiname(q1)->kind);
    EXPECT_EQ(m.Multiname(qa)->first, m.Multiname(q1)->first);
    EXPECT_EQ(m.Multiname(qa)->second, m.Multiname(q1)->second);
    EXPECT_EQ(m.Multiname(rtl)->kind, kRTQNameL);
    EXPECT_EQ(m.Multiname(0), nullptr);
    EXPECT_EQ(m.Multiname(rtl + 1), nullptr);
    EXPECT_EQ(m.multinameCount, rtl + 1);
    EXPECT_EQ(m.Double(1), 1.0);
    EXPECT_EQ(m.Double(0), 0.0);
}

TEST(AbcReaderPools, EmptyPoolCountsReadNothing)
{
    // Counts 0 and 1 both read no entries; the next pool starts right after the count.
    for (uint8_t count : {0, 1}) {
        RawCursor raw({count, count, count, count, count, count, count, /*methods*/ 0, /*metadata*/ 0,
                       /*classes*/ 0, /*scripts*/ 0, /*bodies*/ 0});
        AbcModel* m = raw.cursor->ReadAbc();
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(raw.cursor->Overrun());
        EXPECT_EQ(m->strings.size(), 1u);
        EXPECT_EQ(m->ints.size(), 1u);
        EXPECT_EQ(m->namespaceSets.size(), 1u);
        EXPECT_TRUE(m->multinames.empty());
        EXPECT_TRUE(m->instances.empty());
    }
}

TEST(AbcReaderRecords, MethodInfoTraitsAndBodies)
{
    abcasm::Abc abc;
    uint32_t ns = abc.PackageNs("");
    uint32_t name = abc.QName(ns, "C");
    uint32_t intType = abc.QName(ns, "int");
    abcasm::MethodDef noParams;
    noParams.paramNamesFlag = true;
    uint32_t m0 = abc.Method(noParams);
    abcasm::MethodDef withOptions;
    withOptions.params = {intType, intType, intType};
    withOptions.options = {{abc.Int(5), abcasm::kCInt}, {abc.String("s"), abcasm::kCString}};
    uint32_t m1 = abc.Method(withOptions);

    abcasm::Trait getter = abcasm::Trait::Getter(name, m1);
    getter.attrs = 0x2;  // override
    abcasm::Trait constMeta = abcasm::Trait::Const(name, intType, 3, abcasm::kCInt);
    constMeta.metadata = {0};
    abcasm::ClassDef cls;
    cls.name = name;
    cls.iinit = m0;
    cls.traits = {abcasm::Trait::Slot(name), abcasm::Trait::Slot(name, 0, 3, abcasm::kCInt), getter, constMeta};
    cls.staticTraits = {abcasm::Trait::Method(name, m1)};
    abc.Metadata({abc.String("Meta"), {}});
    abc.Class(cls);
    abc.Body(m0, abcasm::Bytes{1, 2, 3, 4, 5});
    abc.Body(m1, abcasm::Bytes{0x47});

    classtest::Parsed parsed(abc);
    ASSERT_TRUE(parsed.ok);
    const AbcModel& m = parsed.model();
    ASSERT_EQ(m.methods.size(), 2u);
    EXPECT_TRUE(m.methods[0].hasParamNames);
    EXPECT_FALSE(m.methods[0].hasParams);
    EXPECT_TRUE(m.methods[0].paramNames.empty());
    ASSERT_EQ(m.methods[1].options.size(), 2u);
    EXPECT_EQ(m.methods[1].options[0].kind, abcasm::kCInt);
    EXPECT_EQ(m.methods[1].options[1].kind, abcasm::kCString);

    ASSERT_EQ(m.instances.size(), 1u);
    const auto& traits = m.instances[0].traits;
    ASSERT_EQ(traits.size(), 4u);
    EXPECT_EQ(traits[0].third, 0u);
    EXPECT_EQ(traits[0].valueKind, 0);
    EXPECT_EQ(traits[1].third, 3u);
    EXPECT_EQ(traits[1].valueKind, abcasm::kCInt);
    EXPECT_EQ(traits[2].kind, 2);   // override attribute not kept
    EXPECT_EQ(traits[2].third, 2u);
    EXPECT_EQ(traits[3].kind, 6);
    EXPECT_EQ(traits[3].metadataCount, 1u);

    ASSERT_EQ(m.classes.size(), 1u);
    EXPECT_FALSE(m.classes[0].hasSlotTraits);  // only a method among the static traits

    ASSERT_EQ(m.methodBodies.size(), 2u);
    EXPECT_EQ(m.methodBodies[0].codeLength, 5u);
    EXPECT_EQ(m.methodBodies[0].code[4], 5);
    EXPECT_EQ(m.methodBodies[1].method, m1);  // the next record starts right after the first
    EXPECT_EQ(m.methodBodies[1].code[0], 0x47);
    EXPECT_EQ(m.metadata.size(), 1u);
}

// Every prefix of a valid block and a few hostile counts must be read without
// leaving the buffer (the sanitizers watch) and without huge allocations.
TEST(AbcReaderBounds, CutShortAndHostileBlocks)
{
    abcasm::Abc abc;
    uint32_t ns = abc.PackageNs("a.b");
    uint32_t name = abc.QName(ns, "Cut");
    uint32_t m0 = abc.Method({});
    abcasm::ClassDef cls;
    cls.name = name;
    cls.iinit = m0;
    cls.traits = {abcasm::Trait::Slot(name, name), abcasm::Trait::Method(name, m0)};
    abc.Class(cls);
    abc.Body(m0, classtest::EmptyBody());
    Bytes body = abc.DoAbc();

    for (size_t cut = 0; cut <= body.size(); ++cut) {
        // Copy into an exactly sized buffer so any read past it is caught.
        auto heap = std::make_unique<uint8_t[]>(cut ? cut : 1);
        std::copy(body.begin(), body.begin() + static_cast<long>(cut), heap.get());
        if (cut < 6)
            continue;
        AbcCursor cursor(heap.get() + 5, heap.get() + cut, static_cast<int32_t>(cut));
        AbcModel* m = cursor.ReadAbc();
        if (cut < 9) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_LE(m->instances.size(), 1u);
        for (const AbcMethodBody& b : m->methodBodies)
            EXPECT_LE(b.code + b.codeLength, heap.get() + cut);
    }

    // A string pool that claims 2^32-1 strings, and a string longer than the block.
    for (const Bytes& tail : {Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x03, 'a'},
                              Bytes{0, 0, 0, 2, 0xFF, 0xFF, 0x03, 'a', 'b'},
                              Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00},
                              // a method with 2^32-1 parameters; a block with 2^32-1 classes
                              Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 1, 2, 3},
                              Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1, 0, 0}}) {
        RawCursor raw(tail);
        AbcModel* m = raw.cursor->ReadAbc();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(raw.cursor->Overrun());
        EXPECT_LE(m->strings.capacity(), 64u);
        EXPECT_LE(m->instances.capacity(), 64u);
        EXPECT_LE(m->methods.size(), 1u);
        EXPECT_TRUE(m->instances.empty());
        EXPECT_TRUE(m->methodBodies.empty());
    }
}

}  // namespace
