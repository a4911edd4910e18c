// The installed font list over fontconfig. The set-up script installs DejaVu and
// WenQuanYi Micro Hei; the tests name only those families.
#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "SystemFontList.h"

namespace {

// The size check must come first: with a tail longer than the text the unsigned subtraction would
// wrap, and compare throws std::out_of_range for a start past the end.
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

using InstalledFontListTest = FontRegistryTest;

TEST_F(InstalledFontListTest, IsBuiltOnceAndRegistered)
{
    CSystemFontList* list = CSystemFontList::GetInstance();
    ASSERT_NE(list, nullptr);
    // A second call must answer the same pointer, and the registry must hold that pointer under
    // the class name, so both ways of reaching the list share one object.
    EXPECT_EQ(CSystemFontList::GetInstance(), list);
    EXPECT_EQ(CSingletonRegistry::Find("CSystemFontList"), list);
    EXPECT_FALSE(list->entries.empty());
}

TEST_F(InstalledFontListTest, FindsFamilyWrittenInOtherCaseWithRegularFaceFirst)
{
    CSystemFontList* list = CSystemFontList::GetInstance();
    SystemFontEntry* entry = list->FindFont("dejavu SANS");
    // Stops the test here on a failed lookup, since the lines below dereference the entry.
    ASSERT_NE(entry, nullptr);
    // The entry keeps the font's own spelling of the family, not the spelling of the request.
    EXPECT_EQ(entry->family, "DejaVu Sans");
    ASSERT_FALSE(entry->faces.empty());
    EXPECT_EQ(entry->faces.front().style, 0);
    // Only the end of the path is compared, so the test does not depend on the folder the fonts
    // are installed in.
    EXPECT_TRUE(EndsWith(entry->faces.front().path, "/DejaVuSans.ttf")) << entry->faces.front().path;
    EXPECT_EQ(entry->faces.front().faceIndex, 0);

    // The bold face may stand anywhere in the list, so it is searched for; only the place of the
    // regular face is fixed.
    bool hasBold = false;
    for (const SystemFontFace& face : entry->faces)
        if (face.style == kFontStyleBold && EndsWith(face.path, "/DejaVuSans-Bold.ttf"))
            hasBold = true;
    EXPECT_TRUE(hasBold);

    // DejaVu Sans: OS/2 Windows ascent 1901, descent 483 at 2048 units per em.
    EXPECT_EQ(entry->ascent, 1901);
    EXPECT_EQ(entry->descent, 483);
    // The leading is what ascent and descent together take beyond the em: 1901 + 483 - 2048 = 336.
    EXPECT_EQ(entry->leading, 1901 + 483 - 2048);
    // An installed family name is a prefix of this one, so a lookup that matched only the
    // beginning would wrongly succeed.
    EXPECT_EQ(list->FindFont("DejaVu Sans Nonexistent"), nullptr);
}

TEST_F(InstalledFontListTest, LanguageCodesOfInstalledFamilies)
{
    CSystemFontList* list = CSystemFontList::GetInstance();
    EXPECT_EQ(list->GetLanguageCode("DejaVu Sans"), 1);
    EXPECT_EQ(list->GetLanguageCode("WenQuanYi Micro Hei"), 4);
    // A family that the list does not hold gives 0, which differs from the codes of both installed
    // families above.
    EXPECT_EQ(list->GetLanguageCode("No Such Family Anywhere"), 0);
}

TEST_F(InstalledFontListTest, FacesOfOneCollectionFileKeepTheirIndex)
{
    CSystemFontList* list = CSystemFontList::GetInstance();
    const SystemFontEntry* mono = list->FindFont("WenQuanYi Micro Hei Mono");
    const SystemFontEntry* plain = list->FindFont("WenQuanYi Micro Hei");
    ASSERT_TRUE(mono != nullptr && plain != nullptr);
    ASSERT_FALSE(mono->faces.empty());
    ASSERT_FALSE(plain->faces.empty());
    // Both families come from the same file, so the path alone cannot tell them apart; the face
    // index, 0 against 1, does.
    EXPECT_EQ(mono->faces.front().path, plain->faces.front().path);
    EXPECT_EQ(plain->faces.front().faceIndex, 0);
    EXPECT_EQ(mono->faces.front().faceIndex, 1);
}

TEST_F(InstalledFontListTest, DefaultFamilyIsAnInstalledFamily)
{
    CSystemFontList* list = CSystemFontList::GetInstance();
    ASSERT_FALSE(list->defaultFamily.empty());
    // The default must be found by the list's own lookup; its name is left open because it depends
    // on the machine.
    EXPECT_NE(list->FindFont(list->defaultFamily), nullptr) << list->defaultFamily;
}

TEST_F(InstalledFontListTest, ListRegisteredByCallerIsUsedAndNotOwned)
{
    CSystemFontList mine(CSystemFontList::Contents::Empty);
    SystemFontEntry family;
    family.family = "Caller Font";
    family.languageCode = 3;
    mine.AddFace(family, SystemFontFace{"/nowhere/caller.ttf", -1, 0});
    mine.AddFace(family, SystemFontFace{"/nowhere/caller-bold.ttf", -1, kFontStyleBold});
    // Registration has to precede GetInstance, which then answers this object instead of building
    // a list of the installed fonts.
    CSingletonRegistry::Register(&mine, "CSystemFontList", 0);

    CSystemFontList* list = CSystemFontList::GetInstance();
    EXPECT_EQ(list, &mine);
    // Two AddFace calls with the same family make one entry holding two faces, not two entries.
    ASSERT_EQ(mine.entries.size(), 1u);
    EXPECT_EQ(mine.entries.front().faces.size(), 2u);
    EXPECT_EQ(list->GetLanguageCode("CALLER FONT"), 3);
    EXPECT_EQ(list->FindFont("DejaVu Sans"), nullptr);
    CSingletonRegistry::Clear();   // must not delete the caller's list
    // The list lives on the stack, so deleting it in Clear would be invalid; reading it afterwards
    // checks that it is still intact.
    EXPECT_EQ(mine.entries.size(), 1u);
}

TEST(FamilyNameTest, CaseIsIgnoredOnlyWholeCharacterByCharacter)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // ASCII letters match in either case, while the multi-byte UTF-8 characters must be identical:
    // the fourth pair differs only in its last byte, 0x89 against 0x8A, and is unequal.
    const Case cases[] = {
        {"Arial", "ARIAL", true},
        {"Arial", "Arial Black", false},
        {"\xE6\x96\x87\xE6\xB3\x89 Abc", "\xE6\x96\x87\xE6\xB3\x89 aBC", true},
        {"\xE6\x96\x87\xE6\xB3\x89", "\xE6\x96\x87\xE6\xB3\x8A", false},
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FamilyNamesEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(LanguageOfFamilyTest, CodeFromCoveredLanguagesAndNameLanguages)
{
    struct Case {
        std::vector<const char*> covered;
        std::vector<std::string> nameLanguages;
        SwfLanguage expected;
    };
    // A single covered CJK language decides the code even beside "en", and none gives Latin. When
    // all four are covered the name languages decide, whatever their order: "zh-tw" before "zh-cn"
    // still gives Simplified Chinese, and "en" alone gives Japanese.
    const Case cases[] = {
        {{"en", "fr", "ru"}, {"en"}, SwfLanguage::Latin},
        {{}, {}, SwfLanguage::Latin},
        {{"en", "ja"}, {"en"}, SwfLanguage::Japanese},
        {{"ko"}, {"en"}, SwfLanguage::Korean},
        {{"zh-cn"}, {"en"}, SwfLanguage::SimplifiedChinese},
        {{"zh-tw"}, {"en"}, SwfLanguage::TraditionalChinese},
        // A family covering every CJK language is taken by the languages of its names.
        {{"ja", "ko", "zh-cn", "zh-tw"}, {"en", "zh-tw", "zh-cn"}, SwfLanguage::SimplifiedChinese},
        {{"ja", "ko", "zh-cn", "zh-tw"}, {"en", "ko"}, SwfLanguage::Korean},
        {{"ja", "ko", "zh-cn", "zh-tw"}, {"en"}, SwfLanguage::Japanese},
        // Another territory of Chinese is not one of the SWF languages.
        {{"zh-hk"}, {"en"}, SwfLanguage::Latin},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh set, as languages added to a shared one would carry over into the
        // next case.
        FcLangSet* set = FcLangSetCreate();
        for (const char* lang : c.covered)
            FcLangSetAdd(set, reinterpret_cast<const FcChar8*>(lang));
        // A failed EXPECT lets the loop go on, so the set is still destroyed. The message tests
        // for an empty vector first because back() on one is undefined.
        EXPECT_EQ(LanguageOfFamily(set, c.nameLanguages), c.expected)
            << (c.covered.empty() ? "(none)" : c.covered.back());
        FcLangSetDestroy(set);
    }
}

}  // namespace
