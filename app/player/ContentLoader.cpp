#include "ContentLoader.h"

#include <algorithm>
#include <fstream>
#include <iconv.h>
#include <system_error>
#include <utility>

#include "BitStream.h"
#include "ClipInstance.h"
#include "PictureCodec.h"
#include "SWFTags.h"
#include "ScriptRunner.h"
#include "ScriptSound.h"
#include "SoundDecoding.h"
#include "avm1/LoadVarsClass.h"
#include "avm1/TextCodes.h"
#include "swf/codecs/TagHeaderCodec.h"

namespace rwplayer {

namespace fs = std::filesystem;
using avm1::LoadRequest;
using avm1::Value;

std::optional<fs::path> LocalFileFor(const std::string& folder, const std::string& url)
{
    const std::string name = url.substr(0, url.find_first_of("?#"));
    if (folder.empty() || name.empty() || name.find(':') != std::string::npos || name.front() == '/' ||
        name.front() == '\\')
        return std::nullopt;
    fs::path path(folder);
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
        path /= part;
        start = end + 1;
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    return path;
}

namespace {

bool IsUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

std::string FromUtf16(const std::vector<uint8_t>& bytes, bool bigEndian)
{
    std::vector<uint32_t> codes;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t code = bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t low = bigEndian ? (bytes[i + 2] << 8 | bytes[i + 3]) : (bytes[i + 3] << 8 | bytes[i + 2]);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        codes.push_back(code);
    }
    return avm1::FromCharacters(codes, 0, codes.size(), 6);
}

// Text that is not valid UTF-8, read as the Flash Player reads it from version 6: valid
// sequences as UTF-8; a two-byte lead takes the next byte whatever it is (its value less
// 0x80: "\xC4 " is U+06A0), one at the end is dropped; any other byte stands for itself
// (Latin-1).
std::string FromLenientUtf8(const std::vector<uint8_t>& bytes, size_t start)
{
    std::vector<uint32_t> codes;
    codes.reserve(bytes.size() - start);
    for (size_t i = start; i < bytes.size();) {
        const uint8_t c = bytes[i];
        const size_t length = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        uint32_t code = length == 2 ? c & 0x1Fu : length == 3 ? c & 0x0Fu : c & 0x07u;
        size_t k = 1;
        for (; length > 1 && k < length && i + k < bytes.size() && (bytes[i + k] & 0xC0) == 0x80; ++k)
            code = code << 6 | (bytes[i + k] & 0x3Fu);
        if (length > 1 && k == length) {
            codes.push_back(code);
            i += length;
        } else if (length == 2 && i + 1 == bytes.size()) {
            break;   // a lead at the end is dropped
        } else if (length == 2 && ((c & 0x1Fu) << 6) + bytes[i + 1] > 0x80) {
            codes.push_back(((c & 0x1Fu) << 6) + bytes[i + 1] - 0x80);
            i += 2;
        } else {
            codes.push_back(c);
            ++i;
        }
    }
    return avm1::FromCharacters(codes, 0, codes.size(), 6);
}

// Windows-1252: Latin-1 but for 0x80-0x9F, which hold typographic marks (the five bytes it
// leaves free stand for themselves).
std::string FromWindows1252(const std::string& text)
{
    static constexpr uint16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                           0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::vector<uint32_t> codes;
    codes.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        codes.push_back(byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte);
    }
    return avm1::FromCharacters(codes, 0, codes.size(), 6);
}

// Shift-JIS that has at least one double-byte character and nothing that is not Shift-JIS.
bool IsShiftJis(const std::string& text)
{
    bool doubleByte = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF))
            continue;
        if (!((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) || i + 1 >= text.size())
            return false;
        const auto trail = static_cast<uint8_t>(text[++i]);
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC)
            return false;
        doubleByte = true;
    }
    return doubleByte;
}

