// Resource tree nodes: their links and type codes, the script texts they compose (equal to
// what the decompilers give for the same bytes, with the movie's own version), their code
// blocks, and one build of each text however many threads ask at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FilePaths.h"
#include "ResourceTreeItems.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "ScriptLibraries.h"
#include "ProgramDirScope.h"
#include "ScriptFixtures.h"
#include "TempFolder.h"

using namespace ResourceTreeItem;
using apptest::ProgramDirScope;
using Code = std::vector<unsigned char>;

namespace {

// Wraps hand-written byte blocks in small tag and character models, hangs script nodes over them
// and compares each node's GetScript and GetByteCode with a fixed header plus what the script
// libraries return for the same bytes. Blocks only borrow their bytes and nodes are given raw
// pointers to the models, so the bytes must outlive the models and the models the nodes. Tests
// that need real script text first point the program folder at the build output with
// ProgramDirScope. SlowNode replaces the library-backed nodes where the number of builds matters.
const Code& kTrace = apptest::kTraceAction;
// play(); as one plain record stream, and as the last condition-action record.
const Code kPlay = {0x06, 0x00};
// The leading 0x0000 is the offset to the next record, zero because this is the last one. 0x0008
// is the release condition, and play with its end action follows.
const Code kPlayOnRelease = {0x00, 0x00, 0x08, 0x00, 0x06, 0x00};
// onClipEvent (load) { play(); }: event flags 2 bytes wide up to version 5, 4 from 6 on.
const Code kClipEventsWide = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x06, 0, 0, 0, 0, 0};
// Three flag fields, each two bytes shorter, make this 14 bytes against the 20 of the wide form: 2
// reserved, 2 for all events, 2 for load, 4 for the size, 2 of code and a 2-byte zero end mark.
const Code kClipEventsNarrow = {0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0x06, 0, 0, 0};

// Asks the library directly, without a node, so the expected text does not depend on the node
// under test. The kind follows the block's layout: 0 for plain records, 1 for button conditions, 2
// for clip events. The result depends on the ProgramDirScope in force at the time of the call.
std::string Decompiled(const Code& code, int kind, int version)
{
    return ReadActionScriptText(code.data(), static_cast<int>(code.size()), kind, version);
}

// The block points at the vector's own bytes, which ByteCodeIsAViewOfTheModelsBlock checks by
// comparing addresses. A vector holding bytes must therefore outlive the block and must not be
// resized meanwhile.
void Borrow(SWF_BinaryCode& block, const Code& code)
{
    block.SetBorrowed(code.data(), static_cast<int32_t>(code.size()));
}

std::unique_ptr<SWFMovieData::CMovieClip> Sprite(int id, const Code& initActions)
{
    auto sprite = std::make_unique<SWFMovieData::CMovieClip>();
    sprite->spriteFlag = 1;
    sprite->characterId = id;
    // With no code the block stays as constructed, which is the state the header-only tests want.
    if (!initActions.empty())
        Borrow(sprite->initActions, initActions);
    return sprite;
}

std::unique_ptr<TagDoAction> DoAction(const Code& code)
{
    auto tag = std::make_unique<TagDoAction>();
    if (!code.empty())
        Borrow(tag->m_actions, code);
    return tag;
}

std::unique_ptr<TagPlaceObject2> PlacementWithClipActions(int characterId, const Code& code)
{
    auto tag = std::make_unique<TagPlaceObject2>();
    tag->SetCharacterId(static_cast<uint16_t>(characterId));
    // The flag is set even when the code is empty, so a placement that announces clip actions but
    // holds no bytes can be tested too.
    tag->m_hasClipActions = 1;
    Borrow(tag->m_clipActions, code);
    return tag;
}

