// The extraction run: export paths built from movie names stay inside the export folder,
// the worker's progress and final messages, script nodes written as text or bytecode,
// characters written by kind (pictures, texts, videos), and cancellation.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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
#include "FilePaths.h"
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
    // Progress values in the order they were taken from the queue, so that tests can compare the
    // whole sequence or check that it never falls.
    std::vector<int> progress;
    int done = 0;
    int other = 0;
};

// Takes messages until TryTake finds none and stops there, so a post arriving later would be
// missed; that is why its callers join the worker first. Final messages are counted rather than
// noted as a flag, so a run that ends twice shows up as 2, and a message with a number that is
// neither progress nor done is kept in the count of others.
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

// Hands the new context to the caller, who owns it and puts it in a unique_ptr. The context gets
// the address of the queue, so the queue has to outlive it. Both message numbers are set here
// because TakePosts sorts the posts by them.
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
    // Queue, context and worker are declared in this order so that they are destroyed in reverse:
    // the worker goes before the context it works on, and the context before the queue it points
    // to.
    rwplat::CPostQueue queue;
    std::unique_ptr<CSWFResExportContext> context(MakeContext(queue, folder));
    context->items = items;
    context->formats = formats;
    context->movie = movie;
    CWorkerThread worker;
    // EXPECT and not ASSERT, because the fatal gtest assertions return without a value and so do
    // not compile in a function that returns one.
    EXPECT_TRUE(worker.Start(ExtractWorkerProc, context.get()));
    // The posts are complete only once the thread has ended; reading the queue earlier could miss
    // the final message.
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
    // The worker is given a folder that already exists. A failing ASSERT here keeps the test body
    // from running at all.
    void SetUp() override { ASSERT_EQ(mkdir(folder.c_str(), 0755), 0); }

    // Must stay above folder, whose initializer uses it: members are initialized in the order of
    // their declaration.
    apptest::TempFolder temp;
    const std::string folder = temp / "movie.swf";
    std::unique_ptr<CFolderItem> root = MakeRoot("movie.swf");
};

}  // namespace

TEST(ExportPaths, EachNameBecomesOneSegmentThatNoOtherNameGives)
{
    const std::string longName(300, 'a');
    // The rules shown by the pairs: separators, control bytes, bytes that are not valid UTF-8, the
    // percent sign and the tilde become a percent sign and two hex digits, and a dot is escaped
    // only at the start. Escaping the percent sign keeps "x/y" (x%2Fy) apart from a name that
    // already reads "x%2Fy" (x%252Fy). Escaping the tilde reserves it for the marks the export
    // adds itself, such as "~empty" and "~2". The name with a null byte is built with its length,
    // since a plain literal would end at that byte.
    const struct {
        std::string name;
        std::string segment;
    } cases[] = {
        {"Shape 3", "Shape 3"},
        {"", "~empty"},
        {".", "%2E"},
        {"..", "%2E."},
        {"...", "%2E.."},
        {".hidden", "%2Ehidden"},
        {"a.b", "a.b"},
        {"../../x", "%2E.%2F..%2Fx"},
        {"x/y", "x%2Fy"},
        {"x\\y", "x%5Cy"},
        {"x_y", "x_y"},
        {"x%2Fy", "x%252Fy"},
        {"a~2", "a%7E2"},
        {std::string("a\0b", 3), "a%00b"},
        {"a", "a"},
        {"tab\there\x7f", "tab%09here%7F"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xff\xc3", "%FF%C3"},
        {"\xed\xa0\x80", "%ED%A0%80"},  // a UTF-16 surrogate is no character
        {"%FF", "%25FF"},
    };
    // A set drops equal entries, so it reaches the size of the table only if no two names gave the
    // same segment. This needs the names in the table to differ from each other.
    std::set<std::string> segments;
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeExportName(c.name), c.segment) << c.name;
        segments.insert(EscapeExportName(c.name));
    }
    EXPECT_EQ(segments.size(), std::size(cases)) << "two names met in one segment";

    // Long names are cut on a character boundary and told apart by a hash of the whole.
    const std::string cut = EscapeExportName(longName);
    EXPECT_LE(cut.size(), kMaxExportSegmentBytes);
    // Of the 300 letters the first 182 are kept, and the mark "~h" follows at position 182. A
    // tilde in a name would have become %7E, so an uncut name cannot pass for a cut one.
    EXPECT_EQ(cut.substr(0, 182), std::string(182, 'a'));
    EXPECT_EQ(cut.substr(182, 2), "~h");
    // Both names begin with the same 300 letters and so keep the same 182; only the hash can tell
    // them apart.
    EXPECT_NE(EscapeExportName(longName + "b"), cut);
    EXPECT_EQ(EscapeExportName(longName), cut) << "the same name, the same segment";
    // Each slash grows to the three bytes "%2F", so 150 of them make 450 bytes and the segment has
    // to be cut. A cut at a multiple of three falls between two escapes.
    const std::string wide = EscapeExportName(std::string(150, '/'));
    EXPECT_LE(wide.size(), kMaxExportSegmentBytes);
    EXPECT_EQ(wide.find("~h") % 3, 0u) << "an escape is never cut in two";
}

