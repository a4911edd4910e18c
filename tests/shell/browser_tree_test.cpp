// The resource browser without a window: the tree filled from a parsed movie, its check
// boxes, what Extract collects, item captions, what a selection shows, the movie
// information values and the explorer's folder history.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BrowserFixture.h"
#include "FolderHistory.h"
#include "MovieInfoRows.h"
#include "ResourceTreeModel.h"
#include "SelectionPlan.h"
#include "SWFTags.h"

using namespace ResourceTreeItem;
using rwbrowser::CheckState;
using rwbrowser::CResourceTreeModel;

namespace {

std::vector<std::string> ChildTexts(const CTreeItem* node)
{
    std::vector<std::string> texts;
    for (const auto& child : node->GetChildren())
        texts.push_back(child->GetText());
    return texts;
}

// The first node in tree order whose caption is path.
CTreeItem* FindByPath(const CResourceTreeModel& model, CTreeItem* node, const std::string& path)
{
    if (model.GetItemPath(node) == path)
        return node;
    for (const auto& child : node->GetChildren())
        if (CTreeItem* found = FindByPath(model, child.get(), path))
            return found;
    return nullptr;
}

std::vector<std::string> Paths(const CResourceTreeModel& model, const std::vector<CTreeItem*>& nodes)
{
    std::vector<std::string> paths;
    for (const CTreeItem* node : nodes)
        paths.push_back(model.GetItemPath(node));
    return paths;
}

class BrowserTree : public ::testing::Test {
protected:
    void Open()
    {
        model.InsertRootItem("movie.swf");
        model.InsertFolders();
    }
    void OpenAndFill()
    {
        Open();
        model.FillTree(fixture.movie.get());
    }
    CTreeItem* Node(const std::string& path) { return FindByPath(model, model.Root(), path); }
    // The script item of the sprite's frame 2 (its caption is the one of the sprite's own
    // frame item, which comes first).
    CTreeItem* SpriteFrameScripts()
    {
        return model.Folder(FolderKind::kScripts)->GetChildren()[1]->GetChildren()[1].get();
    }
    CheckState State(const std::string& path) { return model.Checks().Get(Node(path)); }
    std::vector<std::string> Collect(bool checkedOnly)
    {
        std::vector<CTreeItem*> items;
        const int count = model.CollectItems(model.Root(), items, checkedOnly);
        EXPECT_EQ(count, static_cast<int>(items.size()));
        return Paths(model, items);
    }

    browsertest::FixtureMovie fixture;
    CResourceTreeModel model;
};

}  // namespace

// Tags the parser keeps as they are but whose code the tag table knows show their names;
// the others are numbered.
TEST_F(BrowserTree, KeptTagsOfKnownCodesShowTheirNamesAmongTheMissingTags)
{
    for (int code : {69, 88, 1000}) {
        auto* tag = new TagBase();
        tag->m_code = code;
        fixture.movie->unknownTags.push_back(tag);
    }
    OpenAndFill();
    EXPECT_EQ(ChildTexts(model.Folder(FolderKind::kUnknownTags)),
              (std::vector<std::string>{"Missing Tag 1", "Missing Tag 2", "FileAttributes (69)", "DefineFontName (88)",
                                        "Missing Tag 5"}));
}

