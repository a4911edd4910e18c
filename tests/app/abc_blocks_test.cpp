// A movie with several ActionScript 3 code blocks (DoABC tags of code 82 on two frames of
// the main timeline and inside a sprite, and a plain block of code 72): the model keeps
// every block in order with where it was read, the tree shows one node per block with all
// its classes, and Extract All writes every class of every block.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "CorpusWalk.h"
#include "ExportTreeFixture.h"
#include "ExtractWorker.h"
#include "ProgramDirScope.h"
#include "ResourceTreeItems.h"
#include "RwPlatform.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "ScriptFixtures.h"
#include "SwfFixture.h"
#include "TempFolder.h"
#include "WorkContexts.h"
#include "WorkMessages.h"

using namespace ResourceTreeItem;
using fx::operator+;

namespace {

// One class `name` in package `package`, as a block of its own.
abcasm::Abc OneClass(const std::string& package, const std::string& name)
{
    abcasm::Abc abc;
    abcasm::ClassDef def;
    def.name = abc.QName(abc.PackageNs(package), name);
    def.iinit = abc.Method({});
    abc.Class(def);
    return abc;
}

fx::Bytes DoAbcTag(const std::vector<unsigned char>& body) { return fx::Tag(82, fx::Bytes(body.begin(), body.end()), true); }

// Frame 1: DoABC "frame1" (a.b.First, Second) and a sprite whose frame holds DoABC
// "inner" (p.Third). Frame 2: a plain block (Fourth), then DoABC "frame2" (p.Fifth).
fx::Bytes SeveralBlocksMovie()
{
    const abcasm::Abc fourth = OneClass("", "Fourth");
    const std::vector<unsigned char> plain = fourth.Block();
    fx::Bytes sprite = {1, 0, 1, 0};  // id 1, one frame
    sprite = sprite + DoAbcTag(OneClass("p", "Third").DoAbc(1, "inner")) + fx::ShowFrame() + fx::End();
    const fx::Bytes tags = fx::Tag(69, {0x08, 0, 0, 0}) + DoAbcTag(apptest::TwoClassesBody()) + fx::Tag(39, sprite) +
                           fx::ShowFrame() + fx::Tag(72, fx::Bytes(plain.begin(), plain.end()), true) +
                           DoAbcTag(OneClass("p", "Fifth").DoAbc(0, "frame2")) + fx::ShowFrame() + fx::End();
    return fx::Movie('F', 10, tags);
}

struct MovieDeleter {
    void operator()(SWFMovieData::CMovie* movie) const { DeleteMovie(movie); }
};
using MoviePtr = std::unique_ptr<SWFMovieData::CMovie, MovieDeleter>;

MoviePtr ParseBytes(const fx::Bytes& bytes)
{
    const fx::TempFile file(bytes);
    SWFMovieData::CMovie* movie = nullptr;
    EXPECT_EQ(ParseSWF(&movie, file.path(), nullptr, 1), 1);
    return MoviePtr(movie);
}

// Every class node below node, as "package path/class" texts of the tree.
void CollectClasses(const CTreeItem& node, const std::string& prefix, std::vector<std::string>& out)
{
    for (const auto& child : node.GetChildren()) {
        if (child->GetType() == ItemType::kAS3Class)
            out.push_back(prefix + child->GetText());
        else if (child->GetType() == ItemType::kAS3Package)
            CollectClasses(*child, prefix + child->GetText() + "/", out);
    }
}

}  // namespace

TEST(AbcBlocks, TheModelKeepsEveryBlockInOrderWithItsTimelineAndFrame)
{
    MoviePtr movie = ParseBytes(SeveralBlocksMovie());
    ASSERT_NE(movie, nullptr);
    const auto& blocks = movie->AbcBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    const struct {
        int code;
        bool inSprite;
        int frame;
    } expected[] = {{82, false, 1}, {82, true, 1}, {72, false, 2}, {82, false, 2}};
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_NE(blocks[i].tag, nullptr) << i;
        EXPECT_EQ(blocks[i].tag->GetCode(), expected[i].code) << i;
        ASSERT_NE(blocks[i].timeline, nullptr) << i;
        EXPECT_EQ(blocks[i].timeline->spriteFlag != 0, expected[i].inSprite) << i;
        EXPECT_EQ(blocks[i].frame, expected[i].frame) << i;
    }
    // The single field still names the last DoABC tag read.
    EXPECT_EQ(static_cast<TagBase*>(movie->doABC), blocks[3].tag);
}