TEST(ExportPaths, SiblingsWithOneSegmentAreNumberedInTreeOrder)
{
    auto root = MakeRoot("intro.swf");
    CTreeItem* folder = AddNode<CFolderItem>(*root, "Action", FolderKind::kScripts);
    // A private and a public MyClass, a class that looks numbered, and two empty names.
    const std::vector<std::string> texts = {"MyClass", "MyClass", "MyClass~2", "", "MyClass", ""};
    std::vector<CTreeItem*> nodes;
    for (const std::string& text : texts)
        nodes.push_back(AddNode<CAS3ClassItem>(*folder, text, text, ""));
    // One object answers for all siblings. The first MyClass keeps its plain segment, the second
    // gets "~2" and the third "~3". The class really named "MyClass~2" becomes "MyClass%7E2" and
    // so cannot collide with the numbered one. Empty names are numbered in the same way, after
    // "~empty".
    CExportNames names;
    std::vector<std::string> leaves;
    for (CTreeItem* node : nodes) {
        // The segments run from below the root down to the node, here the folder and the class.
        // The root itself has none, because the export folder already stands for it.
        const std::vector<std::string> segments = names.SegmentsOf(*node);
        ASSERT_EQ(segments.size(), 2u);
        EXPECT_EQ(segments[0], "Action");
        leaves.push_back(segments[1]);
    }
    EXPECT_EQ(leaves, (std::vector<std::string>{"MyClass", "MyClass~2", "MyClass%7E2", "~empty", "MyClass~3",
                                                "~empty~2"}));
    EXPECT_TRUE(names.SegmentsOf(*root).empty());
    // The numbers follow the tree, not the order of the questions.
    CExportNames later;
    // This is the third MyClass, asked for first. A counter that grew with each question would
    // give it the plain "MyClass" here, and its file would then depend on which items were
    // exported.
    EXPECT_EQ(later.SegmentsOf(*nodes[4]).back(), "MyClass~3");

    // The emitter puts the segments of a node behind its folder, so for the root the path is the
    // folder itself.
    CSWFResEmitter emitter(CExportFormats{}, nullptr, nullptr, "/out/intro.swf");
    EXPECT_EQ(emitter.GetItemPath(*nodes[1]), "/out/intro.swf/Action/MyClass~2");
    EXPECT_EQ(emitter.GetItemPath(*root), "/out/intro.swf");
}

TEST(ExportPaths, JoinedPathsStayInsideTheFolder)
{
    // A trailing separator on the folder is not doubled, and without segments the folder comes
    // back unchanged.
    EXPECT_EQ(JoinExportPath("/out/intro.swf/", {"Shape", "Shape 3"}), "/out/intro.swf/Shape/Shape 3");
    EXPECT_EQ(JoinExportPath("/out/intro.swf", {}), "/out/intro.swf");
    // The folder itself does not count as inside. "/outer/a" shows that comparing the beginning is
    // not enough: the match has to end at a separator. Empty, "." and ".." parts are refused
    // wherever they stand, even in "/out/a/./b", which would resolve to a place inside.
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
    // The file system root already ends with a separator; adding another before comparing would
    // make "/a" look as if it were outside.
    EXPECT_TRUE(IsInsideFolder("/", "/a"));
}

