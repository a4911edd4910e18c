/*
 * Turns the image of an SWF movie into data a player can use: a dictionary of characters and, for
 * the movie and each sprite, a timeline of frames holding commands, scripts and sounds. Load
 * fetches the image, LoadImage takes the header, and ReadTimeline walks the tags, handing those
 * other than End and ShowFrame to ReadTag, which fills the current frame or the tables of the
 * movie. Sprites re-enter ReadTimeline through DefineCharacter, so characters defined at any depth
 * share one dictionary. Order counts: version and folder must be set before tags are read, and a
 * video stream must be defined before its frames.
 */
#include "MovieDefinition.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "SWFTags.h"
#include "VideoDecoding.h"
#include "swf/SWFFile.h"
#include "swf/codecs/SoundTagCodec.h"
#include "swf/io/BitStream.h"

namespace rwplayer {

namespace {

// How the player knows each definition tag: the kind of character it defines and whether
// its body carries the character's bounds right after the id.
struct DefinitionRow {
    SWFTagCode code;
    CharacterKind kind;
    bool boundsAfterId;
};

// A tag without a row here defines no character and DefineCharacter passes over it. Video is
// marked false because its body gives a width and a height, not a rectangle; DefineCharacter
// builds its bounds separately.
constexpr DefinitionRow kDefinitionRows[] = {
    {kTagDefineShape, CharacterKind::Shape, true},
    {kTagDefineShape2, CharacterKind::Shape, true},
    {kTagDefineShape3, CharacterKind::Shape, true},
    {kTagDefineShape4, CharacterKind::Shape, true},
    {kTagDefineMorphShape, CharacterKind::MorphShape, true},
    {kTagDefineMorphShape2, CharacterKind::MorphShape, true},
    {kTagDefineText, CharacterKind::Text, true},
    {kTagDefineText2, CharacterKind::Text, true},
    {kTagDefineEditText, CharacterKind::EditText, true},
    {kTagDefineButton, CharacterKind::Button, false},
    {kTagDefineButton2, CharacterKind::Button, false},
    {kTagDefineSprite, CharacterKind::Sprite, false},
    {kTagDefineBits, CharacterKind::Bitmap, false},
    {kTagDefineBitsJPEG2, CharacterKind::Bitmap, false},
    {kTagDefineBitsJPEG3, CharacterKind::Bitmap, false},
    {kTagDefineBitsJPEG4, CharacterKind::Bitmap, false},
    {kTagDefineBitsLossless, CharacterKind::Bitmap, false},
    {kTagDefineBitsLossless2, CharacterKind::Bitmap, false},
    {kTagDefineVideoStream, CharacterKind::Video, false},
    {kTagDefineFont, CharacterKind::Font, false},
    {kTagDefineFont2, CharacterKind::Font, false},
    {kTagDefineFont3, CharacterKind::Font, false},
    {kTagDefineSound, CharacterKind::Sound, false},
};

// Null means the code is not a definition tag, which callers must check.
const DefinitionRow* FindDefinitionRow(int code)
{
    for (const DefinitionRow& row : kDefinitionRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Characters the renderer decodes from their tag body when it first draws them.
bool KeepsBody(CharacterKind kind)
{
    // Sprite is the kind left out: its tags have already become a timeline when it is defined, so
    // a copy of the body would serve nothing.
    return kind == CharacterKind::Shape || kind == CharacterKind::MorphShape || kind == CharacterKind::Bitmap ||
           kind == CharacterKind::Button || kind == CharacterKind::Text || kind == CharacterKind::EditText ||
           kind == CharacterKind::Font || kind == CharacterKind::Sound || kind == CharacterKind::Video;
}

uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The place-object codecs work on a tag object over the raw body.
template <class PlaceTag>
void DecodePlaceTag(PlaceTag& tag, int code, const uint8_t* body, uint32_t length, int version)
{
    tag.SetRaw(code, static_cast<int>(length), const_cast<uint8_t*>(body), 0);
    tag.Decode(version, 0);
}

// The clip action records after a placement: a reserved word, all events (16 bits before
// version 6, 32 after), then per record its events, its size, a key code for key presses and
// the actions, until events of 0.
std::shared_ptr<const ClipActions> ReadClipActions(const uint8_t* p, size_t length, int version)
{
    // The event width also decides where the first record starts: 2 + 4 = 6 from version 6 on, 2 +
    // 2 = 4 before.
    const size_t eventBytes = version >= 6 ? 4 : 2;
    auto readEvents = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < eventBytes; ++i)
            v |= uint32_t{p[at + i]} << (8 * i);
        return v;
    };
    auto actions = std::make_shared<ClipActions>();
    size_t pos = 2 + eventBytes;
    constexpr uint32_t kKeyPress = 0x20000;
    // A record needs its events and a 4-byte size, so fewer bytes than that end the list. The
    // check also keeps pos within length, so the subtraction below cannot wrap.
    while (pos + eventBytes + 4 <= length) {
        const uint32_t events = readEvents(pos);
        if (events == 0)
            break;
        pos += eventBytes;
        const uint32_t size = ReadLE16(p + pos) | (uint32_t{ReadLE16(p + pos + 2)} << 16);
        pos += 4;
        // A record that claims more than is left ends the reading; the records before it are kept.
        if (size > length - pos)
            break;
        // The key code is counted in the size but is not part of the actions. A key press record
        // of size 5 therefore stores the 4 bytes after the key code. The bit lies above the low
        // 16, so it can only be set when events take 4 bytes.
        const size_t skip = (events & kKeyPress) && size > 0 ? 1 : 0;
        actions->push_back({events, std::make_shared<const std::vector<uint8_t>>(p + pos + skip, p + pos + size)});
        pos += size;
    }
    return actions;
}

// Fields the tag does not carry keep the defaults of PlaceCommand, so whoever applies the command
// can tell what to leave alone. Blend mode and filters are not filled in here; ReadTag adds them
// for PlaceObject3.
template <class PlaceTag>
PlaceCommand MakePlaceCommand(PlaceTag& tag, int version)
{
    PlaceCommand place;
    place.depth = tag.m_depth;
    place.move = tag.m_move != 0;
    if (tag.m_hasCharacter)
        place.characterId = tag.m_characterId;
    if (tag.m_hasMatrix)
        place.matrix = tag.m_matrix;
    if (tag.m_hasColorTransform)
        place.colorTransform = tag.ColorTransform();
    if (tag.m_hasRatio)
        place.ratio = tag.m_ratio;
    if (tag.m_hasName)
        place.name = tag.m_name;
    if (tag.m_hasClipDepth)
        place.clipDepth = tag.m_clipDepth;
    if (tag.m_hasClipActions && tag.m_clipActions.m_data && tag.m_clipActions.m_length > 0)
        place.clipActions = ReadClipActions(tag.m_clipActions.m_data, static_cast<size_t>(tag.m_clipActions.m_length), version);
    return place;
}

// A sound info record after its sound id, read by the movie library's sound codec.
void ReadSoundInfo(CSWFBitStream& s, SoundCommand& sound)
{
    SoundInfo info;
    ::ReadSoundInfo(s, info);
    sound.stop = info.sync == 1;
    sound.noMultiple = info.noMultiple != 0;
    // A count of 0 leaves the default number of loops in place.
    if (info.loopCount != 0)
        sound.play.loops = info.loopCount;
    sound.play.inPoint = info.inPoint;
    sound.play.outPoint = info.outPoint;
    sound.play.envelope = std::move(info.envelope);
    // Points are put in order of position; the stable sort keeps points that share a position in
    // the order of the file.
    std::stable_sort(sound.play.envelope.begin(), sound.play.envelope.end(),
                     [](const SoundEnvelopePoint& a, const SoundEnvelopePoint& b) { return a.position < b.position; });
}

// Expects at least the two bytes of the id and one of info, which ReadTag checks before calling.
SoundCommand ReadStartSound(const uint8_t* body, uint32_t length)
{
    CSWFBitStream s(body, length);
    SoundCommand sound;
    sound.soundId = s.ReadUI16();
    ReadSoundInfo(s, sound);
    return sound;
}

// DefineButtonSound: the button, then four slots of a sound id and, for a sound, its info.
ButtonSounds ReadButtonSounds(const uint8_t* body, uint32_t length)
{
    CSWFBitStream s(body, length);
    s.SkipBytes(2);
    ButtonSounds sounds{};
    // The slots are read in sequence from one stream, so each must consume exactly its own bytes.
    // An id of 0 has no info after it, and the next slot's id follows directly.
    for (SoundCommand& sound : sounds) {
        sound.soundId = s.ReadUI16();
        if (sound.soundId == 0 || s.AtEnd())
            continue;
        ReadSoundInfo(s, sound);
    }
    return sounds;
}

}  // namespace

// With 10 declared and 4 read the count is 10; with 2 declared and 5 read it is 5. DefineCharacter
// does not set the declared count of a sprite, so there the frames read decide.
int Timeline::FrameCount() const
{
    // A header that declares fewer frames than the movie shows does not cut them short.
    return std::max(declaredFrames, static_cast<int>(frames.size()));
}

const CharacterDef* MovieDefinition::Find(uint16_t id) const
{
    auto it = characters.find(id);
    return it == characters.end() ? nullptr : &it->second;
}

// False means the file could not be read or has no SWF signature.
bool MovieDefinition::Load(const std::string& path)
{
    uint8_t* image = nullptr;
    int length = 0;
    if (CSWFFile::ReadImage(path.c_str(), &image, &length) != 1)
        return false;
    // Must be set before LoadImage, because ReadImports looks for other movies in this folder
    // while the tags are being read.
    m_folder = std::filesystem::path(path).parent_path().string();
    url = "file:///" + std::filesystem::path(path).filename().string();
    const bool loaded = LoadImage(image, static_cast<size_t>(length));
    // The image is gone from here on, so whatever outlives loading has to be a copy; that is why
    // ReadTag and DefineCharacter put bodies in vectors of their own.
    FreeTagBuffer(image);
    return loaded;
}

bool MovieDefinition::LoadImage(const uint8_t* data, size_t length)
{
    // The first byte, which tells the compression, is not tested. The image must already be
    // unpacked, since the frame rectangle is read directly from byte 8.
    if (data == nullptr || length < 8 || std::memcmp(data + 1, "WS", 2) != 0)
        return false;
    // Set ahead of the tags, because the place and label codecs and the clip action records are
    // read according to it.
    version = data[3];
    CSWFBitStream stream(data, static_cast<int64_t>(length));
    stream.SkipBytes(8);
    stream.ReadRect(frameRect);
    frameRate = stream.ReadFixed8();
    frameCount = stream.ReadUI16();
    root.declaredFrames = frameCount;
    const size_t start = static_cast<size_t>(stream.BytePosition());
    // A header that runs past the data leaves the movie without frames, yet loading still
    // succeeds.
    if (start <= length)
        ReadTimeline(data + start, length - start, root, 0);
    return true;
}

// Nesting is 0 for the movie itself and grows by one for each sprite inside another. Tags collect
// in one frame until ShowFrame closes it.
void MovieDefinition::ReadTimeline(const uint8_t* data, size_t length, Timeline& timeline, int nesting)
{
    Frame frame;
    size_t pos = 0;
    bool ended = false;
    while (pos < length) {
        int code = 0;
        uint32_t bodyLength = 0;
        int headerLength = 0;
        if (!ReadTagHeader(data + pos, length - pos, code, bodyLength, headerLength))
            break;
        // A body that runs past the data ends the timeline there, with the frames so far kept and
        // ended still false.
        if (bodyLength > length - pos - static_cast<size_t>(headerLength))
            break;
        const uint8_t* body = data + pos + headerLength;
        pos += static_cast<size_t>(headerLength) + bodyLength;
        if (code == kTagEnd) {
            ended = true;
            break;
        }
        if (code == kTagShowFrame) {
            timeline.frames.push_back(std::move(frame));
            // A moved-from frame has no dependable contents, so the next one starts from a fresh
            // object.
            frame = Frame();
            continue;
        }
        ReadTag(code, body, bodyLength, timeline, frame, nesting);
    }
    // Commands after the last ShowFrame still show in a frame of their own; a sprite that
    // ends so, or without its End tag, stays on its last frame instead of looping.
    const bool unfinished = !frame.commands.empty() || !frame.actions.empty() || !frame.initActions.empty();
    if (unfinished)
        timeline.frames.push_back(std::move(frame));
    // A sprite with two ShowFrame tags, then a placement, then End gets three frames and stops on
    // the third. The movie itself, at nesting 0, never gets this flag.
    timeline.stopsAtEnd = nesting > 0 && (unfinished || !ended);
}

// Scripts, sounds and commands go to the frame or timeline being read, while characters, exports,
// button sounds, JPEG tables and the background colour belong to the whole movie, even when the
// tag sits in a sprite.
void MovieDefinition::ReadTag(int code, const uint8_t* body, uint32_t length, Timeline& timeline, Frame& frame,
                              int nesting)
{
    switch (code) {
    case kTagPlaceObject: {
        TagPlaceObject tag;
        tag.SetRaw(code, static_cast<int>(length), const_cast<uint8_t*>(body), 0);
        tag.ParseFields();
        PlaceCommand place;
        place.depth = tag.m_depth;
        // This oldest form has no flag for the character: a placement always names one, so the id
        // is taken unconditionally.
        place.characterId = tag.m_characterId;
        place.matrix = tag.m_matrix;
        if (tag.m_hasColorTransform)
            place.colorTransform = tag.ColorTransform();
        frame.commands.emplace_back(std::move(place));
        break;
    }
    case kTagPlaceObject2: {
        TagPlaceObject2 tag;
        DecodePlaceTag(tag, code, body, length, version);
        frame.commands.emplace_back(MakePlaceCommand(tag, version));
        break;
    }
    case kTagPlaceObject3: {
        TagPlaceObject3 tag;
        DecodePlaceTag(tag, code, body, length, version);
        PlaceCommand place = MakePlaceCommand(tag, version);
        // The body is read a second time for the effects, but the flags of the decoded tag decide
        // which of them reach the command.
        PlaceEffects effects = ReadPlaceEffects(body, length);
        if (tag.m_hasBlendMode)
            place.blendMode = effects.blendMode;
        if (tag.m_hasFilterList)
            place.filters = std::make_shared<const std::vector<DisplayFilter>>(std::move(effects.filters));
        frame.commands.emplace_back(std::move(place));
        break;
    }
    case kTagRemoveObject:
        // The body is a character id and then a depth; the depth alone identifies what to remove,
        // so the id is skipped.
        if (length >= 4)
            frame.commands.emplace_back(RemoveCommand{ReadLE16(body + 2)});
        break;
    case kTagRemoveObject2:
        if (length >= 2)
            frame.commands.emplace_back(RemoveCommand{ReadLE16(body)});
        break;
    case kTagFrameLabel: {
        TagFrameLabel tag;
        tag.SetRaw(code, static_cast<int>(length), const_cast<uint8_t*>(body), 0);
        tag.ReadBody(version);
        // The frame being built is not in the list yet, so the present size is its index from 0: a
        // label after two ShowFrame tags gets 2.
        timeline.labels.emplace(tag.m_label, static_cast<int>(timeline.frames.size()));
        break;
    }
    case kTagDoAction:
        hasFrameScripts = true;
        frame.actions.push_back(std::make_shared<const std::vector<uint8_t>>(body, body + length));
        // Remembers how many commands came before the script, in step with the actions list.
        // Place, script, place gives 1, so the script's position among the commands is not lost.
        frame.actionsAt.push_back(frame.commands.size());
        break;
    case kTagDoInitAction:
        hasFrameScripts = true;
        if (length >= 2) {
            frame.initActions.emplace_back(ReadLE16(body), std::make_shared<const std::vector<uint8_t>>(body + 2, body + length));
            frame.initActionsAt.push_back(frame.commands.size());
        }
        break;
    case kTagExportAssets:
        ReadExports(body, length);
        break;
    case kTagImportAssets:
    case kTagImportAssets2:
        ReadImports(body, length, code == kTagImportAssets2, frame);
        break;
    case kTagStartSound:
        if (length >= 3)
            frame.sounds.push_back(ReadStartSound(body, length));
        break;
    case kTagDefineButtonSound:
        if (length >= 2)
            buttonSounds[ReadLE16(body)] = ReadButtonSounds(body, length);
        break;
    case kTagSoundStreamHead:
    case kTagSoundStreamHead2:
        // The first stream head of a timeline holds; later ones are ignored.
        if (length >= 2 && !timeline.streamFormat)
            timeline.streamFormat = body[1];
        break;
    case kTagSoundStreamBlock:
        // A frame keeps one stream block, the first.
        if (!frame.streamBlock)
            frame.streamBlock = std::make_shared<const std::vector<uint8_t>>(body, body + length);
        break;
    case kTagVideoFrame:
        AddVideoFrame(body, length);
        break;
    case kTagJPEGTables:
        if (jpegTables.empty())
            jpegTables.assign(body, body + length);
        break;
    case kTagSetBackgroundColor:
        // Packed as 0xRRGGBB, so the bytes 255, 128, 0 become 0xFF8000. The first colour set
        // holds.
        if (length >= 3 && !backgroundColor)
            backgroundColor = (uint32_t{body[0]} << 16) | (uint32_t{body[1]} << 8) | body[2];
        break;
    default:
        DefineCharacter(code, body, length, nesting);
        break;
    }
}

// ImportAssets: the file name, then a count, then an id and a name per character. Only a
// movie beside this one is read (a plain file name), and only for its exports: it imports
// nothing itself. The characters the imported ones use come along under their own ids
// where this movie has none of that id. An imported character is exported under its name.
void MovieDefinition::ReadImports(const uint8_t* body, uint32_t length, bool version2, Frame& frame)
{
    const void* nul = std::memchr(body, 0, length);
    // The folder is empty when the movie was loaded by a bare file name, and then nothing is
    // imported.
    if (nul == nullptr || !m_importsAllowed || m_folder.empty())
        return;
    const std::string file(reinterpret_cast<const char*>(body), static_cast<const uint8_t*>(nul) - body);
    if (file.empty() || file.find_first_of("/\\:") != std::string::npos || file == "." || file == "..")
        return;
    auto home = std::make_shared<MovieDefinition>();
    MovieDefinition& other = *home;
    // Has to come before Load, which reads the tags: two movies that import each other would
    // otherwise load one another without end.
    other.m_importsAllowed = false;
    if (!other.Load((std::filesystem::path(m_folder) / file).string()))
        return;
    // The newer tag has two more bytes between the file name and the count. For a name of 5
    // characters the count is at 6, or at 8 in the newer form.
    uint32_t pos = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - body) + 1 + (version2 ? 2 : 0);
    if (pos + 2 > length)
        return;
    const uint16_t count = ReadLE16(body + pos);
    pos += 2;
    for (uint16_t i = 0; i < count && pos + 2 <= length; ++i) {
        const uint16_t id = ReadLE16(body + pos);
        pos += 2;
        const void* end = std::memchr(body + pos, 0, length - pos);
        const uint32_t n = end ? static_cast<uint32_t>(static_cast<const uint8_t*>(end) - (body + pos)) : length - pos;
        const std::string name(reinterpret_cast<const char*>(body + pos), n);
        auto exported = other.exports.find(name);
        // A name without its closing zero takes the rest of the body, which puts pos beyond length
        // and ends the loop.
        pos += n + 1;
        if (exported == other.exports.end())
            continue;
        if (const CharacterDef* def = other.Find(exported->second)) {
            // Assignment replaces a character that already has this id, unlike the emplace used
            // below for the ones that come along.
            characters[id] = *def;
            // The commands in a sprite's timeline use the ids of the movie it came from, so the
            // sprite is tied to that movie.
            if (def->kind == CharacterKind::Sprite)
                characters[id].home = home;
            exports.emplace(name, id);   // attachMovie finds it by that name
        }
    }
    // Runs after the named imports so that those keep the ids this movie gave them.
    for (const auto& [id, def] : other.characters)
        characters.emplace(id, def);
    hasFrameScripts = hasFrameScripts || other.hasFrameScripts;
    // The number of the import goes in the upper 16 bits, so sprite 5 of the second import gets
    // 0x20005. This movie's own keys stay below 0x10000, and equal sprite ids from different
    // movies do not clash.
    const uint32_t importKey = ++m_imports << 16;
    // Only the init scripts of the other movie's first frame are taken over. They are placed at
    // the point this frame has reached, as if they stood where the import tag does.
    if (!other.root.frames.empty())
        for (const auto& [sprite, block] : other.root.frames.front().initActions) {
            frame.initActions.emplace_back(importKey | sprite, block);
            frame.initActionsAt.push_back(frame.commands.size());
        }
}