// The tag type passed as Button decides how the node reads the block: for TagDefineButton2 the
// tests expect the text of kind 1, for TagDefineButton that of kind 0.
template <typename Button>
std::unique_ptr<SWFMovieData::CBtn> NewButton(int id, const Code& code)
{
    auto button = std::make_unique<SWFMovieData::CBtn>(new Button());
    button->characterId = id;
    if (!code.empty())
        Borrow(button->actions, code);
    return button;
}

// A node that counts its builds and takes its time over each.
class SlowNode : public CScriptItem {
public:
    explicit SlowNode(std::string result) : m_result(std::move(result)) {}
    ItemType GetType() const override { return ItemType::kScripts; }
    std::atomic<int> builds{0};

protected:
    bool BuildScript(std::string& text) override
    {
        ++builds;
        // Keeps the build open long enough for the other threads to ask while it is still running.
        // Without the pause the first thread could finish before the others start, and
        // simultaneous requests would hardly be tested.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = m_result;
        // False for an empty text means there is nothing to keep, so the next GetScript builds
        // again.
        return !text.empty();
    }

private:
    std::string m_result;
};

}  // namespace

TEST(ResourceTreeNodes, LinksTypesAndFolderTitles)
{
    auto root = std::make_unique<CFolderItem>(FolderKind::kRoot);
    // AddChild takes ownership and returns a plain pointer to the stored child, which stays usable
    // as long as root lives.
    CTreeItem* sprites = root->AddChild(std::make_unique<CFolderItem>(FolderKind::kSprites));
    CTreeItem* sprite = sprites->AddChild(std::make_unique<CCharacterItem>(4));
    CTreeItem* frame = sprite->AddChild(std::make_unique<CFrameItem>(4, 2));
    // A null child is refused. Had it been stored, the child count checked below would be 2
    // instead of 1.
    EXPECT_EQ(root->AddChild(nullptr), nullptr);
    EXPECT_EQ(frame->GetParent(), sprite);
    EXPECT_EQ(sprite->GetParent(), sprites);
    EXPECT_EQ(root->GetParent(), nullptr);
    ASSERT_EQ(root->GetChildren().size(), 1u);
    // The type codes are compared as plain numbers, so renumbering the enum makes this test fail
    // even though all the code still compiles.
    EXPECT_EQ(static_cast<int>(root->GetType()), 1);
    EXPECT_EQ(static_cast<int>(sprite->GetType()), 2);
    EXPECT_EQ(static_cast<const CCharacterItem*>(sprite)->GetCharacterIndex(), 4);
    EXPECT_EQ(static_cast<int>(frame->GetType()), 3);
    EXPECT_EQ(static_cast<const CFrameItem*>(frame)->GetFrame(), 2);
    EXPECT_EQ(static_cast<int>(CMissTagItem(nullptr).GetType()), 13);

    const std::pair<FolderKind, const char*> titles[] = {
        {FolderKind::kRoot, ""},           {FolderKind::kShapes, "Shape"},  {FolderKind::kMorphShapes, "Morph Shape"},
        {FolderKind::kPictures, "Image"},  {FolderKind::kFonts, "Font"},    {FolderKind::kTexts, "Text"},
        {FolderKind::kSounds, "Sound"},    {FolderKind::kVideos, "Video"},  {FolderKind::kSprites, "Sprite"},
        {FolderKind::kButtons, "Button"},  {FolderKind::kFrames, "Frame"},  {FolderKind::kScripts, "Action"},
        {FolderKind::kUnknownTags, "Missing Tag"},
    };
    for (const auto& [kind, title] : titles)
        EXPECT_EQ(GetFolderTitle(kind), title) << static_cast<int>(kind);
    // A number without a title gives an empty string, just as the root does.
    EXPECT_EQ(GetFolderTitle(static_cast<FolderKind>(14)), "");
}

