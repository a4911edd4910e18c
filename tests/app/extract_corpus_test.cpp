// Extract All over the corpus: a tree of every character and script block is written into
// a fresh folder, every movie in the native formats and bytecode, a sample that holds every
// kind of character as one-character movies and decompiled scripts. Every collected item
// that has a file gives exactly one, at its path; pictures and texts decode again, sounds
// decode as MP3 (libmpg123) or WAV, videos read back as FLV through libavformat,
// one-character movies have the character's stage (and in the sample parse back with the
// character placed), scripts hold the nodes' decompiled text or their exact bytecode, and
// nothing appears beside the export folder.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BoundBoxCalculator.h"
#include "Brimcast.h"
#include "CharacterPreview.h"
#include "CharacterLabels.h"
#include "CorpusWalk.h"
#include "ExportTreeFixture.h"
#include "ExportFiles.h"
#include "ExtractWorker.h"
#include "FilePaths.h"
#include "FontPreview.h"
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
#include "media/sound/Wav.h"
#include "sound_fixture.h"

using namespace ResourceTreeItem;
using apptest::BuildTree;
using apptest::CollectInTreeOrder;

namespace {

namespace fs = std::filesystem;

// What one written file must hold, checked once the run ended.
struct ExpectedFile {
    enum class Check { kText, kBytes, kPng, kJpeg, kFlv, kMp3, kWav, kMovie } check;
    std::string content;   // kText, kBytes
    int width = 0;         // kPng, kJpeg; kMovie: the stage
    int height = 0;
    int frames = 0;        // kFlv: video packets
    int kind = -1;         // kMovie: the kind placed (-1: a sound, started rather than placed)
    bool holdsSound = false;   // kMovie: the sound's definition is in the file
    bool compressed = false;   // kMovie: compressed as its source
};

constexpr int kShapeKind = 0;
constexpr int kTextKind = 3;
constexpr int kSoundKind = 4;

int Span(int64_t low, int64_t high)
{
    return static_cast<int>(std::min<int64_t>(std::llabs(high - low), INT32_MAX));
}

// The stage a character's movie gets: the character's own bounds, by kind. False for a
// character that has no movie.
bool ExpectedMovieStage(SWFMovieData::CMovie& movie, SWFMovieData::CSymbol& symbol, ExpectedFile& expected)
{
    SWFRect r;
    expected.kind = symbol.GetType();
    switch (symbol.GetType()) {
    case 0: {
        const auto* tag = dynamic_cast<const CShapeTagBase*>(symbol.definingTag);
        if (tag == nullptr)
            return false;
        r = tag->m_shapeBounds;
        break;
    }
    case 1:
    case 2: {
        CBoundBoxCalculator first(&movie, &symbol);
        r = first.GetBounds(1);
        if (symbol.GetType() == 1) {
            CBoundBoxCalculator last(&movie, &symbol);
            const SWFRect end = last.GetBounds(-1);
            r = SWFRect{std::min(r.xMin, end.xMin), std::max(r.xMax, end.xMax), std::min(r.yMin, end.yMin),
                        std::max(r.yMax, end.yMax)};
        }
        break;
    }
    case 3: r = dynamic_cast<SWFMovieData::CTextField&>(symbol).bounds; break;
    case 4: {
        r = SWFRect{0, 8000, 0, 6000};
        expected.kind = -1;
        // The writer keeps event sounds; streaming sounds are not written yet.
        auto* tag = dynamic_cast<CSoundTagBase*>(symbol.definingTag);
        expected.holdsSound = tag != nullptr && tag->IsEventSound() != 0;
        break;
    }
    case 5: {
        const SWFMovieData::CBitmapImage* bitmap = dynamic_cast<SWFMovieData::CPicture&>(symbol).bitmap;
        if (bitmap == nullptr || bitmap->width <= 0 || bitmap->height <= 0)
            return false;
        r = SWFRect{0, bitmap->width * 20, 0, bitmap->height * 20};
        expected.kind = kShapeKind;
        break;
    }
    case 6: {
        const SWFMovieData::VideoStreamRecord* table = dynamic_cast<SWFMovieData::CVideo&>(symbol).frameTable;
        if (table == nullptr || table->info == nullptr)
            return false;
        r = SWFRect{0, table->info->width * 20, 0, table->info->height * 20};
        break;
    }
    case 7: {
        const auto* tag = dynamic_cast<const CMorphShapeTagBase*>(symbol.definingTag);
        if (tag == nullptr)
            return false;
        r = SWFRect{std::min(tag->m_startBounds.xMin, tag->m_endBounds.xMin),
                    std::max(tag->m_startBounds.xMax, tag->m_endBounds.xMax),
                    std::min(tag->m_startBounds.yMin, tag->m_endBounds.yMin),
                    std::max(tag->m_startBounds.yMax, tag->m_endBounds.yMax)};
        break;
    }
    case 8: {
        auto* font = dynamic_cast<SWFMovieData::FontRecord*>(&symbol);
        if (font == nullptr || dynamic_cast<const CFontTagBase*>(symbol.definingTag) == nullptr)
            return false;
        r = BuildFontPreviewField(*font)->bounds;
        expected.kind = kTextKind;
        break;
    }
    default: return false;
    }
    expected.check = ExpectedFile::Check::kMovie;
    expected.compressed = movie.property->compressed != 0;
    expected.width = Span(r.xMin, r.xMax);
    expected.height = Span(r.yMin, r.yMax);
    return true;
}

// The format chosen for the character's kind, when the kind has a choice.
ExportFormat FormatOfKind(const CExportFormats& formats, int kind)
{
    switch (kind) {
    case 3: return formats.text;
    case 4: return formats.sound;
    case 5: return formats.image;
    case 6: return formats.video;
    default: return ExportFormat::kCharacterMovie;
    }
}

// The file the extraction writes for the item (empty path: none).
std::string ExpectedFor(CTreeItem& item, SWFMovieData::CMovie& movie, CSWFResEmitter& emitter,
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
    if (symbol == nullptr)
        return {};
    if (FormatOfKind(formats, symbol->GetType()) == ExportFormat::kCharacterMovie)
        return ExpectedMovieStage(movie, *symbol, expected) ? path + ".swf" : std::string();
    if (const auto* sound = dynamic_cast<const SWFMovieData::CSound*>(symbol)) {
        if (sound->data == nullptr || sound->dataLength <= 0 || sound->format > 3)
            return {};
        expected = {sound->format == 2 ? ExpectedFile::Check::kMp3 : ExpectedFile::Check::kWav, {}};
        return path + (sound->format == 2 ? ".mp3" : ".wav");
    }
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

// The kind of the first character placed on the movie's main timeline; -1 when nothing
// is placed, -2 when the file does not parse.
int PlacedKind(const std::string& path, int& width, int& height, bool& hasSound)
{
    SWFMovieData::CMovie* movie = nullptr;
    const int parsed = ParseSWF(&movie, path.c_str(), nullptr, 1);
    const std::unique_ptr<SWFMovieData::CMovie, void (*)(SWFMovieData::CMovie*)> owner(movie, DeleteMovie);
    if (parsed != 1)
        return -2;
    width = movie->property->width;
    height = movie->property->height;
    for (const SWFMovieData::CSymbol* symbol : movie->property->symbols)
        hasSound = hasSound || (symbol != nullptr && symbol->GetType() == kSoundKind);
    for (const SWFMovieData::CMovieClip* scene : movie->scenes)
        for (const SWFMovieData::LayerRecord* layer : scene->layers)
            for (const SWFMovieData::KeyFrameRecord* key : layer->keyframes)
                for (const SWFMovieData::ElementRecord* element : key->elements)
                    if (const SWFMovieData::CSymbol* placed = movie->property->FindSymbol(element->characterId))
                        return placed->GetType();
    return -1;
}

void CheckMovie(const std::string& path, const ExpectedFile& expected)
{
    int width = 0;
    int height = 0;
    bool hasSound = false;
    EXPECT_EQ(PlacedKind(path, width, height, hasSound), expected.kind) << path;
    EXPECT_EQ(width, expected.width) << path;
    EXPECT_EQ(height, expected.height) << path;
    if (expected.holdsSound) {
        EXPECT_TRUE(hasSound) << path;
    }
}

void CheckSound(const apptest::Bytes& bytes, const std::string& path, bool mp3)
{
    if (mp3) {
        const soundfx::DecodedMp3 decoded = soundfx::DecodeMp3(bytes.data(), bytes.size());
        EXPECT_GT(decoded.Frames(), 0u) << path;
        EXPECT_GT(decoded.rate, 0) << path;
        return;
    }
    const auto wav = rwsound::ParseWav(bytes.data(), bytes.size());
    ASSERT_TRUE(wav.has_value()) << path;
    EXPECT_GT(wav->format.sampleRate, 0u) << path;
    EXPECT_LE(wav->dataOffset + wav->dataSize, bytes.size()) << path;
}

// Without reading the movie back: its header says version 7, compressed as its source, and
// the stage.
void CheckMovieHeader(const std::string& path, const ExpectedFile& expected)
{
    SWFMovieData::CMovieProperty header;
    ASSERT_EQ(ParseSWFProperty(&header, path.c_str()), 1) << path;
    EXPECT_EQ(header.version, 7) << path;
    EXPECT_EQ(header.compressed != 0, expected.compressed) << path;
    EXPECT_EQ(header.width, expected.width) << path;
    EXPECT_EQ(header.height, expected.height) << path;
}

// readMovies: one-character movies are parsed back whole, else only their header is read.
void CheckFile(const std::string& path, const ExpectedFile& expected, bool readMovies)
{
    const apptest::Bytes bytes = apptest::ReadFile(path);
    rwmedia::PictureRaster raster;
    switch (expected.check) {
    case ExpectedFile::Check::kText:
    case ExpectedFile::Check::kBytes:
        EXPECT_TRUE(bytes.size() == expected.content.size() &&
                    (bytes.empty() || std::memcmp(bytes.data(), expected.content.data(), bytes.size()) == 0))
            << path << " holds " << bytes.size() << " bytes, expected " << expected.content.size();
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
    case ExpectedFile::Check::kMp3:
    case ExpectedFile::Check::kWav:
        CheckSound(bytes, path, expected.check == ExpectedFile::Check::kMp3);
        break;
    case ExpectedFile::Check::kMovie:
        if (readMovies)
            CheckMovie(path, expected);
        else
            CheckMovieHeader(path, expected);
        break;
    }
}

struct RunTotals {
    int movies = 0;
    int files = 0;
    int64_t movieBytes = 0;   // the one-character movies written
    int64_t largestMovie = 0;
    std::map<std::string, int> byExtension;
};

void ExtractAllOfMovie(const std::string& moviePath, SWFMovieData::CMovie& movie, const CExportFormats& formats,
                       RunTotals& totals, bool readMovies)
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
    CSWFResEmitter emitter(formats, &movie, &items, folder);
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
            CheckFile(path, file, readMovies);
        ++totals.byExtension[GetFileExtPart(path)];
    }
    // Nothing beside the export folder.
    for (const std::string& entry : apptest::ListFolderTree(temp.Path()))
        EXPECT_TRUE(entry == name || entry.rfind(name + "/", 0) == 0) << moviePath << ": " << entry;
    totals.files += static_cast<int>(written.size());
    for (const std::string& path : written)
        if (GetFileExtPart(path) == "swf") {
            const auto bytes = static_cast<int64_t>(fs::file_size(path));
            totals.movieBytes += bytes;
            totals.largestMovie = std::max(totals.largestMovie, bytes);
        }
}


