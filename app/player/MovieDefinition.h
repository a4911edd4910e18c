// What the player reads of a movie: the header, the characters it can show and the
// timelines of the root and of every sprite, as lists of display-list commands per frame.
// A movie is outside input: every read is bounded by the tag it belongs to, sprites nest at
// most kMaxSpriteNesting deep and the number of frames follows the bytes present.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "DisplayEffects.h"
#include "SoundDecoding.h"
#include "SWFTypes.h"

namespace rwplayer {

constexpr int kMaxSpriteNesting = 32;

// The events a clip's onClipEvent actions answer (the bits of a clip action record).
enum ClipEvent : uint32_t {
    kClipEventLoad = 0x01,
    kClipEventEnterFrame = 0x02,
    kClipEventUnload = 0x04,
    kClipEventMouseMove = 0x08,
    kClipEventMouseDown = 0x10,
    kClipEventMouseUp = 0x20,
    kClipEventKeyDown = 0x40,
    kClipEventKeyUp = 0x80,
    kClipEventData = 0x100,
    kClipEventInitialize = 0x200,
    kClipEventConstruct = 0x40000,
};

struct ClipAction {
    uint32_t events = 0;
    std::shared_ptr<const std::vector<uint8_t>> actions;
};
using ClipActions = std::vector<ClipAction>;

struct PlaceCommand {
    uint16_t depth = 0;
    bool move = false;                          // changes the object already at the depth
    std::optional<uint16_t> characterId;
    std::optional<SWFMatrix> matrix;
    std::optional<SWFColorTransform> colorTransform;
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::optional<uint8_t> blendMode;
    std::shared_ptr<const std::vector<DisplayFilter>> filters;   // null: none given
    std::shared_ptr<const ClipActions> clipActions;              // null: none given
};

struct RemoveCommand {
    uint16_t depth = 0;
};

using DisplayCommand = std::variant<PlaceCommand, RemoveCommand>;

// A StartSound: play (or stop) an event sound.
struct SoundCommand {
    uint16_t soundId = 0;
    bool stop = false;
    bool noMultiple = false;     // not when it already plays
    PlayOptions play;
};

// The four sounds of a button (DefineButtonSound), by the moves that play them.
enum ButtonSoundSlot : int {
    kButtonSoundRollOut = 0,
    kButtonSoundRollOver = 1,
    kButtonSoundPress = 2,
    kButtonSoundRelease = 3,
};
using ButtonSounds = std::array<SoundCommand, 4>;   // sound id 0: none

struct Frame {
    std::vector<DisplayCommand> commands;        // in tag order
    using ActionBlock = std::shared_ptr<const std::vector<uint8_t>>;
    std::vector<ActionBlock> actions;            // DoAction bodies
    std::vector<size_t> actionsAt;               // for each, the commands read before it
    // DoInitAction bodies by the sprite they initialise; each runs once, before actions.
    // The sprites of a movie imported from get keys of their own past 16 bits.
    std::vector<std::pair<uint32_t, ActionBlock>> initActions;
    std::vector<size_t> initActionsAt;           // for each, the commands read before it
    std::vector<SoundCommand> sounds;
    std::shared_ptr<const std::vector<uint8_t>> streamBlock;   // the frame's SoundStreamBlock body
};

struct Timeline {
    std::vector<Frame> frames;
    std::map<std::string, int> labels;           // label -> 0-based frame
    int declaredFrames = 0;                      // the frame count the movie's header gives (roots)
    std::optional<uint8_t> streamFormat;         // the stream head's format flags
    bool stopsAtEnd = false;                     // a sprite whose tags end before a whole frame
    // Frames a clip of this timeline has: the declared count, or the frames present when the
    // header claims none.
    int FrameCount() const;
};

enum class CharacterKind { Shape, MorphShape, Sprite, Button, Text, EditText, Bitmap, Video, Font, Sound, Other };

class MovieDefinition;

struct CharacterDef {
    CharacterKind kind = CharacterKind::Other;
    uint16_t tagCode = 0;
    SWFRect bounds;                              // twips, in the character's own space
    std::shared_ptr<const Timeline> timeline;    // sprites
    // The defining tag's body (id first) of the characters the renderer decodes: shapes,
    // morph shapes, bitmaps, buttons, texts and fonts.
    std::shared_ptr<const std::vector<uint8_t>> body;
    // An imported sprite: the movie whose characters its frames place (null: this one).
    std::shared_ptr<const MovieDefinition> home;
};

class MovieDefinition {
public:
    // Reads a movie file (plain, compressed or a projector). False when it holds no movie.
    bool Load(const std::string& path);
    // Reads a movie image held in memory (header included).
    bool LoadImage(const uint8_t* data, size_t length);

    int version = 0;
    SWFRect frameRect;
    double frameRate = 0.0;
    int frameCount = 0;                          // the header's root frame count
    std::optional<uint32_t> backgroundColor;     // 0xRRGGBB of the first SetBackgroundColor
    Timeline root;
    std::unordered_map<uint16_t, CharacterDef> characters;
    std::vector<uint8_t> jpegTables;             // the JPEGTables body DefineBits images share
    std::unordered_map<uint16_t, ButtonSounds> buttonSounds;   // by button id
    // Frame slots all video streams of a movie may hold.
    static constexpr size_t kMaxVideoFrameSlots = 1u << 20;
    // The VideoFrame data of each video stream by frame number (null where none came).
    std::unordered_map<uint16_t, std::vector<std::shared_ptr<const std::vector<uint8_t>>>> videoFrames;
    // H.264 streams: the decoder configuration record (the first a stream brings), by stream.
    std::unordered_map<uint16_t, std::vector<uint8_t>> videoConfigurations;

    // Whether any timeline holds frame or init actions.
    bool hasFrameScripts = false;
    // Characters exported by name (ExportAssets), for attachMovie.
    std::map<std::string, uint16_t> exports;

    const CharacterDef* Find(uint16_t id) const;
    // The folder of the movie file ("" for an image in memory) and the address scripts read
    // as _url ("file:///" and the file name).
    const std::string& Folder() const { return m_folder; }
    std::string url;
    // The file's size for a movie a script loaded (0 for the one the program put).
    double fileBytes = 0;

private:
    // Reads the tags of one timeline from data; nesting counts the sprites around it.
    void ReadTimeline(const uint8_t* data, size_t length, Timeline& timeline, int nesting);
    void ReadTag(int code, const uint8_t* body, uint32_t length, Timeline& timeline, Frame& frame, int nesting);
    void DefineCharacter(int code, const uint8_t* body, uint32_t length, int nesting);
    void AddVideoFrame(const uint8_t* body, uint32_t length);
    void ReadExports(const uint8_t* body, uint32_t length);
    // ImportAssets(2): the characters another movie of the same folder exports.
    // The other movie's first-frame init actions run where the import is, on this movie's
    // timeline.
    void ReadImports(const uint8_t* body, uint32_t length, bool version2, Frame& frame);

    std::string m_folder;              // of the movie file; "" for an image in memory
    bool m_importsAllowed = true;      // false in a movie read for its exports
    uint32_t m_imports = 0;            // movies imported from so far

    size_t m_videoSlotsLeft = kMaxVideoFrameSlots;
};

}  // namespace rwplayer