TEST(ResourceTreeNodes, ActionNodesShowTheDecompilersTextForTheMoviesVersion)
{
    ProgramDirScope program(RW_OUTPUT_DIR);
    // Stops the test at once if the library cannot be used; otherwise both sides of a comparison
    // could shrink to the bare header and still be equal.
    ASSERT_NE(Decompiled(kTrace, 0, 7).find("trace"), std::string::npos) << "the decompiler is not usable";

    const auto sprite = Sprite(12, kTrace);
    const auto doAction = DoAction(kTrace);
    const auto placement = PlacementWithClipActions(7, kClipEventsNarrow);
    const auto button2 = NewButton<TagDefineButton2>(5, kPlayOnRelease);
    const auto button1 = NewButton<TagDefineButton>(6, kPlay);
    struct Case {
        const char* name;
        std::unique_ptr<CScriptItem> node;
        std::string expected;
    };
    // Each node gets its own version and the expected text is made with the same one, except for
    // the clip actions, so a node that ignored its version would show up there.
    Case cases[] = {
        {"init action, version 6", std::make_unique<CInitClipActionItem>(sprite.get(), 6),
         "// Initial MovieClip Action of sprite 12\r\n" + Decompiled(kTrace, 0, 6)},
        {"DoAction, version 5", std::make_unique<CDoActionItem>(3, doAction.get(), 5),
         "//  DoAction\r\n" + Decompiled(kTrace, 0, 5)},
        // The narrow clip events of version 5 read like the wide ones of version 6.
        {"clip actions, version 5", std::make_unique<CClipActionItem>(3, placement.get(), 5),
         "//  onClipEvent of sprite 7 in frame 3\r\n" + Decompiled(kClipEventsWide, 2, 6)},
        {"DefineButton2 conditions", std::make_unique<CButtonActionItem>(button2.get(), 8),
         "//  Action in button 5\r\n\r\n" + Decompiled(kPlayOnRelease, 1, 8)},
        {"DefineButton plain records", std::make_unique<CButtonActionItem>(button1.get(), 4),
         "//  Action in button 6\r\n\r\n" + Decompiled(kPlay, 0, 4)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node->GetScript(), c.expected);
        // With a header of one line, a bare header fails: "//  DoAction\r\n" is 14 characters
        // long, its line end is found at 12, and 14 is not greater than 12 + 2.
        EXPECT_GT(c.expected.size(), c.expected.find("\r\n") + 2) << "the decompiler gave nothing";
    }
    // The equality above would also hold for two equally wrong texts, so the event name itself is
    // looked for.
    EXPECT_NE(cases[2].expected.find("load"), std::string::npos) << cases[2].expected;
    EXPECT_NE(cases[4].expected.find("play"), std::string::npos) << cases[4].expected;
}