TEST_F(ExtractRun, ProgressStepsEvenlyThenEndsOnceWithoutFilesForFoldersAndFrames)
{
    CTreeItem* frames = AddNode<CFolderItem>(*root, "Frame", FolderKind::kFrames);
    CTreeItem* frame = AddNode<CFrameItem>(*frames, "frame 1", 0, 1);
    const RunPosts posts = RunExtraction(folder, {root.get(), frames, frame}, CExportFormats{});
    // The step is cut to a whole number once and then added up: 10000 / 3 is 3333, so three items
    // reach 9999 and the end of the run posts the full 10000. Multiplying first would have given
    // 10000 for the third item already.
    EXPECT_EQ(posts.progress, (std::vector<int>{3333, 6666, 9999, 10000}));
    EXPECT_EQ(posts.done, 1);
    EXPECT_EQ(posts.other, 0);
    EXPECT_TRUE(ListFolderTree(folder).empty());

    // No items means no step to compute, so nothing may be divided by the count; the run still
    // posts the full value and its one final message.
    const RunPosts empty = RunExtraction(folder, {}, CExportFormats{});
    EXPECT_EQ(empty.progress, (std::vector<int>{10000}));
    EXPECT_EQ(empty.done, 1);
}

// Class nodes carry their text from construction, so the script writer needs no library.
TEST_F(ExtractRun, ScriptNodesAreWrittenAsTextOrEmptyBytecodeInsideTheFolder)
{
    CTreeItem* scripts = AddNode<CFolderItem>(*root, "Action", FolderKind::kScripts);
    auto* doAbc = AddNode<CDoABCItem>(*scripts, "ActionScript 3.0", nullptr);
    // Each entry is package, class name and text. An empty package puts the class directly under
    // the block, "p.q" makes two nested package nodes, and "/" is a single package whose name has
    // to be escaped.
    InsertAbcClasses(*doAbc, {{"", "../../x", "line 1\r\nline 2\n"},
                              {"/", "Hidden", "class Hidden {}\r\n"},
                              {"p.q", "B", "class B {}\r\n"}});
    std::vector<CTreeItem*> items;
    // Walks the tree with a stack instead of recursion and lists every node before its children,
    // the root first.
    std::vector<CTreeItem*> pending = {root.get()};
    while (!pending.empty()) {
        CTreeItem* item = pending.back();
        pending.pop_back();
        items.push_back(item);
        // Children are pushed last to first, so that the first one lies on top and is taken next;
        // otherwise siblings would come out in reverse order.
        for (auto it = item->GetChildren().rbegin(); it != item->GetChildren().rend(); ++it)
            pending.push_back(it->get());
    }
    CExportFormats formats;
    const RunPosts posts = RunExtraction(folder, items, formats);
    EXPECT_EQ(posts.done, 1);
    // The slashes of the class name are escaped, so the whole name stays one file in the block's
    // folder and does not climb two levels up.
    const std::string hostile = folder + "/Action/ActionScript 3.0/%2E.%2F..%2Fx.as";
    // The class text is written as it stands: no carriage return added to either line end.
    EXPECT_EQ(apptest::ReadText(hostile), "//  class ../../x\r\nline 1\r\nline 2\n");
    EXPECT_EQ(apptest::ReadText(folder + "/Action/ActionScript 3.0/%2F/Hidden.as"), "//  class Hidden\r\nclass Hidden {}\r\n");
    EXPECT_EQ(apptest::ReadText(folder + "/Action/ActionScript 3.0/p/q/B.as"), "//  class B\r\nclass B {}\r\n");
    // The block writes a file of its own next to the folder that holds its classes; only the
    // extension keeps the two names apart.
    EXPECT_EQ(apptest::ReadText(folder + "/Action/ActionScript 3.0.as"), doAbc->GetScript());

    // The second run uses the same folder. Bytecode files end in ".bin", so they lie beside the
    // ".as" files of the first run.
    formats.action = ScriptFormat::kByteCode;
    EXPECT_EQ(RunExtraction(folder, items, formats).done, 1);
    // Nodes without a block of their own (no DoABC tag here) give empty files.
    EXPECT_TRUE(apptest::Exists(folder + "/Action/ActionScript 3.0/p/q/B.bin"));
    EXPECT_TRUE(apptest::ReadFile(folder + "/Action/ActionScript 3.0/p/q/B.bin").empty());
    // A package node is an item too and gives a file beside the folder of the same name.
    EXPECT_TRUE(apptest::ReadFile(folder + "/Action/ActionScript 3.0/p.bin").empty());

    // Nothing outside the export folder: the temporary folder holds only it.
    EXPECT_EQ(ListFolderTree(temp.Path()).count("movie.swf"), 1u);
    // rfind with position 0 can match only at the very start, so this is a test for the prefix
    // "movie.swf/".
    for (const std::string& entry : ListFolderTree(temp.Path()))
        EXPECT_TRUE(entry == "movie.swf" || entry.rfind("movie.swf/", 0) == 0) << entry;
}

