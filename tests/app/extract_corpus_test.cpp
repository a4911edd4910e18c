// Extract All over every corpus movie: a tree of every character and script block is
// written into a fresh folder in each script format. Every collected item that has a file
// gives exactly one, at its path; pictures and texts decode again, videos read back as FLV
// through libavformat, scripts hold the nodes' decompiled text or their exact bytecode,
// and nothing appears beside the export folder.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "CharacterLabels.h"
#include "CorpusWalk.h"
#include "ExportTreeFixture.h"
#include "ExportFiles.h"
#include "ExtractWorker.h"
#include "FilePaths.h"
#include "ModelQueries.h"
#include "PictureFormats.h"
#include "ProgramDirScope.h"
#include "ScriptLibrariesMapped.h"
#include "ResourceTreeItems.h"
#include "RwPlatform.h"
#include "SWFBinaryCode.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "TempFolder.h"
#include "WorkMessages.h"

using namespace ResourceTreeItem;
using apptest::BuildTree;
using apptest::CollectInTreeOrder;

namespace {

std::string ToText(const apptest::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// What one written file must hold, checked once the run ended.
struct ExpectedFile {
    enum class Check { kText, kBytes, kPng, kJpeg, kFlv } check;
    std::string content;   // kText, kBytes
    int width = 0;         // kPng, kJpeg
    int height = 0;
    int frames = 0;        // kFlv: video packets
};

// The file the extraction writes for the item (empty path: none).
std::string ExpectedFor(CTreeItem& item, SWFMovieData::CMovie& movie, const CSWFResEmitter& emitter,
                        const CExportFormats& formats, ExpectedFile& expected)
{
    const std::string path = emitter.GetItemPath(item);
    if (path.empty())
        return {};
    if (auto* script = dynamic_cast<CScriptItem*>(&item)) {
        if (formats.action == ScriptFormat::kSource) {
            expected = {ExpectedFile::Check::kText, script->GetScript()};
            return path + ".as";
        }
        SWF_BinaryCode code;
        script->GetByteCode(&code);
        expected = {ExpectedFile::Check::kBytes, {}};
        if (code.m_data != nullptr && code.m_length > 0)
            expected.content.assign(reinterpret_cast<const char*>(code.m_data), static_cast<size_t>(code.m_length));
        return path + ".bin";
    }
    auto* character = dynamic_cast<CCharacterItem*>(&item);
    if (character == nullptr)
        return {};
    SWFMovieData::CSymbol* symbol = SymbolAtIndex(movie.property, character->GetCharacterIndex());
    if (const auto* picture = dynamic_cast<const SWFMovieData::CPicture*>(symbol)) {
        const SWFMovieData::CBitmapImage* bitmap = picture->bitmap;
        if (bitmap == nullptr || bitmap->pixels.empty())
            return {};
        // JPEG cannot hold a side longer than this; such a picture has no JPEG file.
        constexpr int kJpegMaxSide = 65500;
        if (!picture->hasAlpha && (bitmap->width > kJpegMaxSide || bitmap->height > kJpegMaxSide))
            return {};
        expected = {picture->hasAlpha ? ExpectedFile::Check::kPng : ExpectedFile::Check::kJpeg, {}, bitmap->width,
                    bitmap->height};
        return path + (picture->hasAlpha ? ".png" : ".jpeg");
    }
    if (const auto* text = dynamic_cast<const SWFMovieData::CTextField*>(symbol)) {
        expected = {ExpectedFile::Check::kText, ToCrLfText(GetTextFieldText(text))};
        return path + ".txt";
    }
    if (const auto* video = dynamic_cast<const SWFMovieData::CVideo*>(symbol)) {
        const float rate = GetVideoFrameRate(*video);
        const SWFMovieData::VideoStreamRecord* table = video->frameTable;
        if (table == nullptr || table->info->slotCount <= 0 || !(rate > 0.01f && rate <= 120.0f))
            return {};
        int frames = 0;
        for (int n = 0; n < table->SlotCount() && n <= table->info->slotCount; ++n)
            frames += table->FrameAt(n) != nullptr ? 1 : 0;
        expected = {ExpectedFile::Check::kFlv, {}, 0, 0, frames};
        return path + ".flv";
    }
    return {};
}

int CountFlvVideoPackets(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0)
        return -1;
    int packets = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            ++packets;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return packets;
}

void CheckFile(const std::string& path, const ExpectedFile& expected)
{
    const apptest::Bytes bytes = apptest::ReadFile(path);
    rwmedia::PictureRaster raster;
    switch (expected.check) {
    case ExpectedFile::Check::kText:
    case ExpectedFile::Check::kBytes:
        EXPECT_EQ(ToText(bytes), expected.content) << path;
        break;
    case ExpectedFile::Check::kPng:
        EXPECT_EQ(rwmedia::DecodePng(bytes, raster), rwmedia::DecodeStatus::Complete) << path;
        EXPECT_EQ(raster.width, expected.width) << path;
        EXPECT_EQ(raster.height, expected.height) << path;
        break;
    case ExpectedFile::Check::kJpeg:
        EXPECT_EQ(rwmedia::DecodeJpeg(bytes, raster), rwmedia::DecodeStatus::Complete) << path;
        EXPECT_EQ(raster.width, expected.width) << path;
        EXPECT_EQ(raster.height, expected.height) << path;
        break;
    case ExpectedFile::Check::kFlv:
        EXPECT_EQ(CountFlvVideoPackets(path), expected.frames) << path;
        break;
    }
}

struct RunTotals {
    int movies = 0;
    int files = 0;
    std::map<std::string, int> byExtension;
};

void ExtractAllOfMovie(const std::string& moviePath, SWFMovieData::CMovie& movie, const CExportFormats& formats,
                       RunTotals& totals)
{
    apptest::TempFolder temp;
    const std::string name = GetFileNamePart(moviePath);
    const std::string folder = temp / name;
    ASSERT_TRUE(CreateDirectoryChain(folder)) << folder;
    std::unique_ptr<CFolderItem> root = BuildTree(movie, name);
    std::vector<CTreeItem*> items;
    CollectInTreeOrder(*root, items);

    rwplat::CPostQueue queue;
    std::unique_ptr<CSWFResExportContext> context(new CSWFResExportContext(&queue, folder.c_str()));
    context->progressMessage = WM_WORK_PROGRESS;
    context->doneMessage = WM_EXTRACT_DONE;
    context->movie = &movie;
    context->items = items;
    context->formats = formats;
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(ExtractWorkerProc, context.get()));
    worker.Join();
    int done = 0;
    rwplat::PostedMessage message;
    while (queue.TryTake(message))
        done += message.message == WM_EXTRACT_DONE ? 1 : 0;
    EXPECT_EQ(done, 1) << moviePath;