// The table runs without a ProgramDirScope, since the expected headers are the same whether or not
// a library is found.
TEST(ResourceTreeNodes, NodesWithoutCodeShowTheirHeaderOnly)
{
    const auto sprite = Sprite(12, {});
    const auto doAction = DoAction({});
    auto placement = PlacementWithClipActions(9, {});
    const auto button = NewButton<TagDefineButton2>(5, {});
    struct Case {
        const char* name;
        std::unique_ptr<CScriptItem> node;
        const char* expected;
    };
    const Case cases[] = {
        {"init action", std::make_unique<CInitClipActionItem>(sprite.get(), 7),
         "// Initial MovieClip Action of sprite 12\r\n"},
        {"DoAction", std::make_unique<CDoActionItem>(1, doAction.get(), 7), "//  DoAction\r\n"},
        {"clip actions", std::make_unique<CClipActionItem>(2, placement.get(), 7),
         "//  onClipEvent of sprite 9 in frame 2\r\n"},
        {"button", std::make_unique<CButtonActionItem>(button.get(), 7), "//  Action in button 5\r\n\r\n"},
        {"null model pointers", std::make_unique<CDoActionItem>(1, nullptr, 7), "//  DoAction\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node->GetScript(), c.expected);
    }

    // Without the library every action node shows its header alone.
    apptest::TempFolder empty;
    // From here on the program folder holds no library, so a block that does have code also falls
    // back to the header.
    ProgramDirScope program(empty.Path());
    const auto withCode = DoAction(kTrace);
    EXPECT_EQ(CDoActionItem(1, withCode.get(), 7).GetScript(), "//  DoAction\r\n");
}

TEST(ResourceTreeNodes, TimelineAndFrameTextsJoinTheirChildrenInTreeOrder)
{
    ProgramDirScope program(RW_OUTPUT_DIR);
    const auto sprite = Sprite(12, kTrace);
    // The two placements differ only in their character numbers, 7 and 8, so their headers differ
    // and swapped children would be noticed.
    const auto first = PlacementWithClipActions(7, kClipEventsWide);
    const auto second = PlacementWithClipActions(8, kClipEventsWide);
    const auto doAction = DoAction(kPlay);

    CScriptsItem scripts(sprite.get());
    auto* init = static_cast<CScriptItem*>(scripts.AddChild(std::make_unique<CInitClipActionItem>(sprite.get(), 7)));
    auto* frame = static_cast<CScriptItem*>(scripts.AddChild(std::make_unique<CFrameScriptsItem>(3)));
    auto* clip1 = static_cast<CScriptItem*>(frame->AddChild(std::make_unique<CClipActionItem>(3, first.get(), 7)));
    auto* clip2 = static_cast<CScriptItem*>(frame->AddChild(std::make_unique<CClipActionItem>(3, second.get(), 7)));
    auto* action = static_cast<CScriptItem*>(frame->AddChild(std::make_unique<CDoActionItem>(3, doAction.get(), 7)));

    // A frame puts its children's texts directly after one another, with no separator, in the
    // order in which they were added.
    const std::string frameText =
        "//  Action in frame 3\r\n" + clip1->GetScript() + clip2->GetScript() + action->GetScript();
    EXPECT_EQ(frame->GetScript(), frameText);
    // Unlike a frame, the timeline adds an empty line end after each child, here once after the
    // init action and once after the whole frame text.
    EXPECT_EQ(scripts.GetScript(), "//  Action in sprite 12\r\n\r\n" + init->GetScript() + "\r\n" + frameText + "\r\n");

    // A clip whose spriteFlag was not set counts as the main timeline and is titled without a
    // number.
    SWFMovieData::CMovieClip mainTimeline;
    EXPECT_EQ(CScriptsItem(&mainTimeline).GetScript(), "//  Action in Main Movie\r\n\r\n");
    EXPECT_EQ(CFrameScriptsItem(4).GetScript(), "//  Action in frame 4\r\n");
}

TEST(ResourceTreeNodes, ActionScript3TextsFollowThePackageTree)
{
    CDoABCItem doAbc(nullptr);
    // An empty package name puts the class directly under the DoABC node, and a dotted one makes
    // one node per part. Empty parts are skipped, so "p..q." leads to the same q node as "p.q".
    InsertAbcClasses(doAbc, {{"", "A", "class A {}\r\n"}, {"p.q", "B", "class B {}\r\n"}, {"p..q.", "C", "class C {}\r\n"}});
    // A, then package p with q below it, which holds B and C.
    ASSERT_EQ(doAbc.GetChildren().size(), 2u);
    auto* a = static_cast<CAS3ClassItem*>(doAbc.GetChildren()[0].get());
    auto* p = static_cast<CAS3PackageItem*>(doAbc.GetChildren()[1].get());
    ASSERT_EQ(p->GetChildren().size(), 1u);
    auto* q = static_cast<CAS3PackageItem*>(p->GetChildren()[0].get());
    ASSERT_EQ(q->GetChildren().size(), 2u);
    EXPECT_EQ(p->GetText(), "p");
    EXPECT_EQ(q->GetFullName(), "p.q");
    EXPECT_EQ(p->GetFullName(), "p");
    EXPECT_EQ(a->GetText(), "A");

    const std::string textA = "//  class A\r\nclass A {}\r\n";
    const std::string textB = "//  class B\r\nclass B {}\r\n";
    const std::string textC = "//  class C\r\nclass C {}\r\n";
    EXPECT_EQ(a->GetScript(), textA);
    const std::string textQ = "//  Package p.q\r\n" + textB + "\r\n" + textC + "\r\n";
    EXPECT_EQ(q->GetScript(), textQ);
    // A package without classes writes no header line of its own; it only passes on its child's
    // text with a line end after it.
    EXPECT_EQ(p->GetScript(), textQ + "\r\n") << "p has no classes of its own";
    // The line ends add up by level: one from q after class C, one from p after q, and one from
    // the DoABC node after p. The DoABC node adds no header.
    EXPECT_EQ(doAbc.GetScript(), textA + "\r\n" + textQ + "\r\n" + "\r\n");

    CDoABCItem empty(nullptr);
    InsertAbcClasses(empty, std::vector<AbcClassText>{});
    EXPECT_EQ(empty.GetScript(), "");
}

TEST(ResourceTreeNodes, ClassNodesFromTheRealLibraryShareTheBlock)
{
    ProgramDirScope program(RW_OUTPUT_DIR);
    const Code body = apptest::TwoClassesBody();
    // The tag as it stands in a file: long header, then the body.
    Code raw = {static_cast<unsigned char>((82 << 6) | 0x3F), static_cast<unsigned char>(82 >> 2), 0, 0, 0, 0};
    // The first two bytes hold 82 * 64 + 63 = 0x14BF, low byte first, where 63 announces a 32-bit
    // length. Only the two low bytes of that length are filled, so the body must stay below 65536
    // bytes.
    raw[2] = static_cast<unsigned char>(body.size());
    raw[3] = static_cast<unsigned char>(body.size() >> 8);
    raw.insert(raw.end(), body.begin(), body.end());
    TagDoABC tag;
    // The 6 is the length of the header, so GetBody starts at the first byte of the body, as the
    // comparison with body further down needs.
    tag.SetRaw(82, static_cast<int>(body.size()), raw.data(), 6);
    tag.m_actions.SetBorrowed(tag.GetBody(), tag.GetLength());

    CDoABCItem doAbc(&tag);
    InsertAbcClasses(doAbc, &tag);
    const std::vector<AbcClassText> classes = ReadAbcClassTexts(body.data(), static_cast<int>(body.size()));
    ASSERT_EQ(classes.size(), 2u);
    ASSERT_EQ(doAbc.GetChildren().size(), 2u);
    // First belongs to package a.b and so sits two package nodes deep, while Second has no package
    // and hangs directly under the DoABC node.
    auto* packageA = doAbc.GetChildren()[0].get();
    auto* secondNode = static_cast<CAS3ClassItem*>(doAbc.GetChildren()[1].get());
    ASSERT_EQ(packageA->GetChildren().size(), 1u);
    auto* packageB = packageA->GetChildren()[0].get();
    ASSERT_EQ(packageB->GetChildren().size(), 1u);
    auto* firstNode = static_cast<CAS3ClassItem*>(packageB->GetChildren()[0].get());
    EXPECT_EQ(firstNode->GetScript(), "//  class First\r\n" + classes[0].source);
    EXPECT_EQ(secondNode->GetScript(), "//  class Second\r\n" + classes[1].source);

    // A class has no block of its own: its node hands out the whole block of the DoABC node above
    // it, so both classes and the DoABC node give the same bytes.
    for (const CScriptItem* node : {static_cast<CScriptItem*>(firstNode), static_cast<CScriptItem*>(secondNode),
                                    static_cast<CScriptItem*>(&doAbc)}) {
        SWF_BinaryCode code;
        ASSERT_TRUE(node->GetByteCode(&code));
        EXPECT_EQ(Code(code.m_data, code.m_data + code.m_length), body);
        EXPECT_EQ(code.m_owned, 0);
    }
    // A refused request must leave the caller's block alone, so one object serves both calls and
    // is checked afterwards.
    SWF_BinaryCode untouched;
    EXPECT_FALSE(static_cast<CScriptItem*>(packageA)->GetByteCode(&untouched));
    EXPECT_FALSE(CAS3ClassItem("Loose", "").GetByteCode(&untouched)) << "no DoABC ancestor";
    EXPECT_EQ(untouched.m_data, nullptr);
}

TEST(ResourceTreeNodes, ByteCodeIsAViewOfTheModelsBlock)
{
    const auto sprite = Sprite(3, kTrace);
    const auto doAction = DoAction(kPlay);
    const auto placement = PlacementWithClipActions(7, kClipEventsWide);
    const auto button = NewButton<TagDefineButton2>(5, kPlayOnRelease);
    struct Case {
        const char* name;
        std::unique_ptr<CScriptItem> node;
        const Code* expected;  // null: no block of its own
    };
    // The timeline node gets the same sprite as the init action node but reports no block, because
    // the sprite's init actions belong to the init action node alone.
    const Case cases[] = {
        {"init action", std::make_unique<CInitClipActionItem>(sprite.get(), 7), &kTrace},
        {"DoAction", std::make_unique<CDoActionItem>(1, doAction.get(), 7), &kPlay},
        {"clip actions", std::make_unique<CClipActionItem>(1, placement.get(), 7), &kClipEventsWide},
        {"button", std::make_unique<CButtonActionItem>(button.get(), 7), &kPlayOnRelease},
        {"timeline", std::make_unique<CScriptsItem>(sprite.get()), nullptr},
        {"frame", std::make_unique<CFrameScriptsItem>(1), nullptr},
        {"package", std::make_unique<CAS3PackageItem>("p"), nullptr},
        {"DoAction without tag", std::make_unique<CDoActionItem>(1, nullptr, 7), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SWF_BinaryCode code;
        const bool has = c.node->GetByteCode(&code);
        ASSERT_EQ(has, c.expected != nullptr);
        if (has) {
            // Equal contents would not be enough here: the address must be that of the test's own
            // vector.
            EXPECT_EQ(code.m_data, c.expected->data()) << "a view, not a copy";
            EXPECT_EQ(code.m_length, static_cast<int32_t>(c.expected->size()));
            EXPECT_EQ(code.m_owned, 0);
        } else {
            EXPECT_EQ(code.m_data, nullptr);
        }
    }
}

TEST(ResourceTreeNodes, EachTextIsBuiltOnceWhoeverAsks)
{
    SlowNode node("text");
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] { good += node.GetScript() == "text"; });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 8);
    // Eight requests and one build mean that threads arriving during the build wait for it and
    // then share its result.
    EXPECT_EQ(node.builds.load(), 1);

    // An empty result is tried again on the next request.
    SlowNode empty("");
    EXPECT_EQ(empty.GetScript(), "");
    EXPECT_EQ(empty.GetScript(), "");
    EXPECT_EQ(empty.builds.load(), 2);
}

TEST(ResourceTreeNodes, ScriptsFromManyThreadsMatchTheSingleThreadedText)
{
    ProgramDirScope program(RW_OUTPUT_DIR);
    const auto sprite = Sprite(12, kTrace);
    const std::string expected = "// Initial MovieClip Action of sprite 12\r\n" + Decompiled(kTrace, 0, 7);
    std::vector<std::unique_ptr<CInitClipActionItem>> nodes;
    for (int i = 0; i < 4; ++i)
        nodes.push_back(std::make_unique<CInitClipActionItem>(sprite.get(), 7));
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    // Eight threads share four nodes: threads 1 and 5 both use nodes[1], while thread 2 uses
    // another node at the same time. This covers both one shared text and parallel library calls.
    // t is captured by value because the loop goes on changing it.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { good += nodes[static_cast<size_t>(t) % nodes.size()]->GetScript() == expected; });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 8);
}