TEST_F(BrowserTree, FillsFoldersWithCountsCharactersFramesAndScriptsInTreeOrder)
{
    OpenAndFill();
    EXPECT_EQ(ChildTexts(model.Root()),
              (std::vector<std::string>{"Shape 1", "Morph Shape 0", "Image 0", "Sound 0", "Video 0", "Font 0", "Text 0",
                                        "Sprite 1", "Button 2", "Frame 3", "Action 3", "Missing Tag 2"}));
    // The plain symbol gets no item but still counts: the buttons are characters 4 and 5.
    EXPECT_EQ(ChildTexts(model.Folder(FolderKind::kButtons)), (std::vector<std::string>{"button 4", "button 5"}));
    auto* button = static_cast<CCharacterItem*>(Node("movie.swf->button 5"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetCharacterIndex(), 5);
    EXPECT_EQ(ChildTexts(Node("movie.swf->sprite 2")), (std::vector<std::string>{"frame 1", "frame 2"}));
    EXPECT_EQ(ChildTexts(model.Folder(FolderKind::kFrames)), (std::vector<std::string>{"frame 1", "frame 2", "frame 3"}));
    EXPECT_EQ(ChildTexts(model.Folder(FolderKind::kUnknownTags)),
              (std::vector<std::string>{"Missing Tag 1", "Missing Tag 2"}));
    // Script lists: the main movie first, then sprites and buttons with actions in
    // symbol order; a frame numbers its clip actions and frame actions together.
    EXPECT_EQ(ChildTexts(model.Folder(FolderKind::kScripts)),
              (std::vector<std::string>{"Main Movie", "sprite 2", "button 4"}));
    EXPECT_EQ(ChildTexts(Node("movie.swf->sprite 2")), (std::vector<std::string>{"frame 1", "frame 2"}));
    CTreeItem* spriteScripts = model.Folder(FolderKind::kScripts)->GetChildren()[1].get();
    EXPECT_EQ(ChildTexts(spriteScripts), (std::vector<std::string>{"init action 1", "frame 2"}));
    EXPECT_EQ(ChildTexts(spriteScripts->GetChildren()[1].get()),
              (std::vector<std::string>{"clip action 1", "frame action 2"}));

    // Frames, unknown tags and their folders have no check box; everything else starts
    // unchecked.
    EXPECT_EQ(State("movie.swf->sprite 2->frame 1"), CheckState::kNone);
    EXPECT_EQ(model.Checks().Get(model.Folder(FolderKind::kFrames)), CheckState::kNone);
    EXPECT_EQ(model.Checks().Get(model.Folder(FolderKind::kUnknownTags)->GetChildren()[0].get()), CheckState::kNone);
    EXPECT_EQ(State("movie.swf->shape 1"), CheckState::kUnchecked);
    EXPECT_EQ(model.GetImage(Node("movie.swf->sprite 2")), rwbrowser::ItemImage::kSprite);
    EXPECT_EQ(model.GetImage(Node("movie.swf->button 4")), rwbrowser::ItemImage::kButton);
}

TEST_F(BrowserTree, ItemPathsJoinAncestorsButLeaveOutCategoryFolders)
{
    OpenAndFill();
    EXPECT_EQ(model.GetItemPath(model.Root()), "movie.swf");
    const std::string action = "movie.swf->sprite 2->frame 2->frame action 2";
    ASSERT_NE(Node(action), nullptr);
    EXPECT_EQ(Node(action)->GetText(), "frame action 2");
    EXPECT_NE(Node("movie.swf->Main Movie->frame 1->frame action 1"), nullptr);
    EXPECT_NE(Node("movie.swf->shape 1"), nullptr);
}

TEST_F(BrowserTree, ChecksTravelDownAndUpAndItemsWithoutBoxesNeitherChangeNorCount)
{
    OpenAndFill();
    rwbrowser::CCheckStates& checks = model.Checks();
    checks.Apply(*model.Root(), CheckState::kChecked);
    EXPECT_EQ(State("movie.swf->button 4"), CheckState::kChecked);
    // The Frame folder beside checked folders keeps no box and the root stays checked.
    EXPECT_EQ(checks.Get(model.Folder(FolderKind::kFrames)), CheckState::kNone);
    EXPECT_EQ(checks.Get(model.Root()), CheckState::kChecked);

    // One of two checked buttons unchecked: folder and root partly checked.
    ASSERT_TRUE(checks.Toggle(*Node("movie.swf->button 4")));
    EXPECT_EQ(checks.Get(model.Folder(FolderKind::kButtons)), CheckState::kPartly);
    EXPECT_EQ(checks.Get(model.Root()), CheckState::kPartly);
    // The other one too: the folder follows its children, the root stays mixed.
    ASSERT_TRUE(checks.Toggle(*Node("movie.swf->button 5")));
    EXPECT_EQ(checks.Get(model.Folder(FolderKind::kButtons)), CheckState::kUnchecked);
    EXPECT_EQ(checks.Get(model.Root()), CheckState::kPartly);
    // A partly checked root becomes checked with everything below it.
    ASSERT_TRUE(checks.Toggle(*model.Root()));
    EXPECT_EQ(State("movie.swf->button 5"), CheckState::kChecked);
    EXPECT_EQ(State("movie.swf->sprite 2->frame 2->clip action 1"), CheckState::kChecked);
    // A box-less item does not toggle.
    EXPECT_FALSE(checks.Toggle(*Node("movie.swf->sprite 2->frame 1")));
    EXPECT_EQ(State("movie.swf->sprite 2->frame 1"), CheckState::kNone);
}

TEST_F(BrowserTree, ExtractCollectsCharactersAndInnermostScriptsOnly)
{
    OpenAndFill();
    const std::vector<std::string> all = {
        "movie.swf->shape 1",
        "movie.swf->sprite 2",
        "movie.swf->button 4",
        "movie.swf->button 5",
        "movie.swf->Main Movie->frame 1->frame action 1",
        "movie.swf->sprite 2->init action 1",
        "movie.swf->sprite 2->frame 2->clip action 1",
        "movie.swf->sprite 2->frame 2->frame action 2",
        "movie.swf->button 4",
    };
    EXPECT_EQ(Collect(false), all);
    EXPECT_TRUE(Collect(true).empty());
    model.SelectAll();
    EXPECT_EQ(Collect(true), all);
    model.Checks().Apply(*model.Root(), CheckState::kUnchecked);
    model.Checks().Apply(*model.Folder(FolderKind::kShapes), CheckState::kChecked);
    EXPECT_EQ(Collect(true), (std::vector<std::string>{"movie.swf->shape 1"}));
}

TEST_F(BrowserTree, ARootCheckedOrPartlyCheckedBeforeTheParseLeavesEverythingChecked)
{
    for (bool wholeRoot : {true, false}) {
        SCOPED_TRACE(wholeRoot ? "root checked" : "Shape folder checked");
        model.Clear();
        Open();
        model.Checks().Apply(wholeRoot ? static_cast<CTreeItem&>(*model.Root()) : *model.Folder(FolderKind::kShapes),
                             CheckState::kChecked);
        model.FillTree(fixture.movie.get());
        EXPECT_EQ(model.Checks().Get(model.Root()), CheckState::kChecked);
        EXPECT_EQ(State("movie.swf->sprite 2->frame 2->frame action 2"), CheckState::kChecked);
        EXPECT_EQ(model.Checks().Get(SpriteFrameScripts()), CheckState::kChecked);
        EXPECT_EQ(State("movie.swf->sprite 2->frame 1"), CheckState::kNone);
    }
    // A new movie starts unchecked again.
    model.Clear();
    Open();
    EXPECT_EQ(model.Checks().Get(model.Root()), CheckState::kUnchecked);
    EXPECT_EQ(model.Checks().Get(model.Folder(FolderKind::kShapes)), CheckState::kUnchecked);
}

TEST_F(BrowserTree, ASelectionShowsEachNodeWhereItBelongs)
{
    OpenAndFill();
    SWFMovieData::CMovie* movie = fixture.movie.get();
    struct Case {
        std::string path;
        rwbrowser::InfoKind info;
        rwbrowser::CentreKind centre;
        int index;
        int frame;
        std::string target;
    };
    using rwbrowser::CentreKind;
    using rwbrowser::InfoKind;
    const Case cases[] = {
        {"movie.swf", InfoKind::kFolder, CentreKind::kWholeMovie, 0, 0, ""},
        {"movie.swf->shape 1", InfoKind::kCharacter, CentreKind::kCharacter, 1, 0, ""},
        {"movie.swf->sprite 2", InfoKind::kCharacter, CentreKind::kCharacter, 2, 0, "_root.preview_mc"},
        {"movie.swf->sprite 2->frame 2", InfoKind::kFrame, CentreKind::kFrame, 2, 2, "_root.preview_mc"},
        {"movie.swf->Main Movie->frame 1->frame action 1", InfoKind::kTag, CentreKind::kScript, 0, 0, ""},
        {"movie.swf->Main Movie", InfoKind::kClear, CentreKind::kScript, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CTreeItem* node = Node(c.path);
        ASSERT_NE(node, nullptr);
        const rwbrowser::SelectionPlan plan = rwbrowser::PlanSelection(node, movie);
        EXPECT_TRUE(plan.shown);
        EXPECT_EQ(plan.info, c.info);
        EXPECT_EQ(plan.centre, c.centre);
        if (c.centre == CentreKind::kCharacter || c.centre == CentreKind::kFrame) {
            EXPECT_EQ(plan.characterIndex, c.index);
            EXPECT_EQ(plan.frameNumber, c.frame);
            EXPECT_EQ(plan.target, c.target);
        }
    }
    // Frame 2 of the main movie, and the frame scripts of the sprite's frame 2.
    const rwbrowser::SelectionPlan mainFrame = rwbrowser::PlanSelection(
        model.Folder(FolderKind::kFrames)->GetChildren()[1].get(), movie);
    EXPECT_EQ(mainFrame.characterIndex, 0);
    EXPECT_EQ(mainFrame.frameNumber, 2);
    EXPECT_EQ(mainFrame.target, "");
    const rwbrowser::SelectionPlan frameScripts = rwbrowser::PlanSelection(SpriteFrameScripts(), movie);
    EXPECT_EQ(frameScripts.info, InfoKind::kFrame);
    EXPECT_EQ(frameScripts.centre, CentreKind::kScript);
    EXPECT_EQ(frameScripts.clip, fixture.sprite);
    EXPECT_EQ(frameScripts.frame, 2);

    // A script node describes the tag whose bytes hold its code, and highlights it.
    const rwbrowser::SelectionPlan action =
        rwbrowser::PlanSelection(Node("movie.swf->sprite 2->frame 2->frame action 2"), movie);
    EXPECT_EQ(action.tag, fixture.spriteAction);
    const rwbrowser::SelectionPlan clipAction =
        rwbrowser::PlanSelection(Node("movie.swf->sprite 2->frame 2->clip action 1"), movie);
    EXPECT_EQ(clipAction.tag, fixture.placement);
    const auto range = rwbrowser::TagByteRange(clipAction.highlight, movie);
    EXPECT_EQ(range.first, fixture.placement->GetRawTag() - fixture.image.data());
    EXPECT_EQ(range.second - range.first, 2 + static_cast<long>(browsertest::kClipEvents.size()));

    // The Missing Tag folder clears the list and the highlight and shows the whole movie.
    const rwbrowser::SelectionPlan missing = rwbrowser::PlanSelection(model.Folder(FolderKind::kUnknownTags), movie);
    EXPECT_EQ(missing.info, InfoKind::kClear);
    EXPECT_EQ(missing.highlight, nullptr);
    EXPECT_EQ(missing.centre, CentreKind::kWholeMovie);
    // Before a parse a folder leaves the list as it is; no node shows nothing at all.
    EXPECT_EQ(rwbrowser::PlanSelection(model.Folder(FolderKind::kShapes), nullptr).info, InfoKind::kUnchanged);
    EXPECT_FALSE(rwbrowser::PlanSelection(nullptr, movie).shown);
    EXPECT_EQ(rwbrowser::TagByteRange(nullptr, movie), (std::pair<long, long>{-1, -1}));
}

// Every ActionScript 3 code block of the movie gets a node of its own under "Action",
// named so that the blocks can be told apart, and selecting one describes its own tag; the
// classes below it are those the parse read.
TEST_F(BrowserTree, EveryCodeBlockHasANodeNamedApartThatSelectsItsOwnTag)
{
    // A DoABC tag named "f1" read in frame 1 and a plain block read in frame 2, each with
    // a 2-byte header in an image of their own.
    std::vector<unsigned char> image = {0, 0, 0, 0, 0, 0, 'f', '1', 0, 0, 0, 0x10, 0};
    auto* named = new TagDoABC();
    named->SetRaw(82, 7, image.data(), 2);
    named->m_actions.SetBorrowed(named->GetBody(), 7);
    auto* plain = new TagBase();
    plain->SetRaw(72, 2, image.data() + 9, 2);
    SWFMovieData::CMovie& movie = *fixture.movie;
    movie.AdoptTag(named);
    movie.unknownTags.push_back(plain);
    movie.NoteAbcBlock(named, fixture.mainTimeline, 1);
    movie.NoteAbcBlock(plain, fixture.mainTimeline, 2);
    movie.fileImage = image.data();
    movie.fileImageLength = static_cast<int>(image.size());
    // The parse read the first block's classes: the tree takes them as they are; the
    // second block, which the parse did not cover, is read now (its bytes hold none).
    Open();
    const ResourceTreeItem::AbcClassLists classes = {{{"q", "Given", "class Given {}"}}};
    model.FillTree(&movie, &classes);

    const std::vector<std::string> labels = {"ActionScript 3.0 (block 1, frame 1, f1)", "ActionScript 3.0 (block 2, frame 2)"};
    const std::vector<TagBase*> tags = {named, plain};
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        CTreeItem* node = Node("movie.swf->" + labels[i]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetType(), ItemType::kDoABC);
        EXPECT_EQ(rwbrowser::PlanSelection(node, &movie).tag, tags[i]);
    }
    const CTreeItem* given = Node("movie.swf->" + labels[0] + "->q->Given");
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->GetType(), ItemType::kAS3Class);
    EXPECT_TRUE(Node("movie.swf->" + labels[1])->GetChildren().empty());
    EXPECT_EQ(model.FolderCount(FolderKind::kScripts), 5) << "two timelines, a button and two blocks";
    movie.fileImage = nullptr;
    movie.fileImageLength = 0;
}

