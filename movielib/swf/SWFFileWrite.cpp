// The writing half of the file object: a whole movie or one clip as a SWF file, and a
// SWF file packed behind the projector program.
#include "swf/SWFFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SWFTags.h"
#include "WorkContext.h"
#include "model/FontList.h"
#include "swf/io/BitStream.h"
#include "swf/io/ReplacingFile.h"

using SWFMovieData::CMovie;
using SWFMovieData::CMovieClip;
using SWFMovieData::CMovieProperty;
using SWFMovieData::CSymbol;
using SWFMovieData::CVideo;

namespace {

constexpr int kHeaderFactsRoom = 20;

// Stream tags of the videos, kept until the timelines show which ones have frames.
struct VideoStreamTags {
    std::vector<std::unique_ptr<TagDefineVideoStream>> tags;
    ~VideoStreamTags()
    {
        for (auto& tag : tags)
            if (tag->GetRawTag() != nullptr)
                FreeTagBuffer(tag->GetRawTag());
    }
};

}  // namespace

int CSWFFile::AppendBackgroundTag(const CMovieProperty* property)
{
    const uint8_t rgb[3] = {static_cast<uint8_t>(property->background & 0xFF),
                            static_cast<uint8_t>((property->background >> 8) & 0xFF),
                            static_cast<uint8_t>((property->background >> 16) & 0xFF)};
    return AppendTag(kTagSetBackgroundColor, rgb, 3, &m_buffers);
}

void CSWFFile::WriteLeadingExports(CMovie* movie)
{
    std::vector<CSymbol*>& symbols = movie->property->symbols;
    TagExportAssets exports;
    auto exportSymbol = [&](size_t i) {
        m_builder.WriteCharacter(static_cast<int>(i) + 1, &m_buffers, false);
        CSymbol* symbol = symbols[i];
        const std::string name = symbol->name.empty() ? std::string() : symbol->name.substr(1);
        exports.m_entries.push_back({static_cast<uint16_t>(symbol->characterId), name});
    };
    // The symbol list may grow while definitions are written (fonts of text fields).
    const size_t count = symbols.size();
    for (size_t i = 0; i < count; ++i)
        if (symbols[i] != nullptr && symbols[i]->GetType() == kKindClip && symbols[i]->GetLinkageValue() != 0)
            exportSymbol(i);
    for (size_t i = 0; i < count; ++i)
        if (symbols[i] != nullptr && symbols[i]->GetLinkageValue() == 0 && !symbols[i]->name.empty() &&
            symbols[i]->name[0] == '1')
            exportSymbol(i);
    // Renumbered, the entries follow their new ids (given in the order the writer reached
    // the symbols): a movie read back lists its symbols in that order, and so writes the
    // same tag again.
    if (m_builder.KeepIds() == 0)
        std::stable_sort(exports.m_entries.begin(), exports.m_entries.end(),
                         [](const auto& a, const auto& b) { return a.characterId < b.characterId; });
    if (!exports.m_entries.empty() && exports.BuildBody() != 0)
        AppendBuiltTag(exports, &m_buffers);
}

int CSWFFile::WriteFile(const CMovieProperty* property, int frameCount, FILE* out)
{
    const int64_t tags = m_buffers.TotalSize();
    // The header facts, then the buffers as they lie: no copy of the whole movie is made.
    uint8_t factsRoom[kHeaderFactsRoom] = {};
    CSWFBitStream stream(factsRoom, kHeaderFactsRoom);
    SWFRect frame;
    frame.xMax = property->width;
    frame.yMax = property->height;
    stream.WriteRect(frame);
    stream.WriteFixed8(property->frameRate);
    stream.WriteUI16(static_cast<uint32_t>(std::clamp(frameCount, 0, 0xFFFF)));
    stream.Flush();
    const int facts = stream.WrittenBytes();
    std::vector<BytePiece> pieces;
    pieces.reserve(static_cast<size_t>(m_buffers.Count()) + 1);
    pieces.push_back(BytePiece{factsRoom, static_cast<size_t>(facts)});
    for (int i = 0; i < m_buffers.Count(); ++i) {
        const BufManager::Entry& entry = m_buffers.At(i);
        if (entry.pointer != nullptr && entry.size > 0)
            pieces.push_back(BytePiece{entry.pointer, static_cast<size_t>(entry.size)});
    }
    const int64_t bodyLength = facts + tags;
    const uint32_t fileLength = static_cast<uint32_t>(bodyLength + 8);
    uint8_t header[8] = {static_cast<uint8_t>(property->compressed ? 'C' : 'F'), 'W', 'S', property->version,
                         static_cast<uint8_t>(fileLength & 0xFF), static_cast<uint8_t>((fileLength >> 8) & 0xFF),
                         static_cast<uint8_t>((fileLength >> 16) & 0xFF), static_cast<uint8_t>(fileLength >> 24)};
    if (std::fwrite(header, 1, 8, out) != 8)
        return 0;
    if (property->compressed)
        return DeflatePiecesToFile(pieces.data(), pieces.size(), out, -1) == 0 ? 1 : 0;
    for (const BytePiece& piece : pieces)
        if (std::fwrite(piece.data, 1, piece.length, out) != piece.length)
            return 0;
    return 1;
}