    // Later items of the same path replace earlier ones, as the run writes them in order.
    const CSWFResEmitter emitter(formats, &movie, &items, folder);
    std::map<std::string, ExpectedFile> expected;
    for (CTreeItem* item : items) {
        ExpectedFile file{};
        const std::string path = ExpectedFor(*item, movie, emitter, formats, file);
        if (!path.empty())
            expected[path] = file;
    }
    std::set<std::string> written;
    for (const std::string& entry : apptest::ListFolderTree(folder)) {
        struct stat st;
        if (lstat((folder + "/" + entry).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            written.insert(folder + "/" + entry);
    }
    std::set<std::string> wanted;
    for (const auto& [path, file] : expected)
        wanted.insert(path);
    EXPECT_EQ(written, wanted) << moviePath;
    for (const auto& [path, file] : expected) {
        if (written.count(path) != 0)
            CheckFile(path, file);
        ++totals.byExtension[GetFileExtPart(path)];
    }
    // Nothing beside the export folder.
    for (const std::string& entry : apptest::ListFolderTree(temp.Path()))
        EXPECT_TRUE(entry == name || entry.rfind(name + "/", 0) == 0) << moviePath << ": " << entry;
    totals.files += static_cast<int>(written.size());
}

}  // namespace

TEST(ExtractCorpus, ExtractAllWritesOneCheckedFilePerItemInsideTheFolder)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "no test corpus";
    apptest::ProgramDirScope program(RW_OUTPUT_DIR);
    const apptest::ScriptLibrariesMapped libraries(RW_OUTPUT_DIR);
    RunTotals totals;
    for (const std::string& path : movies) {
        SWFMovieData::CMovie* movie = nullptr;
        CWorkContext parseContext;
        const int result = ParseSWF(&movie, path.c_str(), &parseContext, 1);
        if (result == 1 && movie != nullptr && movie->property != nullptr) {
            ++totals.movies;
            for (const ScriptFormat action : {ScriptFormat::kSource, ScriptFormat::kByteCode}) {
                CExportFormats formats;
                formats.action = action;
                ExtractAllOfMovie(path, *movie, formats, totals);
            }
        }
        DeleteMovie(movie);
    }
    EXPECT_GT(totals.movies, static_cast<int>(movies.size()) / 2);
    for (const char* extension : {"as", "bin", "png", "jpeg", "txt", "flv"})
        EXPECT_GT(totals.byExtension[extension], 0) << extension;
    std::printf("%d movies, %d files:", totals.movies, totals.files);
    for (const auto& [extension, count] : totals.byExtension)
        std::printf(" %s %d", extension.c_str(), count);
    std::printf("\n");
}
