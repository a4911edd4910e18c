// The extraction run: export paths built from movie names stay inside the export folder,
// the worker's progress and final messages, script nodes written as text or bytecode,
// characters written by kind (pictures, texts, videos), and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ExportFiles.h"
#include "ExportPaths.h"
#include "ExportTreeFixture.h"
#include "ExtractWorker.h"
#include "ModelQueries.h"
#include "PictureFormats.h"
#include "ResourceTreeItems.h"
#include "RwPlatform.h"
#include "SWFMovieData.h"
#include "TempFolder.h"
#include "WorkMessages.h"

using namespace ResourceTreeItem;
using apptest::AddNode;
using apptest::ListFolderTree;

namespace {

// Posts of one run, taken from the queue after the worker was joined.
struct RunPosts {
    std::vector<int> progress;
    int done = 0;
    int other = 0;
};

RunPosts TakePosts(rwplat::CPostQueue& queue)
{
    RunPosts posts;
    rwplat::PostedMessage message;
    while (queue.TryTake(message)) {
        if (message.message == WM_WORK_PROGRESS)
            posts.progress.push_back(static_cast<int>(message.wParam));
        else if (message.message == WM_EXTRACT_DONE)
            ++posts.done;
        else
            ++posts.other;
    }
    return posts;
}

CSWFResExportContext* MakeContext(rwplat::CPostQueue& queue, const std::string& folder)
{
    auto* context = new CSWFResExportContext(&queue, folder.c_str());
    context->progressMessage = WM_WORK_PROGRESS;
    context->doneMessage = WM_EXTRACT_DONE;
    return context;
}

// Runs the worker over the items to its end.
RunPosts RunExtraction(const std::string& folder, const std::vector<CTreeItem*>& items, const CExportFormats& formats,
                       SWFMovieData::CMovie* movie = nullptr)
{
    rwplat::CPostQueue queue;
    std::unique_ptr<CSWFResExportContext> context(MakeContext(queue, folder));
    context->items = items;
    context->formats = formats;
    context->movie = movie;
    CWorkerThread worker;
    EXPECT_TRUE(worker.Start(ExtractWorkerProc, context.get()));
    worker.Join();
    return TakePosts(queue);
}

std::unique_ptr<CFolderItem> MakeRoot(const std::string& movieName)
{
    auto root = std::make_unique<CFolderItem>(FolderKind::kRoot);
    root->SetText(movieName);
    return root;
}

// An export folder "movie.swf" in a fresh temporary folder, and the root of its tree.
class ExtractRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mkdir(folder.c_str(), 0755), 0); }

    apptest::TempFolder temp;
    const std::string folder = temp / "movie.swf";
    std::unique_ptr<CFolderItem> root = MakeRoot("movie.swf");
};

}  // namespace