// Shift-JIS (Windows' code page 932) through the C library's converter; Windows-1252 when
// it cannot convert.
std::string FromShiftJis(const std::string& text)
{
    iconv_t convert = iconv_open("UTF-8", "CP932");
    if (convert == reinterpret_cast<iconv_t>(-1))
        return FromWindows1252(text);
    std::string out(text.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size(), outLeft = out.size();
    char* to = out.data();
    const size_t done = iconv(convert, &in, &inLeft, &to, &outLeft);
    iconv_close(convert);
    if (done == static_cast<size_t>(-1))
        return FromWindows1252(text);
    out.resize(out.size() - outLeft);
    return out;
}

// A movie of one frame that shows a picture file (JPEG, PNG or GIF) at its size from the
// top left: the picture as a DefineBitsJPEG2 character (whose body takes any of the three),
// a rectangle filled with it, placed at depth 1. Nothing for bytes that are no picture.
constexpr int kMaxPictureSide = 8191;
constexpr unsigned kDeltaBits = 17;
constexpr int kMaxDelta = (1 << (kDeltaBits - 1)) - 1;

void PutTag(std::vector<uint8_t>& out, int code, const std::vector<uint8_t>& body)
{
    uint8_t head[6];
    const int headLength = WriteTagHeader(head, code, static_cast<uint32_t>(body.size()), body.size() >= 63);
    out.insert(out.end(), head, head + headLength);
    out.insert(out.end(), body.begin(), body.end());
}

// The rectangle (0, 0, width, height) in twips, filled with bitmap 1 at 20 twips a pixel.
std::vector<uint8_t> PictureShape(int width, int height)
{
    std::vector<uint8_t> body(256, 0);   // four edges of up to three pieces
    CSWFBitStream bits(body.data(), static_cast<int64_t>(body.size()));
    SWFRect bounds;
    bounds.xMax = width * 20;
    bounds.yMax = height * 20;
    SWFMatrix scale;
    scale.scaleX = scale.scaleY = 20;
    bits.WriteUI16(2);
    bits.WriteRect(bounds);
    bits.PadByte();
    bits.WriteUI8(1);      // one fill style:
    bits.WriteUI8(0x41);   // a clipped bitmap
    bits.WriteUI16(1);
    bits.WriteMatrix(scale);
    bits.PadByte();
    bits.WriteUI8(0);      // no line styles
    bits.PutBits(1, 4);    // fill style bits
    bits.PutBits(0, 4);    // line style bits
    bits.PutBits(0b000101, 6);   // style change: fill style 1, move to
    bits.PutBits(1, 5);
    bits.PutBits(0, 1);
    bits.PutBits(0, 1);
    bits.PutBits(1, 1);
    // Straight edges along one axis, in pieces a record holds (17 signed bits).
    const auto edge = [&bits](bool vertical, int delta) {
        while (delta != 0) {
            const int piece = std::clamp(delta, -kMaxDelta, kMaxDelta);
            bits.PutBits(0b11, 2);
            bits.PutBits(kDeltaBits - 2, 4);
            bits.PutBits(0, 1);
            bits.PutBit(vertical);
            bits.PutBits(static_cast<uint32_t>(piece) & ((1u << kDeltaBits) - 1), kDeltaBits);
            delta -= piece;
        }
    };
    edge(false, width * 20);
    edge(true, height * 20);
    edge(false, -width * 20);
    edge(true, -height * 20);
    bits.PutBits(0, 6);   // end of shape
    bits.PadByte();
    body.resize(static_cast<size_t>(bits.WrittenBytes()));
    return body;
}

std::optional<std::vector<uint8_t>> PictureMovie(const std::vector<uint8_t>& picture)
{
    std::vector<uint8_t> jpeg2 = {1, 0};
    jpeg2.insert(jpeg2.end(), picture.begin(), picture.end());
    rwmedia::PictureRaster raster;
    rwmedia::ReadPictureBody(rwmedia::PictureTagKind::BitsJpeg2, jpeg2, {}, raster);
    if (raster.width <= 0 || raster.height <= 0 || raster.width > kMaxPictureSide || raster.height > kMaxPictureSide)
        return std::nullopt;
    std::vector<uint8_t> movie = {'F', 'W', 'S', 8, 0, 0, 0, 0};
    std::vector<uint8_t> header(16, 0);
    CSWFBitStream bits(header.data(), static_cast<int64_t>(header.size()));
    SWFRect frame;
    frame.xMax = raster.width * 20;
    frame.yMax = raster.height * 20;
    bits.WriteRect(frame);
    bits.PadByte();
    bits.WriteUI16(12 << 8);   // 12 frames a second
    bits.WriteUI16(1);
    header.resize(static_cast<size_t>(bits.WrittenBytes()));
    movie.insert(movie.end(), header.begin(), header.end());
    PutTag(movie, kTagDefineBitsJPEG2, jpeg2);
    PutTag(movie, kTagDefineShape, PictureShape(raster.width, raster.height));
    PutTag(movie, kTagPlaceObject2, {0x02, 1, 0, 2, 0});
    PutTag(movie, kTagShowFrame, {});
    PutTag(movie, kTagEnd, {});
    const auto size = static_cast<uint32_t>(movie.size());
    for (int i = 0; i < 4; ++i)
        movie[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return movie;
}

}  // namespace

std::string ScriptTextOf(const std::vector<uint8_t>& bytes, int version, bool codepage)
{
    if (version >= 6 && bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return FromUtf16(bytes, bytes[0] == 0xFE);
    size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    std::string text(bytes.begin() + static_cast<long>(start), bytes.end());
    if ((version >= 6 || codepage) && IsUtf8(text))
        return text;
    if (codepage && IsShiftJis(text))
        return FromShiftJis(text);
    if (version >= 6 && !codepage)
        return FromLenientUtf8(bytes, start);
    return FromWindows1252(text);
}

ContentLoader::ContentLoader(ScriptRunner& runner, std::string folder, int version)
    : m_runner(runner), m_folder(std::move(folder)), m_version(version), m_empty(std::make_shared<MovieDefinition>())
{
}

ContentLoader::~ContentLoader() = default;

bool ContentLoader::Queue(const LoadRequest& request)
{
    if (m_waiting.size() >= kMaxWaiting || request.level > kMaxLevel)
        return false;
    m_waiting.push_back(request);
    return true;
}

void ContentLoader::Serve()
{
    EndPlays();
    const std::vector<LoadRequest> waiting = std::exchange(m_waiting, {});
    for (const LoadRequest& request : waiting) {
        // What a load sets runs no script of its own, but setters and watchers may, and
        // making objects may pass a bound.
        try {
            switch (request.kind) {
            case LoadRequest::Kind::Text: ServeText(request); break;
            case LoadRequest::Kind::Variables: ServeVariables(request); break;
            case LoadRequest::Kind::Movie: ServeMovie(request); break;
            case LoadRequest::Kind::Sound: ServeSound(request); break;
            }
        } catch (const avm1::ScriptAbort& abort) {
            m_runner.Trace(abort.reason);
        } catch (const avm1::ScriptThrow&) {
        }
        m_runner.RunQueued();
    }
}

std::optional<std::vector<uint8_t>> ContentLoader::ReadFile(const std::string& url) const
{
    const std::optional<fs::path> path = LocalFileFor(m_folder, url);
    std::error_code ec;
    const uintmax_t size = path ? fs::file_size(*path, ec) : 0;
    if (!path || ec || size > kMaxFileBytes)
        return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    return bytes;
}

// A text file as scripts see it; nothing when it cannot be read or is longer than a script's
// texts may be.
std::optional<std::string> ContentLoader::ReadText(const std::string& url) const
{
    const std::optional<std::vector<uint8_t>> bytes = ReadFile(url);
    if (!bytes)
        return std::nullopt;
    avm1::Machine& m = m_runner.Machine();
    const bool codepage = m.ToBoolean(m.GetMember(m.Get(m.global, "System"), "useCodepage"));
    std::string text = ScriptTextOf(*bytes, m_version, codepage);
    try {
        m_runner.Machine().CheckTextLength(text.size());
    } catch (const avm1::ScriptAbort&) {
        return std::nullopt;
    }
    return text;
}

// LoadVars and XML: their onData gets the text, or undefined when there is none.
void ContentLoader::ServeText(const LoadRequest& request)
{
    avm1::Machine& m = m_runner.Machine();
    if (request.listener == nullptr)
        return;
    const std::optional<std::string> text = ReadText(request.url);
    m.CallHandler(m.Get(request.listener, "onData"), request.listener, {text ? Value(*text) : Value()});
}

ClipInstance* ContentLoader::TargetOf(const LoadRequest& request, bool makeLevel)
{
    if (request.clip)
        return dynamic_cast<ClipInstance*>(request.clip->display);
    if (request.level == 0)
        return dynamic_cast<ClipInstance*>(m_runner.Level(0));
    if (ClipInstance* level = Level(request.level); level || !makeLevel)
        return level;
    auto* root = dynamic_cast<ClipInstance*>(m_runner.Level(0));
    if (root == nullptr || request.level < 0 || root->Budget().clipsLeft <= 0)
        return nullptr;
    auto clip = std::make_unique<ClipInstance>(*m_empty, std::shared_ptr<const Timeline>(m_empty, &m_empty->root), 0,
                                               root->Budget(), nullptr, request.level);
    return (m_levels[request.level] = std::move(clip)).get();
}

// The variables go onto the target's object (a clip's, or a text field's), then a clip
// hears its data event.
void ContentLoader::ServeVariables(const LoadRequest& request)
{
    avm1::Machine& m = m_runner.Machine();
    ClipInstance* clip = TargetOf(request, false);
    avm1::Object* into = clip ? clip->ScriptObject(m) : request.clip && request.clip->display ? request.clip : nullptr;
    const std::optional<std::string> text = into ? ReadText(request.url) : std::nullopt;
    if (!text)
        return;
    avm1::DecodeFormText(m, into, *text);
    if (clip)
        m_runner.QueueClipEvent(*clip, kClipEventData, "onData");
}

// A movie read once stays for the clips that show it; asked for again, it is shared.
std::shared_ptr<const MovieDefinition> ContentLoader::ReadMovie(const std::string& url, double& size)
{
    const std::optional<fs::path> path = LocalFileFor(m_folder, url);
    std::error_code ec;
    const uintmax_t bytes = path ? fs::file_size(*path, ec) : 0;
    if (!path || ec || bytes > kMaxFileBytes)
        return nullptr;
    size = static_cast<double>(bytes);
    if (auto known = m_movies.find(path->string()); known != m_movies.end())
        return known->second;
    if (m_movies.size() >= kMaxLoadedMovies || m_bytesRead + bytes > kMaxLoadedBytes)
        return nullptr;
    auto movie = std::make_shared<MovieDefinition>();
    m_bytesRead += bytes;
    if (!movie->Load(path->string()) && !LoadPicture(*movie, url))
        return nullptr;
    movie->fileBytes = size;
    m_movies[path->string()] = movie;
    return movie;
}

// A movie without frames that reports a file's address, for a load that failed.
std::shared_ptr<const MovieDefinition> ContentLoader::EmptyMovieFor(const std::string& url)
{
    const std::string name = fs::path(url.substr(0, url.find_first_of("?#"))).filename().string();
    const std::string key = "\n" + name;   // no file has that path
    if (auto known = m_movies.find(key); known != m_movies.end())
        return known->second;
    if (m_movies.size() >= kMaxLoadedMovies)
        return nullptr;
    auto movie = std::make_shared<MovieDefinition>();
    movie->url = "file:///" + name;
    m_movies[key] = movie;
    return movie;
}

// A picture file as a movie of its own (version -1, as the Flash Player reports it).
bool ContentLoader::LoadPicture(MovieDefinition& movie, const std::string& url) const
{
    const std::optional<std::vector<uint8_t>> bytes = ReadFile(url);
    const std::optional<std::vector<uint8_t>> image = bytes ? PictureMovie(*bytes) : std::nullopt;
    if (!image || !movie.LoadImage(image->data(), image->size()))
        return false;
    movie.version = -1;
    movie.url = "file:///" + LocalFileFor(m_folder, url)->filename().string();
    return true;
}

void ContentLoader::Broadcast(avm1::Object* loader, const char* event, std::vector<Value> args)
{
    if (loader == nullptr)
        return;
    avm1::Machine& m = m_runner.Machine();
    args.insert(args.begin(), Value(std::string(event)));
    m.CallHandler(m.Get(loader, "broadcastMessage"), loader, std::move(args));
}

// unloadMovie: a level goes; a clip shows nothing from then on. Level 0 stays: the movie the
// program put is not taken off the stage by its own script.
void ContentLoader::Unload(ClipInstance& clip, int level)
{
    if (clip.Parent() == nullptr && &clip == m_runner.Level(0))
        return;
    if (level > 0 && clip.Parent() == nullptr) {
        auto it = m_levels.find(level);
        if (it != m_levels.end()) {
            std::unique_ptr<ClipInstance> gone = std::move(it->second);
            m_levels.erase(it);
            m_runner.Unload(std::move(gone));
        }
        return;
    }
    clip.LoadMovie(*m_empty, std::shared_ptr<const Timeline>(m_empty, &m_empty->root));
    clip.Start();
}

void ContentLoader::ServeMovie(const LoadRequest& request)
{
    avm1::Machine& m = m_runner.Machine();
    if (request.url.empty()) {
        if (ClipInstance* clip = TargetOf(request, false))
            Unload(*clip, request.clip ? -1 : request.level);
        return;
    }
    double size = 0;
    const std::shared_ptr<const MovieDefinition> movie = ReadMovie(request.url, size);
    ClipInstance* clip = movie ? TargetOf(request, true) : TargetOf(request, false);
    avm1::Object* target = clip ? clip->ScriptObject(m) : nullptr;
    if (movie == nullptr || clip == nullptr) {
        if (target == nullptr)
            return;
        // The clip has let what it showed go for the address, which it reports from now on.
        if (request.listener && clip->Parent())
            if (const std::shared_ptr<const MovieDefinition> empty = EmptyMovieFor(request.url)) {
                clip->LoadMovie(*empty, std::shared_ptr<const Timeline>(empty, &empty->root));
                clip->Start();
            }
        Broadcast(request.listener, "onLoadError", {target, std::string("URLNotFound"), 0.0});
        return;
    }
    clip->LoadMovie(*movie, std::shared_ptr<const Timeline>(movie, &movie->root));
    Broadcast(request.listener, "onLoadStart", {target});
    // Once as the file opens and once as it is read (the whole of it both times here).
    Broadcast(request.listener, "onLoadProgress", {target, size, size});
    Broadcast(request.listener, "onLoadProgress", {target, size, size});
    Broadcast(request.listener, "onLoadComplete", {target, 0.0});
    if (target->display != clip)
        return;   // a handler removed it
    clip->Start();
    m_runner.RunQueued();
    if (target->display == clip)
        Broadcast(request.listener, "onLoadInit", {target});
}

// A sound file for a Sound object: the last loadSound of the object counts. Its id3 comes
// first (onID3, while its length still reads 0), then onLoad; a streaming sound starts
// playing at once, the starts given while it loaded play then.
void ContentLoader::ServeSound(const LoadRequest& request)
{
    avm1::Machine& m = m_runner.Machine();
    avm1::Object* o = request.listener;
    const std::shared_ptr<ScriptSound> sound = ScriptSoundOf(o);
    if (sound == nullptr)
        return;
    if (request.url.empty()) {
        m_playing.insert(o);
        return;
    }
    if (--sound->loadsWaiting > 0)
        return;
    const std::vector<ScriptSound::Play> starts = std::exchange(sound->startsWaiting, {});
    const std::optional<std::vector<uint8_t>> bytes = ReadFile(request.url);
    const SoundFileInfo info = bytes ? ReadSoundFileInfo(*bytes) : SoundFileInfo{};
    if (!bytes || info.durationMs <= 0) {
        m.CallHandler(m.Get(o, "onLoad"), o, {false});
        return;
    }
    sound->known = true;
    sound->loaded = false;
    sound->durationMs = sound->positionMs = 0;
    sound->bytes = static_cast<double>(bytes->size());
    const std::optional<fs::path> path = LocalFileFor(m_folder, request.url);
    m_runner.MakeHeard(*sound, m_runner.HeardSound(path ? path->string() : request.url,
                                                   [&bytes] { return DecodeMp3(bytes->data(), bytes->size()); }));
    ExposeSoundProperties(m, o, info.hasTag ? MakeId3Object(m, info) : nullptr);
    if (info.hasTag)
        m.CallHandler(m.Get(o, "onID3"), o, {true});
    sound->loaded = true;
    sound->durationMs = info.durationMs;
    const double now = m.Host().Timer();
    if (sound->streaming)
        sound->Start(now, 0, 1);
    for (const ScriptSound::Play& start : starts)
        sound->Start(now, start.offsetMs, start.loops);
    if (!sound->plays.empty())
        m_playing.insert(o);
    m.CallHandler(m.Get(o, "onLoad"), o, {true});
}

void ContentLoader::EndPlays()
{
    avm1::Machine& m = m_runner.Machine();
    const double now = m.Host().Timer();
    for (auto it = m_playing.begin(); it != m_playing.end();) {
        avm1::Object* o = *it;
        const std::shared_ptr<ScriptSound> sound = ScriptSoundOf(o);
        size_t ended = 0;
        if (sound) {
            auto& plays = sound->plays;
            const auto over = std::remove_if(plays.begin(), plays.end(),
                                             [&](const ScriptSound::Play& p) { return sound->Ended(p, now); });
            ended = static_cast<size_t>(plays.end() - over);
            plays.erase(over, plays.end());
            if (ended > 0)
                sound->positionMs = sound->durationMs;
        }
        it = sound && !sound->plays.empty() ? std::next(it) : m_playing.erase(it);
        for (size_t i = 0; i < ended; ++i) {
            m.CallHandler(m.Get(o, "onSoundComplete"), o, {});
            m_runner.RunQueued();
        }
    }
}

ClipInstance* ContentLoader::Level(int n) const
{
    auto it = m_levels.find(n);
    return it == m_levels.end() ? nullptr : it->second.get();
}

void ContentLoader::MarkRoots(const std::function<void(avm1::Object*)>& mark) const
{
    for (const LoadRequest& request : m_waiting) {
        mark(request.clip);
        mark(request.listener);
    }
    for (avm1::Object* sound : m_playing)
        mark(sound);
}

}  // namespace rwplayer