// The kinds of character a movie holds, and how many characters.
std::set<int> KindsOf(const SWFMovieData::CMovie& movie, int& characters)
{
    std::set<int> kinds;
    characters = 0;
    for (const SWFMovieData::CSymbol* symbol : movie.property->symbols)
        if (symbol != nullptr && symbol->GetType() >= 0 && symbol->GetType() <= 8) {
            kinds.insert(symbol->GetType());
            ++characters;
        }
    return kinds;
}

// A movie joins the sample written as one-character movies while it is small and holds a
// kind that fewer than kMoviesPerKind sampled movies held.
constexpr int kMoviesPerKind = 2;
// How much the one-character movies of a movie may hold together, per byte of the movie:
// what many characters share (a bitmap, a font many texts use) is in each of their movies,
// so movies whose interface is many texts in one embedded font go past this, and are listed
// here with what they were measured at.
constexpr int64_t kMovieBytesPerSourceByte = 8;
const std::map<std::string, int64_t> kSharedFontMovies = {
    {"wormix-ui.swf", 25},   // 725 sprites, most of them texts in one of seven fonts of 30-60 KB
};
// A character's movie holds a part of its source and a header, never more than the source.
constexpr int64_t kMovieHeaderBytes = 64;
constexpr int kMaxSampleCharacters = 150;