TEST(ExportPaths, SegmentsFromTheMovieBecomeOneHarmlessName)
{
    const struct {
        std::string name;
        std::string segment;
    } cases[] = {
        {"Shape 3", "Shape 3"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {"...", "..."},
        {"../../x", ".._.._x"},
        {"a\\b", "a_b"},
        {std::string("a\0b", 3), "a_b"},
        {"tab\there\x7f", "tab_here_"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SanitizeExportSegment(c.name), c.segment) << c.name;
}

TEST(ExportPaths, JoinedPathsStayInsideTheFolder)
{
    EXPECT_EQ(MakeExportPath("/out/intro.swf", {"Shape", "Shape 3"}), "/out/intro.swf/Shape/Shape 3");
    EXPECT_EQ(MakeExportPath("/out/intro.swf/", {"..", "..", "x"}), "/out/intro.swf/_/_/x");
    EXPECT_EQ(MakeExportPath("/out/intro.swf", {}), "/out/intro.swf");
    // Longer than the longest path the program builds: no path at all.
    EXPECT_EQ(MakeExportPath("/out", {std::string(300, 'a')}), "");

    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"/out/a", true},       {"/out/a/b.as", true}, {"/out", false},       {"/out/", false},
        {"/outer/a", false},    {"/out/../a", false},  {"/out/a/./b", false}, {"/out//a", false},
        {"/out/a/..", false},   {"/other", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInsideFolder("/out", c.path), c.inside) << c.path;
    EXPECT_TRUE(IsInsideFolder("/", "/a"));
}

TEST(ExportPaths, TreePathIsTheTextsBelowTheRoot)
{
    auto root = MakeRoot("intro.swf");
    CTreeItem* folder = AddNode<CFolderItem>(*root, "Shape (2)", FolderKind::kShapes);
    CTreeItem* shape = AddNode<CCharacterItem>(*folder, "shape 3", 3);
    EXPECT_EQ(GetTreePathSegments(shape), (std::vector<std::string>{"Shape (2)", "shape 3"}));
    EXPECT_TRUE(GetTreePathSegments(root.get()).empty());

    CSWFResEmitter emitter(CExportFormats{}, nullptr, nullptr, "/out/intro.swf");
    EXPECT_EQ(emitter.GetItemPath(*shape), "/out/intro.swf/Shape (2)/shape 3");
    EXPECT_EQ(emitter.GetItemPath(*root), "/out/intro.swf");
}

TEST_F(ExtractRun, ProgressStepsEvenlyThenEndsOnceWithoutFilesForFoldersAndFrames)
{
    CTreeItem* frames = AddNode<CFolderItem>(*root, "Frame", FolderKind::kFrames);
    CTreeItem* frame = AddNode<CFrameItem>(*frames, "frame 1", 0, 1);
    const RunPosts posts = RunExtraction(folder, {root.get(), frames, frame}, CExportFormats{});
    EXPECT_EQ(posts.progress, (std::vector<int>{3333, 6666, 9999, 10000}));
    EXPECT_EQ(posts.done, 1);
    EXPECT_EQ(posts.other, 0);
    EXPECT_TRUE(ListFolderTree(folder).empty());

    const RunPosts empty = RunExtraction(folder, {}, CExportFormats{});
    EXPECT_EQ(empty.progress, (std::vector<int>{10000}));
    EXPECT_EQ(empty.done, 1);
}

// Class nodes carry their text from construction, so the script writer needs no library.
TEST_F(ExtractRun, ScriptNodesAreWrittenAsTextOrEmptyBytecodeInsideTheFolder)
{
    CTreeItem* scripts = AddNode<CFolderItem>(*root, "Action", FolderKind::kScripts);
    auto* doAbc = AddNode<CDoABCItem>(*scripts, "ActionScript 3.0", nullptr);
    InsertAbcClasses(*doAbc, {{"", "../../x", "line 1\r\nline 2\n"},
                              {"/", "Hidden", "class Hidden {}\r\n"},
                              {"p.q", "B", "class B {}\r\n"}});
    std::vector<CTreeItem*> items;
    std::vector<CTreeItem*> pending = {root.get()};
    while (!pending.empty()) {
        CTreeItem* item = pending.back();
        pending.pop_back();
        items.push_back(item);
        for (auto it = item->GetChildren().rbegin(); it != item->GetChildren().rend(); ++it)
            pending.push_back(it->get());
    }
    CExportFormats formats;
    const RunPosts posts = RunExtraction(folder, items, formats);
    EXPECT_EQ(posts.done, 1);
    const std::string hostile = folder + "/Action/ActionScript 3.0/.._.._x.as";
    // The class text is written as it stands: no carriage return added to either line end.
    EXPECT_EQ(apptest::ReadText(hostile), "//  class ../../x\r\nline 1\r\nline 2\n");
    EXPECT_EQ(apptest::ReadText(folder + "/Action/ActionScript 3.0/_/Hidden.as"), "//  class Hidden\r\nclass Hidden {}\r\n");
    EXPECT_EQ(apptest::ReadText(folder + "/Action/ActionScript 3.0/p/q/B.as"), "//  class B\r\nclass B {}\r\n");
    EXPECT_EQ(apptest::ReadText(folder + "/Action/ActionScript 3.0.as"), doAbc->GetScript());

    formats.action = ScriptFormat::kByteCode;
    EXPECT_EQ(RunExtraction(folder, items, formats).done, 1);
    // Nodes without a block of their own (no DoABC tag here) give empty files.
    EXPECT_TRUE(apptest::Exists(folder + "/Action/ActionScript 3.0/p/q/B.bin"));
    EXPECT_TRUE(apptest::ReadFile(folder + "/Action/ActionScript 3.0/p/q/B.bin").empty());
    EXPECT_TRUE(apptest::ReadFile(folder + "/Action/ActionScript 3.0/p.bin").empty());

    // Nothing outside the export folder: the temporary folder holds only it.
    EXPECT_EQ(ListFolderTree(temp.Path()).count("movie.swf"), 1u);
    for (const std::string& entry : ListFolderTree(temp.Path()))
        EXPECT_TRUE(entry == "movie.swf" || entry.rfind("movie.swf/", 0) == 0) << entry;
}

TEST_F(ExtractRun, CancelledRunEndsWithoutPostsAndLeavesNoThread)
{
    auto* doAbc = AddNode<CDoABCItem>(*root, "ActionScript 3.0", nullptr);
    std::vector<AbcClassText> classes;
    for (int i = 0; i < 400; ++i)
        classes.push_back({"", "C" + std::to_string(i), "class C {}\r\n"});
    InsertAbcClasses(*doAbc, classes);
    std::vector<CTreeItem*> items;
    for (const auto& child : doAbc->GetChildren())
        items.push_back(child.get());

    for (int delayMicroseconds : {0, 200, 2000}) {
        rwplat::CPostQueue queue;
        std::unique_ptr<CSWFResExportContext> context(MakeContext(queue, folder));
        context->items = items;
        CWorkerThread worker;
        ASSERT_TRUE(worker.Start(ExtractWorkerProc, context.get()));
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
        worker.Cancel();
        worker.Join();
        EXPECT_FALSE(worker.IsRunning());
        const RunPosts posts = TakePosts(queue);
        // Either the walk was stopped (no final message) or it had ended first (exactly one).
        EXPECT_LE(posts.done, 1);
        EXPECT_EQ(posts.other, 0);
        EXPECT_TRUE(std::is_sorted(posts.progress.begin(), posts.progress.end()));
    }
}

namespace {

// A movie model with the given symbols at positions 1, 2, ... (the movie owns them).
std::unique_ptr<SWFMovieData::CMovie> MakeMovie(std::vector<SWFMovieData::CSymbol*> symbols)
{
    auto movie = std::make_unique<SWFMovieData::CMovie>();
    if (movie->property == nullptr)
        movie->property = new SWFMovieData::CMovieProperty();
    for (size_t i = 0; i < symbols.size(); ++i) {
        symbols[i]->characterId = static_cast<int>(i) + 1;
        movie->property->AddSymbol(symbols[i]);
    }
    return movie;
}

SWFMovieData::CPicture* MakePicture(int hasAlpha)
{
    auto* picture = new SWFMovieData::CPicture();
    picture->hasAlpha = hasAlpha;
    picture->bitmap = new SWFMovieData::CBitmapImage();
    picture->bitmap->width = 3;
    picture->bitmap->height = 2;
    picture->bitmap->pixels = {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0x00000000, 0xFFFFFFFF, 0xFF808080};
    return picture;
}

SWFMovieData::CVideo* MakeVideo(int numerator, int denominator, int frames)
{
    auto* video = new SWFMovieData::CVideo();
    SWFMovieData::VideoStreamRecord* table = video->FrameTable();
    table->info->frameRate = numerator;
    table->info->reserved1 = denominator;
    const unsigned char bytes[] = {0x00, 0x00, 0x84, 0x00, 0x04};
    for (int n = 0; n < frames; ++n)
        video->AddFrame(bytes, sizeof bytes, n, n == 0);
    table->info->slotCount = frames;
    return video;
}

}  // namespace

TEST(CharacterExtraction, PicturesAreWrittenAsPngWithAlphaElseJpegAndDecodeAgain)
{
    apptest::TempFolder temp;
    auto movie = MakeMovie({MakePicture(1), MakePicture(0), new SWFMovieData::CPicture()});
    const CExportFormats formats;
    EXPECT_TRUE(CSWFResExtractor(movie.get(), 1, formats).Extract(temp / "alpha"));
    EXPECT_TRUE(CSWFResExtractor(movie.get(), 2, formats).Extract(temp / "opaque"));
    EXPECT_FALSE(CSWFResExtractor(movie.get(), 3, formats).Extract(temp / "empty"));

    const apptest::Bytes png = apptest::ReadFile(temp / "alpha.png");
    rwmedia::PictureRaster raster;
    ASSERT_EQ(rwmedia::DecodePng(png, raster), rwmedia::DecodeStatus::Complete);
    ASSERT_EQ(raster.width, 3);
    ASSERT_EQ(raster.height, 2);
    EXPECT_EQ(raster.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(rwmedia::AlphaOf(raster.at(1, 0)), 0x80);
    EXPECT_EQ(rwmedia::AlphaOf(raster.at(0, 1)), 0x00);

    const apptest::Bytes jpeg = apptest::ReadFile(temp / "opaque.jpeg");
    ASSERT_EQ(rwmedia::DecodeJpeg(jpeg, raster), rwmedia::DecodeStatus::Complete);
    EXPECT_EQ(raster.width, 3);
    EXPECT_EQ(raster.height, 2);
    EXPECT_EQ(ListFolderTree(temp.Path()), (std::set<std::string>{"alpha.png", "opaque.jpeg"}));
}

TEST(CharacterExtraction, TextsAreWrittenWithCrLfLineEnds)
{
    apptest::TempFolder temp;
    auto* text = new SWFMovieData::CTextField();
    text->textKind = 1;
    text->initialText = "first\nsecond\r\nthird";
    auto movie = MakeMovie({text});
    EXPECT_TRUE(CSWFResExtractor(movie.get(), 1, CExportFormats{}).Extract(temp / "text 1"));
    EXPECT_EQ(apptest::ReadText(temp / "text 1.txt"), ToCrLfText(GetTextFieldText(text)));
    EXPECT_EQ(ToCrLfText("first\nsecond"), "first\r\nsecond");
}

TEST(CharacterExtraction, VideosNeedFramesAndAUsableRate)
{
    const struct {
        int numerator;
        int denominator;
        int frames;
        bool written;
    } cases[] = {
        {12, 1, 3, true},  {120, 1, 1, true},   {241, 2, 1, false}, {1, 100, 1, false},
        {2, 100, 1, true}, {12, 0, 1, false},   {12, 1, 0, false},  {-12, 1, 1, false},
    };
    for (const auto& c : cases) {
        apptest::TempFolder temp;
        auto movie = MakeMovie({MakeVideo(c.numerator, c.denominator, c.frames)});
        EXPECT_EQ(CSWFResExtractor(movie.get(), 1, CExportFormats{}).Extract(temp / "video"), c.written)
            << c.numerator << "/" << c.denominator << " x" << c.frames;
        EXPECT_EQ(apptest::Exists(temp / "video.flv"), c.written) << c.numerator << "/" << c.denominator;
    }
    apptest::TempFolder temp;
    auto bare = MakeMovie({new SWFMovieData::CVideo()});
    EXPECT_FALSE(CSWFResExtractor(bare.get(), 1, CExportFormats{}).Extract(temp / "video"));
    EXPECT_TRUE(ListFolderTree(temp.Path()).empty());
}

TEST(CharacterExtraction, SymbolsWithoutAFileGiveFalseAndWriteNothing)
{
    apptest::TempFolder temp;
    auto movie = MakeMovie({new SWFMovieData::CSymbol()});
    movie->property->symbols.push_back(nullptr);
    const CExportFormats formats;
    for (int index : {0, 1, 2, 3, -1})
        EXPECT_FALSE(CSWFResExtractor(movie.get(), index, formats).Extract(temp / "x")) << index;
    EXPECT_FALSE(CSWFResExtractor(nullptr, 1, formats).Extract(temp / "x"));
    EXPECT_TRUE(ListFolderTree(temp.Path()).empty());
}