int CSWFFile::Build(CMovie* movie, const char* path, CWorkContext* context, int keepIds)
{
    if (movie == nullptr || movie->property == nullptr)
        return -1;
    m_builder.Begin(movie, keepIds);
    CReplacingFile out;
    if (!out.Open(path) || out.Stream() == nullptr)
        return -1;
    CMovieProperty* property = movie->property;
    // A movie's file attributes must be its first tag (players take its script version from
    // there); the background colour follows.
    const int afterBackground = m_builder.HasFileAttributes() ? 2 : 1;
    m_builder.WriteFileAttributes(&m_buffers);
    AppendBackgroundTag(property);
    CFontList::GetInstance()->Clear();

    int frameCount = 0;
    for (const CMovieClip* clip : movie->scenes)
        if (clip != nullptr)
            frameCount += clip == movie->scenes.back() ? ShownFrameCount(movie, clip) : ClipFrameCount(clip);

    // Imported characters are there before anything can use them.
    m_builder.WriteFrameImports(1, frameCount <= 1, &m_buffers);
    WriteLeadingExports(movie);
    m_builder.WriteReachableSymbols(&m_buffers);
    m_builder.WriteKeptTags(&m_buffers, frameCount <= 1);

    // Video streams are defined once their frames are known: their tags wait here.
    VideoStreamTags streams;
    for (size_t i = 0; i < property->symbols.size(); ++i) {
        auto* video = dynamic_cast<CVideo*>(property->symbols[i]);
        if (video == nullptr || video->GetType() != kKindVideo || m_builder.IsWritten(static_cast<int>(i) + 1))
            continue;
        m_builder.MarkWritten(static_cast<int>(i) + 1);
        if (keepIds == 0 || video->characterId == 0)
            video->characterId = m_builder.NextCharacterId();
        video->streamId = static_cast<uint16_t>(video->characterId);
        auto tag = std::make_unique<TagDefineVideoStream>();
        tag->BuildFromVideo(video);
        streams.tags.push_back(std::move(tag));
    }

    const int scenes = static_cast<int>(movie->scenes.size());
    int share = 0;
    int remainder = -1;
    if (context != nullptr && scenes > 0) {
        share = (context->GetMax() - context->GetPosition()) / scenes + 1;
        remainder = (context->GetMax() - context->GetPosition()) % scenes;
    }
    for (int s = 0; s < scenes; ++s) {
        const std::string number = std::to_string(s + 1);
        if (context != nullptr)
            context->SetStatus(context->GetPosition(), ("Start to create scene " + number).c_str());
        if (s == remainder)
            --share;
        m_builder.WriteScene(movie->scenes[static_cast<size_t>(s)], &m_buffers, context, share);
        if (context != nullptr)
            context->SetStatus(context->GetPosition(), ("Create scene " + number + " completely").c_str());
    }

    for (CSymbol* symbol : property->symbols) {
        // A video without frames written is still defined: a placement or a script may
        // name it (its stream then comes over the network).
        auto* video = dynamic_cast<CVideo*>(symbol);
        if (video == nullptr || video->frameCountField == nullptr)
            continue;
        const uint16_t frames = video->frameCount;
        uint8_t* field = reinterpret_cast<uint8_t*>(video->frameCountField);
        field[0] = static_cast<uint8_t>(frames & 0xFF);
        field[1] = static_cast<uint8_t>(frames >> 8);
        if (video->frameTable != nullptr)
            for (SWFMovieData::VideoFrameEntry* entry : video->frameTable->frames)
                if (entry != nullptr)
                    entry->written = 0;
        video->frameCountField = nullptr;
        auto it = std::find_if(streams.tags.begin(), streams.tags.end(),
                               [&](const auto& tag) { return tag->GetCharacterId() == video->streamId; });
        if (it == streams.tags.end() || (*it)->GetRawTag() == nullptr)
            continue;
        m_buffers.InsertAt(afterBackground, (*it)->GetRawTag(), (*it)->GetTotalLength(), 1);
        streams.tags.erase(it);
    }
    // Videos whose stream was not written no longer point into a freed block.
    for (CSymbol* symbol : property->symbols)
        if (auto* video = dynamic_cast<CVideo*>(symbol))
            video->frameCountField = nullptr;

    const int written = WriteFile(property, frameCount, out.Stream());
    if (written == 0 || !out.Commit())
        return -1;
    return 1;
}