// Every kind of name that used to meet another: each class still gets a file of its own
// holding its own text, and the run reports no failure.
TEST_F(ExtractRun, NamesThatLookAlikeNeverShareAFile)
{
    CTreeItem* scripts = AddNode<CFolderItem>(*root, "Action", FolderKind::kScripts);
    auto* doAbc = AddNode<CDoABCItem>(*scripts, "ActionScript 3.0", nullptr);
    const std::string longName(300, 'n');
    const std::vector<std::pair<std::string, std::string>> classes = {
        {"", "MyClass"}, {"", "MyClass"},        // a private and a public class of one name
        {"", ""},        {"", "."},       {"", ".."},     {"", "..."},
        {"", "x/y"},     {"", "x\\y"},    {"", "x_y"},    {"", "x%2Fy"},
        {"", "a"},       {"", std::string("a\0b", 3)}, {"", "a~2"},
        {"", longName},  {"", longName + "b"},          {"", longName},
        {"p", "C"},      {"p", "C"},      {"P", "C"},
    };
    // Each text carries its own number, so a file can be traced to its class even where the names,
    // and with them the heading lines, are the same.
    std::vector<AbcClassText> texts;
    for (size_t i = 0; i < classes.size(); ++i)
        texts.push_back({classes[i].first, classes[i].second, "// source " + std::to_string(i) + "\n"});
    InsertAbcClasses(*doAbc, texts);
    std::vector<CTreeItem*> items;
    // The list starts with the node it was called on, the block, which is why the first entry is
    // removed afterwards.
    apptest::CollectInTreeOrder(*doAbc, items);
    items.erase(items.begin());  // the block's own text is not wanted here

    rwplat::CPostQueue queue;
    CSWFResExportContext context(&queue, folder.c_str());
    context.doneMessage = WM_EXTRACT_DONE;
    // The package nodes are passed over because they would give files as well, and the count of
    // file items could then not be compared with the number of classes.
    for (CTreeItem* item : items)
        if (item->GetType() == ItemType::kAS3Class)
            context.items.push_back(item);
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(ExtractWorkerProc, &context));
    worker.Join();
    // The worker leaves its results in the context, so they are read only after Join.
    EXPECT_EQ(context.fileItems, static_cast<int>(classes.size()));
    EXPECT_TRUE(context.failedItems.empty()) << ListFailedItems(context.failedItems);

    std::set<std::string> sources;
    int files = 0;
    for (const std::string& entry : ListFolderTree(folder)) {
        // The listing holds folders too. The length is tested first because size() - 3 would wrap
        // around for a shorter entry and make substr throw.
        if (entry.size() < 3 || entry.substr(entry.size() - 3) != ".as")
            continue;
        ++files;
        const std::string text = apptest::ReadText(folder + "/" + entry);
        // Cuts off the heading line, so that files are compared by the numbered mark alone.
        sources.insert(text.substr(text.find("// source ")));
    }
    // Both counts are needed: a lost or overwritten file lowers the number of files, and a text
    // written into two files lowers the number of different sources.
    EXPECT_EQ(files, static_cast<int>(classes.size()));
    EXPECT_EQ(sources.size(), classes.size()) << "a file was written twice";
}

