/*
 * Writes one symbol of a movie to a file in the format chosen for its kind. Extract looks the
 * symbol up by its 1-based index and passes it to the branch for its kind; the path arrives
 * without an extension, and the branch adds one. Kinds without a format of their own, and those
 * set to character movie, go through WriteMovieOf to the preview builder with an SWF path. Other
 * videos have their frame table turned into a stream description for the FLV writer.
 */
#include "ResourceExtractor.h"

#include <algorithm>
#include <vector>

#include "CharacterLabels.h"
#include "CharacterPreview.h"
#include "ExportFiles.h"
#include "FlvWriter.h"
#include "ModelQueries.h"
#include "SWFMovieData.h"

namespace {

constexpr float kMinVideoFrameRate = 0.01f;  // exclusive
constexpr float kMaxVideoFrameRate = 120.0f;  // inclusive

// The writer's view of the video's frame table: every frame's bytes, where it occurred.
FlvVideoStream MakeFlvStream(const SWFMovieData::VideoStreamRecord& table)
{
    FlvVideoStream stream;
    stream.frameCount = table.info != nullptr ? table.info->slotCount : 0;
    // Sized like the table so that index n stays the frame's position; a null entry leaves its
    // slot as it was created.
    stream.frames.resize(table.frames.size());
    for (std::size_t n = 0; n < table.frames.size(); ++n) {
        const SWFMovieData::VideoFrameEntry* entry = table.frames[n];
        if (entry == nullptr)
            continue;
        stream.frames[n].bytes = entry->data;
        // An entry without data counts as 0 bytes whatever size it records, yet is still marked
        // present.
        stream.frames[n].byteCount = entry->data != nullptr ? static_cast<int>(entry->size) : 0;
        stream.frames[n].present = true;  // the writer leaves out frames too large for a tag
    }
    stream.keyFrames = table.keyFrames;
    if (table.info != nullptr) {
        stream.codecId = table.info->codecId;
        stream.width = table.info->width;
        stream.height = table.info->height;
    }
    return stream;
}

void ClearWrittenFlags(SWFMovieData::VideoStreamRecord* table)
{
    if (table == nullptr)
        return;
    for (SWFMovieData::VideoFrameEntry* entry : table->frames) {
        if (entry != nullptr)
            entry->written = 0;
    }
}

}  // namespace

float GetVideoFrameRate(const SWFMovieData::CVideo& video)
{
    const SWFMovieData::VideoStreamRecord* table = video.frameTable;
    // reserved1 is the divisor of the rate, so 0 must be caught here; the 0 answered then falls
    // outside the range ExtractVideo accepts. A frameRate of 30000 over 1001 gives about 29.97.
    if (table == nullptr || table->info == nullptr || table->info->reserved1 == 0)
        return 0.0f;
    return static_cast<float>(table->info->frameRate) / static_cast<float>(table->info->reserved1);
}

bool HoldsNothingToWrite(SWFMovieData::CMovie* movie, int symbolIndex, const CExportFormats& formats)
{
    const auto* video = dynamic_cast<const SWFMovieData::CVideo*>(
        SymbolAtIndex(movie != nullptr ? movie->property : nullptr, symbolIndex));
    // False here says nothing about the contents: it also covers a missing symbol, a symbol that
    // is no video and a video written as a movie.
    if (video == nullptr || formats.video == ExportFormat::kCharacterMovie)
        return false;
    const SWFMovieData::VideoStreamRecord* table = video->frameTable;
    // An empty frame list also counts as nothing to write, while one frame with data is enough to
    // answer false.
    return table == nullptr || std::none_of(table->frames.begin(), table->frames.end(), [](const auto* entry) {
               return entry != nullptr && entry->data != nullptr && entry->size > 0;
           });
}

CSWFResExtractor::CSWFResExtractor(SWFMovieData::CMovie* movie, int symbolIndex, const CExportFormats& formats)
    : m_movie(movie), m_symbolIndex(symbolIndex), m_formats(formats)
{
}