// The parse run reads the classes of every block, on its own thread, for the tree; only
// when asked to.
TEST(AbcBlocks, TheParseRunReadsTheClassesOfEveryBlockWhenAsked)
{
    apptest::ProgramDirScope program(RW_OUTPUT_DIR);
    const fx::TempFile file(SeveralBlocksMovie());
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked);
        rwplat::CPostQueue queue;
        auto context = std::make_unique<CSWFParseContext>(&queue, file.path());
        context->doneMessage = WM_PARSE_DONE;
        context->failureMessage = WM_PARSE_FAILED;
        context->readAbcClasses = asked;
        CWorkerThread worker;
        ASSERT_TRUE(worker.Start(ParseWorkerProc, context.get()));
        worker.Join();
        ASSERT_NE(context->movie, nullptr);
        std::vector<std::vector<std::string>> names;
        for (const std::vector<AbcClassText>& block : context->TakeAbcClasses()) {
            names.emplace_back();
            for (const AbcClassText& entry : block) {
                names.back().push_back(entry.packageName + "/" + entry.className);
                EXPECT_NE(entry.source.find("class " + entry.className), std::string::npos) << entry.source;
            }
        }
        const std::vector<std::vector<std::string>> expected = {{"a.b/First", "/Second"}, {"p/Third"}, {"/Fourth"}, {"p/Fifth"}};
        EXPECT_EQ(names, asked ? expected : std::vector<std::vector<std::string>>{});
    }
}

TEST(AbcBlocks, TheTreeShowsEveryClassOfEveryBlockAndExtractAllWritesThem)
{
    apptest::ProgramDirScope program(RW_OUTPUT_DIR);
    MoviePtr movie = ParseBytes(SeveralBlocksMovie());
    ASSERT_NE(movie, nullptr);
    std::unique_ptr<CFolderItem> root = apptest::BuildTree(*movie, "movie.swf");
    CTreeItem* scripts = nullptr;
    for (const auto& child : root->GetChildren())
        if (child->GetText() == GetFolderTitle(FolderKind::kScripts))
            scripts = child.get();
    ASSERT_NE(scripts, nullptr);

    std::vector<std::string> labels;
    std::vector<std::string> classes;
    for (const auto& child : scripts->GetChildren()) {
        if (child->GetType() != ItemType::kDoABC)
            continue;
        labels.push_back(child->GetText());
        CollectClasses(*child, child->GetText() + "/", classes);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"ActionScript 3.0 (block 1, frame 1, frame1)",
                                                "ActionScript 3.0 (block 2, sprite 1 frame 1, inner)",
                                                "ActionScript 3.0 (block 3, frame 2)",
                                                "ActionScript 3.0 (block 4, frame 2, frame2)"}));
    const std::vector<std::string> expectedClasses = {
        labels[0] + "/a/b/First", labels[0] + "/Second", labels[1] + "/p/Third", labels[2] + "/Fourth",
        labels[3] + "/p/Fifth"};
    EXPECT_EQ(classes, expectedClasses);

    // Each block node hands out its own bytes: the plain block's node the block alone.
    const auto& blocks = movie->AbcBlocks();
    for (size_t i = 0; i < blocks.size(); ++i) {
        SWF_BinaryCode code;
        const auto* node = static_cast<CScriptItem*>(scripts->GetChildren()[scripts->GetChildren().size() - 4 + i].get());
        ASSERT_TRUE(node->GetByteCode(&code)) << i;
        EXPECT_EQ(code.m_data, blocks[i].tag->GetBody()) << i;
        EXPECT_EQ(code.m_length, blocks[i].tag->GetLength()) << i;
        code.m_data = nullptr;
    }

    apptest::TempFolder temp;
    const std::string folder = temp / "movie.swf";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    rwplat::CPostQueue queue;
    CSWFResExportContext context(&queue, folder.c_str());
    context.doneMessage = WM_EXTRACT_DONE;
    context.movie = movie.get();
    for (const auto& child : scripts->GetChildren())
        if (child->GetType() == ItemType::kDoABC)
            apptest::CollectInTreeOrder(*child, context.items);
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(ExtractWorkerProc, &context));
    worker.Join();
    const std::set<std::string> written = apptest::ListFolderTree(folder);
    for (const std::string& name : expectedClasses)
        EXPECT_EQ(written.count("Action/" + name + ".as"), 1u) << name;
    EXPECT_NE(apptest::ReadText(folder + "/Action/" + labels[2] + "/Fourth.as").find("class Fourth"), std::string::npos);
}