// An export folder of 137 characters, a package deep enough that the whole path is over
// a thousand characters and a class name longer than a file name may be.
TEST(ExtractLongPaths, EveryItemIsWrittenWhateverTheLengthOfItsPath)
{
    apptest::TempFolder temp;
    std::string folder = temp.Path() + "/";
    // The 9 is the length of "/long.swf"; the letters fill up what is missing to 137. The
    // temporary path with its slash may have at most 128 characters, or the unsigned subtraction
    // would wrap around.
    folder += std::string(137 - folder.size() - 9, 'e') + "/long.swf";
    ASSERT_EQ(folder.size(), 137u);
    // Two levels may be missing here, the one of filler letters and "long.swf", so a single mkdir
    // would not do.
    ASSERT_TRUE(CreateDirectoryChain(folder));
    auto root = MakeRoot("long.swf");
    CTreeItem* scripts = AddNode<CFolderItem>(*root, "Action", FolderKind::kScripts);
    auto* doAbc = AddNode<CDoABCItem>(*scripts, "ActionScript 3.0", nullptr);
    // Eight parts of 120 letters, joined by dots. Each part fits in a file name, so only the
    // length of the whole path is put to the test.
    std::string package;
    for (int part = 0; part < 8; ++part)
        package += (part > 0 ? "." : "") + std::string(120, static_cast<char>('a' + part));
    const std::string longClass(300, 'L');
    InsertAbcClasses(*doAbc, {{package, "Deep", "class Deep {}\r\n"}, {package, longClass, "class Long {}\r\n"},
                              {"", "Near", "class Near {}\r\n"}});
    std::vector<CTreeItem*> items;
    apptest::CollectInTreeOrder(*doAbc, items);
    const RunPosts posts = RunExtraction(folder, items, CExportFormats{});
    EXPECT_EQ(posts.done, 1);

    std::string deep = folder + "/Action/ActionScript 3.0";
    for (int part = 0; part < 8; ++part)
        deep += "/" + std::string(120, static_cast<char>('a' + part));
    // The folder has 137 characters, "/Action/ActionScript 3.0" adds 24 and the eight parts with
    // their slashes add 968, which makes 1129. The check keeps the test meaningful if one of these
    // is changed.
    ASSERT_GT(deep.size(), 1000u);
    EXPECT_EQ(apptest::ReadText(deep + "/Deep.as"), "//  class Deep\r\nclass Deep {}\r\n");
    const std::string cutName = EscapeExportName(longClass) + ".as";
    // A file name on common Linux file systems may have 255 bytes, and the extension has to fit in
    // as well.
    EXPECT_LE(cutName.size(), 255u);
    // Only the file name is cut; the heading inside still shows all 300 letters of the class name.
    EXPECT_EQ(apptest::ReadText(deep + "/" + cutName), "//  class " + longClass + "\r\nclass Long {}\r\n");
    EXPECT_EQ(apptest::ReadText(folder + "/Action/ActionScript 3.0/Near.as"), "//  class Near\r\nclass Near {}\r\n");
}