bool CSWFResExtractor::Extract(const std::string& path)
{
    SWFMovieData::CSymbol* symbol =
        SymbolAtIndex(m_movie != nullptr ? m_movie->property : nullptr, m_symbolIndex);
    if (symbol == nullptr)
        return false;
    // The type picks the branch and, for kinds with a format of their own, a cast then confirms
    // the class, so a symbol whose type and class disagree fails instead of being misread.
    switch (static_cast<SymbolKind>(symbol->GetType())) {
    case SymbolKind::kShape:
    case SymbolKind::kMovieClip:
    case SymbolKind::kButton:
    case SymbolKind::kMorphShape:
    case SymbolKind::kFont:
        return ExtractOther(path);
    case SymbolKind::kTextField:
        if (const auto* text = dynamic_cast<const SWFMovieData::CTextField*>(symbol))
            return ExtractText(path, *text);
        return false;
    case SymbolKind::kSound:
        if (auto* sound = dynamic_cast<SWFMovieData::CSound*>(symbol))
            return ExtractSound(path, *sound);
        return false;
    case SymbolKind::kPicture:
        if (const auto* picture = dynamic_cast<const SWFMovieData::CPicture*>(symbol))
            return ExtractPicture(path, *picture);
        return false;
    case SymbolKind::kVideo:
        if (auto* video = dynamic_cast<SWFMovieData::CVideo*>(symbol))
            return ExtractVideo(path, *video);
        return false;
    default:
        return false;
    }
}

bool CSWFResExtractor::ExtractOther(const std::string& path)
{
    return WriteMovieOf(path);
}

bool CSWFResExtractor::ExtractText(const std::string& path, const SWFMovieData::CTextField& text)
{
    if (m_formats.text == ExportFormat::kCharacterMovie)
        return WriteMovieOf(path);
    const std::string content = ToCrLfText(GetTextFieldText(&text));
    return WriteExportFile(path + ".txt", content.data(), content.size());
}

bool CSWFResExtractor::ExtractSound(const std::string& path, SWFMovieData::CSound& sound)
{
    if (m_formats.sound == ExportFormat::kCharacterMovie)
        return WriteMovieOf(path);
    // MP3 data as stored; everything else as a WAV file (ADPCM decoded to 16-bit PCM).
    const std::string fullPath = path + "." + GetSoundFileExtension(sound);
    return sound.ExportToFile(fullPath.c_str()) > 0;
}

bool CSWFResExtractor::ExtractPicture(const std::string& path, const SWFMovieData::CPicture& picture)
{
    if (m_formats.image == ExportFormat::kCharacterMovie)
        return WriteMovieOf(path);
    if (picture.bitmap == nullptr)
        return false;
    // JPEG has no alpha channel, so pictures with alpha become PNG. One flag picks both encoder
    // and extension, which keeps them in step.
    const bool asPng = picture.hasAlpha != 0;
    std::vector<unsigned char> bytes;
    const bool encoded = asPng ? EncodePicturePng(*picture.bitmap, bytes) : EncodePictureJpeg(*picture.bitmap, bytes);
    return encoded && WriteExportFile(path + (asPng ? ".png" : ".jpeg"), bytes.data(), bytes.size());
}

bool CSWFResExtractor::ExtractVideo(const std::string& path, SWFMovieData::CVideo& video)
{
    // Done before the format is chosen, so both the SWF and the FLV route start with the flags
    // cleared.
    ClearWrittenFlags(video.frameTable);
    if (m_formats.video == ExportFormat::kCharacterMovie)
        return WriteMovieOf(path);
    const SWFMovieData::VideoStreamRecord* table = video.frameTable;
    if (table == nullptr || table->info == nullptr || table->info->slotCount <= 0)
        return false;
    const float rate = GetVideoFrameRate(video);
    if (!(rate > kMinVideoFrameRate && rate <= kMaxVideoFrameRate))
        return false;
    const FlvVideoStream stream = MakeFlvStream(*table);
    // The writer gets the address of the stream, which therefore has to outlive it.
    CFlvWriter writer(&stream, rate);
    return writer.Write(path + ".flv");
}

bool CSWFResExtractor::WriteMovieOf(const std::string& path)
{
    return WriteCharacterMovie(m_symbolIndex, path + ".swf");
}

bool CSWFResExtractor::WriteCharacterMovie(int symbolIndex, const std::string& fullPath)
{
    // The target path travels in the record, so it is set before the call.
    CShowMovieContext record;
    record.path = fullPath;
    return BuildCharacterPreview(symbolIndex, m_movie, nullptr, record);
}