bool JoinsSample(const std::set<int>& kinds, int characters, std::map<int, int>& sampledKinds)
{
    if (characters > kMaxSampleCharacters)
        return false;
    bool wanted = false;
    for (int kind : kinds)
        wanted = wanted || sampledKinds[kind] < kMoviesPerKind;
    if (wanted)
        for (int kind : kinds)
            ++sampledKinds[kind];
    return wanted;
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
    std::map<int, int> sampledKinds;
    int sampled = 0;
    for (const std::string& path : movies) {
        SWFMovieData::CMovie* movie = nullptr;
        CWorkContext parseContext;
        const int result = ParseSWF(&movie, path.c_str(), &parseContext, 1);
        if (result == 1 && movie != nullptr && movie->property != nullptr) {
            ++totals.movies;
            CExportFormats nativeFormats;
            nativeFormats.action = ScriptFormat::kByteCode;
            ExtractAllOfMovie(path, *movie, nativeFormats, totals, false);
            int characters = 0;
            if (JoinsSample(KindsOf(*movie, characters), characters, sampledKinds)) {
                ++sampled;
                CExportFormats movieFormats;
                movieFormats.image = movieFormats.text = movieFormats.sound = movieFormats.video =
                    ExportFormat::kCharacterMovie;
                movieFormats.action = ScriptFormat::kSource;
                ExtractAllOfMovie(path, *movie, movieFormats, totals, true);
            }
        }
        DeleteMovie(movie);
    }
    EXPECT_GT(totals.movies, static_cast<int>(movies.size()) / 2);
    for (int kind = 0; kind <= 8; ++kind)
        EXPECT_GT(sampledKinds[kind], 0) << "no sampled movie holds kind " << kind;
    for (const char* extension : {"as", "bin", "png", "jpeg", "txt", "flv", "mp3", "wav", "swf"})
        EXPECT_GT(totals.byExtension[extension], 0) << extension;
    std::printf("%d movies (%d sampled), %d files:", totals.movies, sampled, totals.files);
    for (const auto& [extension, count] : totals.byExtension)
        std::printf(" %s %d", extension.c_str(), count);
    std::printf("\n");
}