TEST(AbcBlocks, OneBlockKeepsThePlainTitleAndLongNamesAreCut)
{
    EXPECT_EQ(GetAbcBlockLabel({AbcBlockEntry{}}, 0), "ActionScript 3.0");
    fx::Bytes body = {0, 0, 0, 0};
    const std::string name = std::string(46, 'n') + "\xc3\xa9\xc3\xa9\n";
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    TagDoABC tag;
    tag.SetRaw(82, static_cast<int>(body.size()), body.data(), 0);
    const std::vector<AbcBlockEntry> blocks = {AbcBlockEntry{&tag, nullptr, 3}, AbcBlockEntry{nullptr, nullptr, 0}};
    // Cut at 48 bytes, on the boundary before the second two-byte character.
    EXPECT_EQ(GetAbcBlockLabel(blocks, 0), "ActionScript 3.0 (block 1, frame 3, " + std::string(46, 'n') + "\xc3\xa9...)");
    EXPECT_EQ(GetAbcBlockLabel(blocks, 1), "ActionScript 3.0 (block 2)");
}

namespace {

int CountClassNodes(const CTreeItem& node)
{
    int count = node.GetType() == ItemType::kAS3Class ? 1 : 0;
    for (const auto& child : node.GetChildren())
        count += CountClassNodes(*child);
    return count;
}

int CountFilesEndingIn(const std::set<std::string>& entries, const std::string& suffix)
{
    int count = 0;
    for (const std::string& entry : entries)
        count += entry.size() >= suffix.size() && entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0;
    return count;
}

}  // namespace

// The real-world movies (CORPUS_MEDIA): the model holds as many code blocks as an
// independent walker finds, the tree shows every class the library reads from them, and
// Extract All of the class nodes writes one file each. Reports the classes the last block
// alone would show beside those of every block.
TEST(AbcBlocks, RealMoviesShowAndExtractTheClassesOfEveryBlock)
{
    const std::vector<std::string> movies = rwtest::MediaCorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "CORPUS_MEDIA is not set";
    apptest::ProgramDirScope program(RW_OUTPUT_DIR);
    int lastBlockClasses = 0;
    int shownClasses = 0;
    int writtenClasses = 0;
    int moviesWithSeveral = 0;
    for (const std::string& path : movies) {
        const std::vector<rwtest::AbcBlock> independent = rwtest::CollectAbcBlocks(path);
        if (independent.empty())
            continue;
        SWFMovieData::CMovie* parsed = nullptr;
        if (ParseSWF(&parsed, path.c_str(), nullptr, 1) != 1) {
            DeleteMovie(parsed);
            continue;
        }
        const MoviePtr movie(parsed);
        EXPECT_EQ(movie->AbcBlocks().size(), independent.size()) << path;
        moviesWithSeveral += independent.size() > 1;
        int expected = 0;
        for (const rwtest::AbcBlock& block : independent)
            expected += static_cast<int>(ReadAbcClassTexts(block.body.data(), static_cast<int>(block.body.size())).size());
        lastBlockClasses += static_cast<int>(ReadAbcBlockClasses(movie->doABC).size());

        std::unique_ptr<CFolderItem> root = apptest::BuildTree(*movie, "movie.swf");
        const int shown = CountClassNodes(*root);
        EXPECT_EQ(shown, expected) << path;
        shownClasses += shown;

        apptest::TempFolder temp;
        rwplat::CPostQueue queue;
        CSWFResExportContext context(&queue, temp.Path().c_str());
        context.doneMessage = WM_EXTRACT_DONE;
        std::vector<CTreeItem*> all;
        apptest::CollectInTreeOrder(*root, all);
        for (CTreeItem* item : all)
            if (item->GetType() == ItemType::kAS3Class)
                context.items.push_back(item);
        CWorkerThread worker;
        ASSERT_TRUE(worker.Start(ExtractWorkerProc, &context));
        worker.Join();
        const int written = CountFilesEndingIn(apptest::ListFolderTree(temp.Path()), ".as");
        EXPECT_EQ(written, shown) << path;
        writtenClasses += written;
    }
    std::printf("ActionScript 3 classes over %zu movies (%d with several blocks): last block alone %d, shown %d, "
                "extracted %d\n",
                movies.size(), moviesWithSeveral, lastBlockClasses, shownClasses, writtenClasses);
}
