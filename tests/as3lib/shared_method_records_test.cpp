// Blocks whose many traits all name one large method: every method record is built from
// the same method_info and body, so what is derived from them is made once and shared,
// and the method texts of a class stop at a fixed size. Before, a 40 KB block of 4000
// traits over a body of 4000 slots took 6 GB.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "AbcAssembler.h"
#include "Ostrelin.h"
#include "class_fixture.h"

namespace {

// One class whose `traits` method traits all name one method of `params` untyped
// parameters, whose body declares `slots` activation slots and stores into slot 1.
abcasm::Abc ManyTraitsOneMethod(int params, int slots, int traits)
{
    abcasm::Abc abc;
    uint32_t top = abc.PackageNs("");
    abcasm::MethodDef big;
    big.params.assign(static_cast<size_t>(params), 0);
    uint32_t method = abc.Method(big);
    abcasm::ClassDef cls;
    cls.name = abc.QName(top, "C");
    cls.iinit = abc.Method({});
    uint32_t f = abc.QName(top, "f");
    for (int i = 0; i < traits; ++i)
        cls.traits.push_back(abcasm::Trait::Method(f, method));
    abc.Class(cls);
    abcasm::BodyDef body;
    body.method = method;
    abcasm::Code code;
    code.GetLocal(0).PushScope().GetLocal(0).PushByte(7).SetSlot(1).ReturnVoid();
    body.code = code.Finish();
    for (int i = 0; i < slots; ++i)
        body.traits.push_back(abcasm::Trait::Slot(abc.QName(top, "s" + std::to_string(i + 1)), 0, 0, 0,
                                                  static_cast<uint32_t>(i + 1)));
    abc.Body(body);
    return abc;
}

TEST(SharedMethodRecords, RecordsOfOneMethodShareParametersAndSlots)
{
    classtest::Parsed parsed(ManyTraitsOneMethod(3, 3, 4));
    ASSERT_TRUE(parsed.ok);
    const auto& methods = parsed.instances().at(0).methods;
    ASSERT_EQ(methods.size(), 5u);  // the constructor, then the four traits
    EXPECT_EQ(&methods[1].Params(), &methods[4].Params());
    EXPECT_EQ(methods[1].slotNames.SharedSlots(), methods[4].slotNames.SharedSlots());
    EXPECT_EQ(methods[1].Params().size(), 3u);
    EXPECT_EQ(methods[4].slotNames.Size(), 3u);

    // Sharing changes no text: every record still declares its own first slot store.
    const std::string text = parsed.RawText(0);
    const std::string method = "public function f(param1,param2,param3)\n\t\t{\n\t\t\tvar s1 = 7;return;}";
    size_t count = 0;
    for (size_t at = text.find(method); at != std::string::npos; at = text.find(method, at + 1))
        ++count;
    EXPECT_EQ(count, 4u) << text;
}

TEST(SharedMethodRecords, MethodTextsOfOneClassStayBounded)
{
    // 3000 traits x 3000 parameters: about 130 MB of headers if all were written.
    abcasm::Abc abc = ManyTraitsOneMethod(3000, 3000, 3000);
    std::vector<uint8_t> body = abc.DoAbc();
    ASSERT_LT(body.size(), 64u * 1024);
    AbcClassList* list = ParseABC(body.data(), static_cast<int>(body.size()));
    ASSERT_EQ(list->count, 1);
    const size_t size = std::strlen(list->entries[0].source);
    EXPECT_GT(size, 1u << 20);   // many complete methods are still written
    EXPECT_LT(size, 24u << 20);  // but not all of them
    FreeABC(list);
}

// The same with a long body that writes almost nothing: the text limit never stops it,
// so the walks themselves are bounded: a run walks its bodies' code a few times over,
// and the records beyond that keep their headers with empty bodies.
TEST(SharedMethodRecords, WalksOfOneBodyStayBounded)
{
    abcasm::Abc abc;
    uint32_t top = abc.PackageNs("");
    uint32_t method = abc.Method({});
    abcasm::ClassDef cls;
    cls.name = abc.QName(top, "C");
    cls.iinit = abc.Method({});
    uint32_t f = abc.QName(top, "f");
    const int traits = 400;
    for (int i = 0; i < traits; ++i)
        cls.traits.push_back(abcasm::Trait::Method(f, method));
    abc.Class(cls);
    abcasm::BodyDef body;
    body.method = method;
    body.code = classtest::EmptyBody();
    body.code.resize(2 + 60000, 0x02);  // 0x02 writes nothing
    body.code.push_back(abcasm::OpcodeByte(abcasm::Opcode::ReturnVoid));
    abc.Body(body);

    classtest::Parsed parsed(abc);
    ASSERT_TRUE(parsed.ok);
    const std::string text = parsed.RawText(0);
    size_t full = 0, empty = 0;
    const std::string header = "public function f()\n\t\t{\n\t\t\t";
    for (size_t at = text.find(header); at != std::string::npos; at = text.find(header, at + 1)) {
        const size_t bodyAt = at + header.size();
        if (text.compare(bodyAt, 8, "return;}") == 0)
            ++full;
        else if (text.compare(bodyAt, 1, "}") == 0)
            ++empty;
    }
    EXPECT_EQ(full + empty, static_cast<size_t>(traits));
    EXPECT_GT(full, 10u);                         // allowance: 1 MiB + 16 x 60 KB of code
    EXPECT_LT(full, static_cast<size_t>(traits));  // not 400 walks of 60 KB
}

}  // namespace