TEST(BrowserMovieInfo, ValuesComeFromTheHeaderAndTheFile)
{
    char path[] = "/tmp/rw-movieinfo-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string bytes(1234, 'x');
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);

    SWFMovieData::CMovieProperty header;
    header.width = 11000;
    header.height = 8010;
    header.frameRate = 29.97f;
    header.frameCount = 40;
    header.version = 9;
    header.compressed = 0;
    header.background = 0x8000FF;  // RGB(255, 0, 128)
    rwbrowser::MovieInfoValues values = rwbrowser::MakeMovieInfoValues(&header, path);
    EXPECT_EQ(values.name, std::string(path).substr(5));
    EXPECT_EQ(values.path, path);
    EXPECT_EQ(values.version, "9");
    EXPECT_EQ(values.compressed, "No");
    EXPECT_EQ(values.movieSize, "1234bytes");
    EXPECT_EQ(values.sceneSize, "550*400pixels");
    EXPECT_EQ(values.frameRate, "29.97fps");
    EXPECT_EQ(values.frameCount, "40");
    EXPECT_EQ(rwbrowser::FormatColourValue(values.background), "0xff0080");
    header.frameRate = 12.0f;
    EXPECT_EQ(rwbrowser::MakeMovieInfoValues(&header, path).frameRate, "12.00fps");

    // No header: the file's facts alone, the colour white.
    values = rwbrowser::MakeMovieInfoValues(nullptr, path);
    EXPECT_EQ(values.movieSize, "1234bytes");
    EXPECT_EQ(values.sceneSize, "");
    EXPECT_EQ(values.version, "");
    EXPECT_EQ(rwbrowser::FormatColourValue(values.background), "0xffffff");
    std::remove(path);
    // An unreadable file leaves the size empty.
    EXPECT_EQ(rwbrowser::MakeMovieInfoValues(&header, path).movieSize, "");
}