// Extract All of real movies: every character without a format of its own is written as a
// movie that holds it and what it uses, compressed as its source; all of them together
// stay within a small multiple of the source movie.
TEST(ExtractCorpus, OneCharacterMoviesOfRealMoviesStayWithinASmallMultipleOfTheSource)
{
    const std::vector<std::string> movies = rwtest::MediaCorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "CORPUS_MEDIA is not set";
    apptest::ProgramDirScope program(RW_OUTPUT_DIR);
    int64_t sources = 0, written = 0;
    for (const std::string& path : movies) {
        SWFMovieData::CMovie* movie = nullptr;
        CWorkContext parseContext;
        if (ParseSWF(&movie, path.c_str(), &parseContext, 1) == 1 && movie != nullptr && movie->property != nullptr) {
            RunTotals totals;
            CExportFormats formats;
            formats.action = ScriptFormat::kByteCode;
            ExtractAllOfMovie(path, *movie, formats, totals, false);
            const auto source = static_cast<int64_t>(fs::file_size(path));
            std::printf("%s: %lld bytes, one-character movies %lld bytes\n", path.c_str(),
                        static_cast<long long>(source), static_cast<long long>(totals.movieBytes));
            std::fflush(stdout);
            const auto listed = kSharedFontMovies.find(GetFileNamePart(path));
            const int64_t perSourceByte = listed != kSharedFontMovies.end() ? listed->second : kMovieBytesPerSourceByte;
            EXPECT_LE(totals.movieBytes, perSourceByte * source) << path;
            EXPECT_LE(totals.largestMovie, source + kMovieHeaderBytes) << path;
            sources += source;
            written += totals.movieBytes;
        }
        DeleteMovie(movie);
    }
    std::printf("%zu movies, %lld bytes: one-character movies %lld bytes\n", movies.size(),
                static_cast<long long>(sources), static_cast<long long>(written));
}