// ExportAssets: a count, then an id and a name per export. The first export of a name holds.
void MovieDefinition::ReadExports(const uint8_t* body, uint32_t length)
{
    if (length < 2)
        return;
    const uint16_t count = ReadLE16(body);
    uint32_t pos = 2;
    // The count is not relied on alone: a body that ends early stops the loop. For the bytes 1, 0,
    // 5, 0, 'a', 0 pos goes from 2 to 4 to 6 and "a" is exported as 5.
    for (uint16_t i = 0; i < count && pos + 2 <= length; ++i) {
        const uint16_t id = ReadLE16(body + pos);
        pos += 2;
        const void* nul = std::memchr(body + pos, 0, length - pos);
        const uint32_t n = nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (body + pos)) : length - pos;
        exports.emplace(std::string(reinterpret_cast<const char*>(body + pos), n), id);
        pos += n + 1;
    }
}

void MovieDefinition::AddVideoFrame(const uint8_t* body, uint32_t length)
{
    // Four bytes of stream id and frame number come first; with nothing after them there is no
    // picture to keep.
    if (length <= 4)
        return;
    const uint16_t stream = ReadLE16(body);
    const uint16_t frame = ReadLE16(body + 2);
    const CharacterDef* def = Find(stream);
    if (def == nullptr || def->kind != CharacterKind::Video)
        return;
    // An H.264 decoder configuration is no picture: it may share its frame number with one.
    const bool h264 = def->body && def->body->size() >= 10 && (*def->body)[9] == static_cast<uint8_t>(VideoCodec::H264);
    if (h264 && body[4] == kAvcConfiguration) {
        // The first configuration of a stream holds, stored without its header.
        if (length > 4 + kAvcHeaderSize && !videoConfigurations.contains(stream))
            videoConfigurations[stream].assign(body + 4 + kAvcHeaderSize, body + length);
        return;
    }
    auto& frames = videoFrames[stream];
    if (frame >= frames.size()) {
        // With 3 slots and frame 5, three are added to make 6. All streams draw on one allowance,
        // because a tiny tag naming frame 65535 would otherwise force 65536 slots; a frame that
        // exceeds it is dropped.
        const size_t added = frame + 1u - frames.size();
        if (added > m_videoSlotsLeft)
            return;
        m_videoSlotsLeft -= added;
        frames.resize(frame + 1u);
    }
    // The first picture for a frame number holds. Numbers that are skipped leave null slots, which
    // users of the table must expect.
    if (!frames[frame])
        frames[frame] = std::make_shared<const std::vector<uint8_t>>(body + 4, body + length);
}