TEST(BrowserExplorerHistory, BackReturnsToThePreviousFolderAndANewVisitDropsWhatLayAhead)
{
    rwbrowser::CFolderHistory history;
    EXPECT_FALSE(history.CanGoBack());
    for (const char* folder : {"/a", "/b", "/b", "/c"})
        history.Visit(folder);
    EXPECT_EQ(history.Back(), "/b");
    EXPECT_TRUE(history.CanGoForward());
    history.Visit("/d");
    EXPECT_FALSE(history.CanGoForward());
    EXPECT_EQ(history.Back(), "/b");
    EXPECT_EQ(history.Back(), "/a");
    EXPECT_EQ(history.Back(), "");
    EXPECT_EQ(history.Forward(), "/b");
    EXPECT_EQ(history.Forward(), "/d");
}

// A movie whose tags run past the end of its bytes is found cut short; one that ends with
// its End tag, or runs out between whole tags, is not.
TEST(MovieInfo, TagsRunningPastTheEndMarkAMovieCutShort)
{
    // Header, a 5-bit rectangle of zeros (1 byte), frame rate and count.
    const std::vector<unsigned char> head = {'F', 'W', 'S', 8, 0, 0, 0, 0, 0x00, 0, 12, 1, 0};
    struct Case {
        const char* name;
        std::vector<unsigned char> tags;
        bool cut;
    };
    const Case cases[] = {
        {"ShowFrame and End", {0x40, 0x00, 0x00, 0x00}, false},
        {"ends between whole tags", {0x40, 0x00}, false},
        {"a tag of 3 bytes with 1 left", {0x43, 0x02, 0xAA}, true},
        {"half a tag header", {0x40}, true},
        {"a long header cut", {0x7F, 0x02, 0x10, 0x00}, true},
        {"a long tag past the end", {0x7F, 0x02, 0x10, 0x00, 0x00, 0x00, 0x01}, true},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> image = head;
        image.insert(image.end(), c.tags.begin(), c.tags.end());
        EXPECT_EQ(rwbrowser::TagsRunPastEnd(image.data(), static_cast<int64_t>(image.size())), c.cut) << c.name;
    }
    EXPECT_FALSE(rwbrowser::TagsRunPastEnd(nullptr, 0));
}