int CSWFFile::BuildScene(CMovie* movie, CMovieClip* clip, const char* path)
{
    if (movie == nullptr || movie->property == nullptr || clip == nullptr)
        return -1;
    m_builder.Begin(movie, 1);
    CReplacingFile out;
    if (!out.Open(path) || out.Stream() == nullptr)
        return -1;
    AppendBackgroundTag(movie->property);
    WriteLeadingExports(movie);
    // The clip's own frame count: its DefineSprite's when the source is there (the copied
    // tag stream is that sprite's), else its layers'.
    int frameCount = ShownFrameCount(movie, clip);
    const TagBase* source = clip->definingTag;
    const bool copied = clip->spriteFlag != 0 && source != nullptr && source->GetCode() == kTagDefineSprite &&
                        source->GetLength() >= 4 && movie->GetImage() != nullptr &&
                        source->GetRawTag() >= movie->GetImage() &&
                        source->GetRawTag() + source->GetTotalLength() <= movie->GetImage() + movie->GetImageLength();
    if (copied)
        frameCount = source->GetBody()[2] | (source->GetBody()[3] << 8);
    m_builder.WriteScene(clip, &m_buffers, nullptr, 0);
    const int written = WriteFile(movie->property, frameCount, out.Stream());
    if (written == 0 || !out.Commit())
        return -1;
    return 1;
}

int CSWFFile::PackProjector(const char* swfPath, const char* exePath)
{
    if (swfPath == nullptr || exePath == nullptr)
        return 0;
    const std::string stubPath = MakeModulePath("FlashPlayer.exe");
    // Only a movie becomes a projector (of a projector, the movie it carries).
    std::vector<uint8_t> movie;
    if (ReadMovieBytes(swfPath, &movie) != 1)
        return 0;
    const int stubFd = open(stubPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (stubFd < 0)
        return 0;
    FILE* stub = fdopen(stubFd, "rb");
    struct stat stubStat;
    struct stat movieStat;
    if (stub == nullptr || fstat(stubFd, &stubStat) != 0 || !S_ISREG(stubStat.st_mode)) {
        stub != nullptr ? std::fclose(stub) : close(stubFd);
        return 0;
    }
    // The copy never replaces what it reads; the projector runs like the stub it was copied
    // from. An existing file in the way, read-only or not, is replaced only once the
    // projector is complete.
    const bool haveMovieStat = stat(swfPath, &movieStat) == 0;
    CReplacingFile out;
    bool ok = out.Open(exePath, static_cast<int>(stubStat.st_mode & 07777),
                       {&stubStat, haveMovieStat ? &movieStat : nullptr});
    uint8_t chunk[1 << 16];
    int64_t left = stubStat.st_size;
    while (ok && left > 0) {
        const size_t got = std::fread(chunk, 1, static_cast<size_t>(std::min<int64_t>(left, sizeof chunk)), stub);
        ok = got > 0 && out.Write(chunk, got);
        left -= static_cast<int64_t>(got);
    }
    std::fclose(stub);
    if (!ok)
        return 0;
    const uint32_t length = static_cast<uint32_t>(movie.size());
    const uint8_t trailer[8] = {0x56, 0x34, 0x12, 0xFA, static_cast<uint8_t>(length & 0xFF),
                                static_cast<uint8_t>((length >> 8) & 0xFF), static_cast<uint8_t>((length >> 16) & 0xFF),
                                static_cast<uint8_t>(length >> 24)};
    if (!out.Write(movie.data(), movie.size()) || !out.Write(trailer, sizeof trailer) || !out.Commit())
        return 0;
    return 1;
}