// A later definition of an id replaces the earlier one, since the entry is assigned at the end.
// For a sprite that is after its inner tags were read, so characters defined within it are entered
// first.
void MovieDefinition::DefineCharacter(int code, const uint8_t* body, uint32_t length, int nesting)
{
    const DefinitionRow* row = FindDefinitionRow(code);
    if (row == nullptr || length < 2)
        return;
    // Id 0 is a character like any other (some tools number from it).
    const uint16_t id = ReadLE16(body);
    CharacterDef def;
    def.kind = row->kind;
    def.tagCode = static_cast<uint16_t>(code);
    if (row->boundsAfterId) {
        CSWFBitStream stream(body + 2, length - 2);
        stream.ReadRect(def.bounds);
    } else if (row->kind == CharacterKind::Video && length >= 8) {
        // The size is in pixels and bounds are in twips, 20 to a pixel: a width of 320 gives 6400.
        def.bounds.xMax = ReadLE16(body + 4) * 20;
        def.bounds.yMax = ReadLE16(body + 6) * 20;
    } else if (row->kind == CharacterKind::Sprite && length >= 4) {
        // A sprite plays the frames its tags make, whatever count its header gives.
        auto timeline = std::make_shared<Timeline>();
        // Deeper sprites than the cap keep an empty timeline.
        if (nesting + 1 < kMaxSpriteNesting)
            ReadTimeline(body + 4, length - 4, *timeline, nesting + 1);
        // A sprite that reaches this branch has a timeline object even when it holds no frames.
        def.timeline = std::move(timeline);
    }
    if (KeepsBody(row->kind))
        def.body = std::make_shared<const std::vector<uint8_t>>(body, body + length);
    characters[id] = std::move(def);
}

}  // namespace rwplayer