namespace {

// Runs the extraction of items into folder in a child process that may not write where
// its owner may not (root gives up its rights there), and answers what the run
// reported: the count of file items, then each failed item, one a line.
std::vector<std::string> RunWithoutPrivileges(const std::string& folder, const std::vector<CTreeItem*>& items)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    // The child inherits a copy of the tree, so the item pointers stay valid there. Only the
    // calling thread goes on in a forked child, which is why the worker is started after the fork.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // The group is changed first: after setuid the process would no longer have the right to
        // change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        rwplat::CPostQueue queue;
        CSWFResExportContext context(&queue, folder.c_str());
        context.doneMessage = WM_EXTRACT_DONE;
        context.items = items;
        CWorkerThread worker;
        if (!worker.Start(ExtractWorkerProc, &context))
            _exit(3);
        worker.Join();
        std::string report = std::to_string(context.fileItems);
        for (const std::string& failed : context.failedItems)
            report += "\n" + failed;
        // The report goes out in one call, and a shorter write counts as a failure, since the
        // parent could not tell a cut report from a complete one.
        const bool sent = write(pipeEnds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        // _exit ends the child on the spot. A normal return would run the rest of the test a
        // second time, along with the destructors of objects that belong to the parent.
        _exit(sent ? 0 : 4);
    }
    // The parent has to close its own copy of the write end, or read would never see the end of
    // the data and the loop below would wait for good.
    close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    // Reads to the end before waiting for the child; in the other order a report larger than the
    // pipe holds would leave both waiting for each other.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> lines;
    // Splits at line breaks, with min turning "not found" into the end of the text. For "5\na" the
    // pieces are 0 to 1 and 2 to 3, and then begin is 4 and the loop ends. An empty report gives
    // no lines at all, instead of one empty line.
    for (size_t begin = 0; begin <= report.size() && !report.empty();) {
        const size_t end = std::min(report.find('\n', begin), report.size());
        lines.push_back(report.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

}  // namespace

// An existing export folder that cannot be written: every item is a failure the run names,
// never a success with nothing written.
TEST(ExtractReadOnlyFolder, EveryItemNotWrittenIsCountedAndNamed)
{
    apptest::TempFolder temp;
    // The child may run as another user, who has to be able to pass through the temporary folder
    // to reach the export folder.
    ASSERT_EQ(chmod(temp.Path().c_str(), 0755), 0);
    const std::string folder = temp / "movie.swf";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // Made beforehand so that the run finds its first folder in place and fails at writing below
    // it.
    ASSERT_EQ(mkdir((folder + "/Action").c_str(), 0755), 0);
    auto root = MakeRoot("movie.swf");
    CTreeItem* scripts = AddNode<CFolderItem>(*root, "Action", FolderKind::kScripts);
    auto* doAbc = AddNode<CDoABCItem>(*scripts, "ActionScript 3.0", nullptr);
    InsertAbcClasses(*doAbc, {{"", "A", "class A {}"}, {"p", "B", "class B {}"}, {"", "A", "class A {}"}});
    std::vector<CTreeItem*> items = {root.get(), scripts};
    apptest::CollectInTreeOrder(*doAbc, items);
    // The write permission is taken away only now, after the folders have been made.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod((folder + "/Action").c_str(), 0555), 0);

    // The block, its package and three classes should give files; folders give none.
    EXPECT_EQ(RunWithoutPrivileges(folder, items),
              (std::vector<std::string>{"5", "Action/ActionScript 3.0", "Action/ActionScript 3.0/A",
                                        "Action/ActionScript 3.0/p", "Action/ActionScript 3.0/p/B",
                                        "Action/ActionScript 3.0/A~2"}));
    EXPECT_TRUE(ListFolderTree(folder) == std::set<std::string>{"Action"});
    // Entries can be removed only from a folder that may be written, so the permissions are given
    // back before the temporary folder is cleaned up.
    chmod((folder + "/Action").c_str(), 0755);
    chmod(folder.c_str(), 0755);

    // The message lists what was not written, at most a screenful.
    EXPECT_EQ(ListFailedItems({"a", "b", "c"}, 2), "a\nb\n...");
    EXPECT_EQ(ListFailedItems({"a", "b"}, 2), "a\nb");
}

TEST_F(ExtractRun, CancelledRunEndsWithoutPostsAndLeavesNoThread)
{
    auto* doAbc = AddNode<CDoABCItem>(*root, "ActionScript 3.0", nullptr);
    std::vector<AbcClassText> classes;
    // Enough classes that the longer delays have a chance to catch the worker in the middle of its
    // walk.
    for (int i = 0; i < 400; ++i)
        classes.push_back({"", "C" + std::to_string(i), "class C {}\r\n"});
    InsertAbcClasses(*doAbc, classes);
    std::vector<CTreeItem*> items;
    for (const auto& child : doAbc->GetChildren())
        items.push_back(child.get());

    // The delays try a cancel right after the start, during the run and possibly after its end.
    // Which of these happens depends on the machine, so the checks below hold for every outcome.
    for (int delayMicroseconds : {0, 200, 2000}) {
        rwplat::CPostQueue queue;
        std::unique_ptr<CSWFResExportContext> context(MakeContext(queue, folder));
        context->items = items;
        CWorkerThread worker;
        ASSERT_TRUE(worker.Start(ExtractWorkerProc, context.get()));
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
        // Cancel only asks the worker to stop; Join waits until the thread has really ended, and
        // only then are the posts complete.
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
    // Six pixels for 3 by 2, row by row with alpha in the top byte. Entry 1 is therefore pixel (1,
    // 0) with alpha 0x80, and entry 3 is pixel (0, 1), fully transparent.
    picture->bitmap->pixels = {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0x00000000, 0xFFFFFFFF, 0xFF808080};
    return picture;
}

// The frame rate is stored as a fraction in two fields, so a test can ask for rates such as 241/2
// or for a denominator of zero.
SWFMovieData::CVideo* MakeVideo(int numerator, int denominator, int frames)
{
    auto* video = new SWFMovieData::CVideo();
    SWFMovieData::VideoStreamRecord* table = video->FrameTable();
    table->info->frameRate = numerator;
    table->info->reserved1 = denominator;
    const unsigned char bytes[] = {0x00, 0x00, 0x84, 0x00, 0x04};
    for (int n = 0; n < frames; ++n)
        video->AddFrame(bytes, sizeof bytes, n, n == 0);
    // The number of frames is also set in the table's header, so that it agrees with the frames
    // just added.
    table->info->slotCount = frames;
    return video;
}

}  // namespace

TEST(CharacterExtraction, PicturesAreWrittenAsPngWithAlphaElseJpegAndDecodeAgain)
{
    apptest::TempFolder temp;
    // Position 3 is a picture without a bitmap, for which the extractor has to answer false.
    auto movie = MakeMovie({MakePicture(1), MakePicture(0), new SWFMovieData::CPicture()});
    const CExportFormats formats;
    // The path is given without an extension; the extractor adds the one that fits the format it
    // chose.
    EXPECT_TRUE(CSWFResExtractor(movie.get(), 1, formats).Extract(temp / "alpha"));
    EXPECT_TRUE(CSWFResExtractor(movie.get(), 2, formats).Extract(temp / "opaque"));
    EXPECT_FALSE(CSWFResExtractor(movie.get(), 3, formats).Extract(temp / "empty"));

    const apptest::Bytes png = apptest::ReadFile(temp / "alpha.png");
    rwmedia::PictureRaster raster;
    ASSERT_EQ(rwmedia::DecodePng(png, raster), rwmedia::DecodeStatus::Complete);
    ASSERT_EQ(raster.width, 3);
    ASSERT_EQ(raster.height, 2);
    // PNG keeps pixels exactly, so colour and alpha can be compared. JPEG does not, so for the
    // second picture only the size is checked.
    EXPECT_EQ(raster.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(rwmedia::AlphaOf(raster.at(1, 0)), 0x80);
    EXPECT_EQ(rwmedia::AlphaOf(raster.at(0, 1)), 0x00);

    const apptest::Bytes jpeg = apptest::ReadFile(temp / "opaque.jpeg");
    ASSERT_EQ(rwmedia::DecodeJpeg(jpeg, raster), rwmedia::DecodeStatus::Complete);
    EXPECT_EQ(raster.width, 3);
    EXPECT_EQ(raster.height, 2);
    // The exact listing also proves that the picture without a bitmap left no empty file behind.
    EXPECT_EQ(ListFolderTree(temp.Path()), (std::set<std::string>{"alpha.png", "opaque.jpeg"}));
}

TEST(CharacterExtraction, TextsAreWrittenWithCrLfLineEnds)
{
    apptest::TempFolder temp;
    auto* text = new SWFMovieData::CTextField();
    text->textKind = 1;
    // Mixes a bare LF with a CR LF, so that adding a second carriage return to the latter would be
    // noticed.
    text->initialText = "first\nsecond\r\nthird";
    auto movie = MakeMovie({text});
    EXPECT_TRUE(CSWFResExtractor(movie.get(), 1, CExportFormats{}).Extract(temp / "text 1"));
    EXPECT_EQ(apptest::ReadText(temp / "text 1.txt"), ToCrLfText(GetTextFieldText(text)));
    // The check above uses ToCrLfText for its expected value, so the function is checked here
    // against a literal.
    EXPECT_EQ(ToCrLfText("first\nsecond"), "first\r\nsecond");
}

TEST(CharacterExtraction, VideosNeedFramesAndAUsableRate)
{
    // The rate has to lie within bounds: 120/1 is written, but 241/2, which is 120.5, is not;
    // 2/100 is written, but 1/100 is not. A zero denominator, a negative rate or a missing frame
    // also gives no file.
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
        // Each case gets a folder of its own, or a file left by an earlier case would make Exists
        // answer true.
        apptest::TempFolder temp;
        auto movie = MakeMovie({MakeVideo(c.numerator, c.denominator, c.frames)});
        EXPECT_EQ(CSWFResExtractor(movie.get(), 1, CExportFormats{}).Extract(temp / "video"), c.written)
            << c.numerator << "/" << c.denominator << " x" << c.frames;
        EXPECT_EQ(apptest::Exists(temp / "video.flv"), c.written) << c.numerator << "/" << c.denominator;
    }
    apptest::TempFolder temp;
    // Here the frame table was never filled in, unlike in the case with 0 frames above.
    auto bare = MakeMovie({new SWFMovieData::CVideo()});
    EXPECT_FALSE(CSWFResExtractor(bare.get(), 1, CExportFormats{}).Extract(temp / "video"));
    EXPECT_TRUE(ListFolderTree(temp.Path()).empty());
}

// A video stream without frames (one the movie fills from outside, as players of external
// videos are) gives no file and is no failure of the run; one with frames that cannot be
// written is.
TEST(CharacterExtraction, VideosWithoutFramesAreLeftOutOfTheRunWithoutAFailure)
{
    apptest::TempFolder temp;
    const std::string folder = temp / "movie.swf";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // In order: no frames, two frames at a usable rate, two frames with a zero denominator, and a
    // bare video. Only the second gives a file and only the third is a failure.
    auto movie = MakeMovie({MakeVideo(12, 1, 0), MakeVideo(12, 1, 2), MakeVideo(12, 0, 2), new SWFMovieData::CVideo()});
    auto root = MakeRoot("movie.swf");
    CTreeItem* videos = AddNode<CFolderItem>(*root, "Video", FolderKind::kVideos);
    std::vector<CTreeItem*> items = {root.get(), videos};
    for (int index = 1; index <= 4; ++index)
        items.push_back(AddNode<CCharacterItem>(*videos, "Video " + std::to_string(index), index));
    rwplat::CPostQueue queue;
    std::unique_ptr<CSWFResExportContext> context(MakeContext(queue, folder));
    context->items = items;
    context->movie = movie.get();
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(ExtractWorkerProc, context.get()));
    worker.Join();
    // Videos 2 and 3 count as file items because they hold frames. Videos 1 and 4 are left out of
    // the count and not just out of the failures.
    EXPECT_EQ(context->fileItems, 2);
    EXPECT_EQ(context->failedItems, std::vector<std::string>{"Video/Video 3"});
    EXPECT_TRUE(ListFolderTree(folder) == (std::set<std::string>{"Video", "Video/Video 2.flv"}));

    // Written as one-character movies, they all give a file.
    CExportFormats movies;
    movies.video = ExportFormat::kCharacterMovie;
    EXPECT_FALSE(HoldsNothingToWrite(movie.get(), 1, movies));
    EXPECT_TRUE(HoldsNothingToWrite(movie.get(), 1, CExportFormats{}));
    EXPECT_FALSE(HoldsNothingToWrite(movie.get(), 2, CExportFormats{}));
}

TEST(CharacterExtraction, SymbolsWithoutAFileGiveFalseAndWriteNothing)
{
    apptest::TempFolder temp;
    auto movie = MakeMovie({new SWFMovieData::CSymbol()});
    // Puts an empty entry at position 2, behind the plain symbol at position 1.
    movie->property->symbols.push_back(nullptr);
    const CExportFormats formats;
    // Position 1 is a symbol of no kind that can be written, 2 is the null entry, and 0, 3 and -1
    // lie outside the list.
    for (int index : {0, 1, 2, 3, -1})
        EXPECT_FALSE(CSWFResExtractor(movie.get(), index, formats).Extract(temp / "x")) << index;
    EXPECT_FALSE(CSWFResExtractor(nullptr, 1, formats).Extract(temp / "x"));
    EXPECT_TRUE(ListFolderTree(temp.Path()).empty());
}
