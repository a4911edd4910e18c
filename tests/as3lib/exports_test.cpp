// The exported interface: ParseABC / FreeABC over whole DoABC bodies, and the shared
// library as a caller loads it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "AbcAssembler.h"
#include "Ostrelin.h"

namespace {

// Owns the list for one scope, so an ASSERT_ that returns early from a test still frees it. Keep
// one holder per list: a copy would hand the same pointer to FreeABC a second time.
struct ListHolder {
    explicit ListHolder(const abcasm::Bytes& body)
        : list(ParseABC(body.data(), static_cast<int>(body.size())))
    {
    }
    ~ListHolder() { FreeABC(list); }
    AbcClassList* list;
};

// Two classes: a.b.First and Second (no package).
abcasm::Abc TwoClasses()
{
    abcasm::Abc abc;
    abcasm::ClassDef first;
    first.name = abc.QName(abc.PackageNs("a.b"), "First");
    first.iinit = abc.Method({});
    abcasm::ClassDef second;
    second.name = abc.QName(abc.PackageNs(""), "Second");
    second.iinit = abc.Method({});
    second.traits = {abcasm::Trait::Slot(abc.QName(abc.PackageNs(""), "value"))};
    // The order of these two calls is the instance order that the tests index entries by.
    abc.Class(first);
    abc.Class(second);
    return abc;
}

TEST(ParseAbc, EntriesFollowInstanceOrder)
{
    for (uint32_t flags : {0u, 1u}) {
        // The name sits between four flag bytes and the ABC block and ends with a NUL, so the
        // block starts at offset 5 for the empty name and at 4 + 30 + 1 = 35 for the long one.
        for (const std::string& name : {std::string(), std::string("frame1/script with a long name")}) {
            // The body is a temporary that is gone after this statement, so the texts read below
            // must belong to the list and not point into the input.
            ListHolder result(TwoClasses().DoAbc(flags, name));
            ASSERT_NE(result.list, nullptr);
            ASSERT_EQ(result.list->count, 2);
            const AbcClassEntry& first = result.list->entries[0];
            const AbcClassEntry& second = result.list->entries[1];
            EXPECT_STREQ(first.package, "a.b");
            EXPECT_STREQ(first.name, "First");
            EXPECT_STREQ(second.package, "");
            EXPECT_STREQ(second.name, "Second");
            std::string source = second.source;
            EXPECT_NE(source.find("class Second"), std::string::npos) << source;
            EXPECT_NE(source.find("var value"), std::string::npos) << source;
            EXPECT_NE(source.find("\r\n"), std::string::npos);  // formatted with CRLF line ends
            EXPECT_NE(std::string(first.source).find("package a.b"), std::string::npos);
        }
    }
}

TEST(ParseAbc, OnlyVersion46_16IsRead)
{
    struct Case {
        uint16_t minor, major;
        int count;
    };
    // Minor comes first in each entry: {16, 46} is version 46.16. The next two change one half at
    // a time, so both halves have to be compared.
    for (const Case& c : {Case{16, 46, 2}, Case{16, 47, 0}, Case{17, 46, 0}, Case{0, 0, 0}}) {
        abcasm::Abc abc = TwoClasses();
        abc.minor = c.minor;
        abc.major = c.major;
        ListHolder result(abc.DoAbc());
        ASSERT_NE(result.list, nullptr);
        EXPECT_EQ(result.list->count, c.count) << c.major << "." << c.minor;
        if (c.count == 0) {
            EXPECT_EQ(result.list->entries, nullptr);
        }
    }
}

TEST(ParseAbc, BodiesWithoutClassesOrWithoutABlock)
{
    ListHolder empty(abcasm::Abc().DoAbc());
    EXPECT_EQ(empty.list->count, 0);

    // Each body stops one step further into the header. The last holds minor 16 as the
    // little-endian bytes 0x10 0x00 and ends before the major.
    const abcasm::Bytes broken[] = {
        {},                            // nothing
        {1, 0, 0, 0},                  // flags only
        {1, 0, 0, 0, 'n', 'a', 'm'},   // name without its NUL
        {1, 0, 0, 0, 0},               // empty name, no block
        {1, 0, 0, 0, 0, 0x10, 0x00},   // half a version
    };
    for (const abcasm::Bytes& body : broken) {
        // Exactly sized copies, so a read past the end is caught.
        std::unique_ptr<unsigned char[]> copy(new unsigned char[body.size() + 1]);
        // memcpy must not be given a null pointer even for zero bytes, and data() of an empty body
        // may be null.
        if (!body.empty())
            std::memcpy(copy.get(), body.data(), body.size());
        AbcClassList* list = ParseABC(copy.get(), static_cast<int>(body.size()));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count, 0);
        FreeABC(list);
    }
    // A null pointer has to win over the length beside it; the result is an empty list, freed like
    // any other.
    AbcClassList* list = ParseABC(nullptr, 100);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0);
    FreeABC(list);
    FreeABC(nullptr);
}

TEST(ParseAbc, CutShortBodiesNeverReadPastTheirLength)
{
    abcasm::Bytes body = TwoClasses().DoAbc();
    for (size_t cut = 0; cut < body.size(); ++cut) {
        std::unique_ptr<unsigned char[]> copy(new unsigned char[cut ? cut : 1]);
        std::memcpy(copy.get(), body.data(), cut);
        AbcClassList* list = ParseABC(copy.get(), static_cast<int>(cut));
        ASSERT_NE(list, nullptr);
        // A cut may still leave a class readable, so the count is only bounded here; an entry that
        // is reported must have all three texts.
        EXPECT_LE(list->count, 2);
        for (int i = 0; i < list->count; ++i) {
            EXPECT_NE(list->entries[i].package, nullptr);
            EXPECT_NE(list->entries[i].name, nullptr);
            EXPECT_NE(list->entries[i].source, nullptr);
        }
        FreeABC(list);
    }
}

// The library as the program uses it: load by path, bind both functions, call,
// unload, and load again.
TEST(ParseAbc, LoadsCallsAndUnloadsTheSharedLibrary)
{
    const std::string path = std::string(RW_OUTPUT_DIR) + "/libOstrelin.so";
    abcasm::Bytes body = TwoClasses().DoAbc();
    for (int round = 0; round < 2; ++round) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto parse = reinterpret_cast<ParseABCProc>(dlsym(handle, "ParseABC"));
        auto release = reinterpret_cast<FreeABCProc>(dlsym(handle, "FreeABC"));
        ASSERT_NE(parse, nullptr);
        ASSERT_NE(release, nullptr);
        // dlsym finds exported symbols only. The string is a mangled name and has to follow a
        // rename of the function, or the check passes without testing anything.
        EXPECT_EQ(dlsym(handle, "_ZN8Ostrelin9AbcCursor7ReadU30Ev"), nullptr);  // internals stay hidden
        AbcClassList* list = parse(body.data(), static_cast<int>(body.size()));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count, 2);
        // Release has to come before dlclose, because the code it runs is unmapped with the
        // library.
        release(list);
        release(nullptr);
        EXPECT_EQ(dlclose(handle), 0);
        // Really unloaded: nothing keeps the library in memory after the last close.
        void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        // RTLD_NOLOAD loads nothing and returns a handle only if the library is still resident.
        // Such a handle counts as another open, hence the dlclose below.
        EXPECT_EQ(still, nullptr);
        if (still)
            dlclose(still);
    }
}

}  // namespace