// Videos defined under character id 0 (as some converters write them) are symbols like
// any other: placed, extracted as FLV with their frames, and written again by the movie
// writer.
TEST(ExtractCorpus, DefinitionsUnderIdZeroAreExtractedAndWritten)
{
    if (rwtest::CorpusDir().empty())
        GTEST_SKIP() << "no test corpus";
    apptest::ProgramDirScope program(RW_OUTPUT_DIR);
    for (const char* name : {"player-tests/visual/video/vp6_dispsize/test.swf",
                             "player-tests/visual/video/vp6_alphaoffset/test.swf"}) {
        SCOPED_TRACE(name);
        const std::string path = rwtest::CorpusDir() + "/" + name;
        SWFMovieData::CMovie* movie = nullptr;
        ASSERT_EQ(ParseSWF(&movie, path.c_str(), nullptr, 1), 1);
        const auto* video = dynamic_cast<const SWFMovieData::CVideo*>(movie->property->FindSymbol(0));
        ASSERT_NE(video, nullptr);
        ASSERT_NE(video->frameTable, nullptr);
        EXPECT_FALSE(video->frameTable->frames.empty());
        bool placed = false;
        for (const SWFMovieData::CMovieClip* scene : movie->scenes)
            for (const SWFMovieData::LayerRecord* layer : scene->layers)
                for (const SWFMovieData::KeyFrameRecord* key : layer->keyframes)
                    for (const SWFMovieData::ElementRecord* element : key->elements)
                        placed = placed || movie->property->FindSymbol(element->characterId) == video;
        EXPECT_TRUE(placed);

        RunTotals totals;
        CExportFormats formats;
        formats.action = ScriptFormat::kByteCode;
        ExtractAllOfMovie(path, *movie, formats, totals, false);
        EXPECT_EQ(totals.byExtension["flv"], 1);

        apptest::TempFolder temp;
        const std::string written = temp / "written.swf";
        ASSERT_EQ(BuildSWF(movie, written.c_str(), nullptr, 1), 1);
        SWFMovieData::CMovie* again = nullptr;
        ASSERT_EQ(ParseSWF(&again, written.c_str(), nullptr, 1), 1);
        int videos = 0;
        for (const SWFMovieData::CSymbol* symbol : again->property->symbols)
            if (const auto* copy = dynamic_cast<const SWFMovieData::CVideo*>(symbol))
                videos += copy->frameTable != nullptr && !copy->frameTable->frames.empty() ? 1 : 0;
        EXPECT_EQ(videos, 1);
        DeleteMovie(again);
        DeleteMovie(movie);
    }
}
