// The movie model: what ParseSWF produces and BuildSWF consumes. The program reads these
// objects field by field, so member order and widths are part of the shared contract.
#pragma once

#include "BrimcastApi.h"
#include "PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "RecordList.h"
#include "RecordText.h"
#include "SWFBinaryCode.h"
#include "SWFTypes.h"

class TagBase;
class CWorkContext;
class TagJpegTables;
class TagDoABC;
class TagDoInitAction;

// One envelope point of a sound entry.
struct BRIMCAST_API SoundEnvelopePoint {
    uint32_t position = 0;
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
};

// The sound entry of a key frame or a button sound slot.
struct BRIMCAST_API SoundInfo {
    uint16_t sound = 0;        // symbol index in the model (the character id)
    uint8_t sync = 0;          // 1 stop; bit 0x02 stream sound; 0 start
    uint8_t noMultiple = 0;
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    uint16_t loopCount = 0;
    std::vector<SoundEnvelopePoint> envelope;
};

// Flags of an outline point; a point without any is the end of a straight edge or curve.
enum OutlinePointFlag : uint8_t {
    kOutlineOnCurve = 0x00,
    kOutlineMoveTo = 0x01,
    kOutlineRelative = 0x02,   // x and y are deltas from the current point
    kOutlineControl = 0x04,
};

namespace SWFMovieData {

class CSymbol;
class CMovieClip;
class CRecordArena;

// Character id 0 names a definition like any other (some converters write their videos
// under it). Its symbol stands at this position (from 1) of the symbol list, past every
// 16-bit id; every other id stands at its own number.
inline constexpr int kIdZeroPosition = 65536;
inline int SymbolPositionOfId(int id)
{
    return id == 0 ? kIdZeroPosition : id;
}
// An element placed by its class name alone (a PlaceObject3 naming a class and no
// character) stands at position 0, where no symbol is: its looks hold the class name.
inline constexpr int kClassInstancePosition = 0;

// Header facts of a movie and its symbol list.
class BRIMCAST_API CMovieProperty final {
public:
    CMovieProperty();
    ~CMovieProperty();
    CMovieProperty(const CMovieProperty&) = delete;
    CMovieProperty& operator=(const CMovieProperty&) = delete;

    virtual int Reserve(int n);                 // reserves room for n symbols, answers the capacity
    virtual int AddSymbol(CSymbol* symbol);     // appends, answers the new count

    // The one lookup by character id: the position of the symbol with that id (id - 1, or
    // kIdZeroPosition - 1 for id 0), or -1 when the id is out of range or its slot is empty.
    int FindSymbolIndex(int id) const;
    // The symbol with that id, or null.
    CSymbol* FindSymbol(int id) const;

    uint32_t background = 0xFFFFFF;  // COLORREF 0x00BBGGRR
    float frameRate = 12.0f;
    int frameCount = 0;
    int width = 8000;
    int height = 6000;
    int xOrigin = 0;
    int yOrigin = 0;
    uint8_t version = 7;
    uint8_t compressed = 1;
    uint8_t scriptFlag = 2;
    int sampleRate = 44100;          // MP3 export settings
    int bitRate = 96;
    int channels = 2;
    uint8_t settingByte = 95;
    std::vector<CSymbol*> symbols;   // owned; position k - 1 holds character id k
};

// The kinds a symbol answers from GetType.
enum class SymbolKind : int {
    kShape = 0,
    kMovieClip = 1,
    kButton = 2,
    kTextField = 3,
    kSound = 4,
    kPicture = 5,
    kVideo = 6,
    kMorphShape = 7,
    kFont = 8,
    kPlain = 9,
};

// Base of every character.
class BRIMCAST_API CSymbol {
public:
    explicit CSymbol(TagBase* definingTag = nullptr);
    CSymbol(const CSymbol&) = delete;
    CSymbol& operator=(const CSymbol&) = delete;

    virtual int GetType() const;            // the kind number
    virtual int GetLinkageValue() const;    // 0 but for movie clips
    virtual ~CSymbol();

    // Appends id unless the list holds it already.
    void AddDependency(int id);

    int kind = static_cast<int>(SymbolKind::kPlain);
    int characterId = 0;                  // UI16 in a 32-bit slot
    std::vector<int> dependencies;
    std::string name;                     // export name with its marker ("1...") or empty
    TagBase* definingTag = nullptr;       // owned
};

// Shape model entries.
struct BRIMCAST_API SWFFillStyle {
    uint8_t type = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    SWFMatrix matrix;
    SWFGradient gradient;
    uint16_t bitmapId = 0;

    void Assign(const SWFFillStyle& other);
};

struct BRIMCAST_API SWFLineStyle {
    SWFFillStyle fill;
    uint16_t width = 0;
};

struct BRIMCAST_API SWFStyleSet {
    uint16_t lineStyle = 0;
    uint16_t fillStyle0 = 0;
    uint16_t fillStyle1 = 0;
};

struct BRIMCAST_API OutlinePoint {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t styleSet = 0;
    uint8_t flags = 0;   // OutlinePointFlag bits
};

class BRIMCAST_API CShape : public CSymbol {
public:
    explicit CShape(TagBase* definingTag = nullptr);
    ~CShape() override;

    std::vector<SWFLineStyle> lineStyles;
    std::vector<SWFFillStyle> fillStyles;
    std::vector<SWFStyleSet> styleSets;
    std::vector<OutlinePoint> outline;
};

class LayerRecord;
class CFrameTagContext;

class BRIMCAST_API CMovieClip : public CSymbol {
public:
    explicit CMovieClip(TagBase* definingTag = nullptr);
    ~CMovieClip() override;
    int GetLinkageValue() const override;

    int spriteFlag = 0;                   // 1 for DefineSprite clips, 0 for a root timeline
    SWF_BinaryCode initActions;           // points into the DoInitAction body, not owned
    std::string initActionText;
    int linkageValue = 0;
    std::vector<LayerRecord*> layers;     // owned
    std::string text;
    std::vector<CFrameTagContext*> frames;  // owned
    TagDoInitAction* initActionTag = nullptr;  // not owned

    // Library side only (after the shared fields).

    // Every DoInitAction tag read for the clip, in file order (not owned); the fields above
    // hold the last one. Players run the first; the writer writes them all.
    std::vector<TagDoInitAction*> initActionTags;
};

struct BRIMCAST_API ButtonRecord {
    uint8_t flags = 0;           // state bits: hit test 0x08, down 0x04, over 0x02, up 0x01
    uint16_t character = 0;
    uint16_t depth = 0;
    SWFMatrix matrix;
    SWFColorTransform colorTransform;
};

class BRIMCAST_API CBtn : public CSymbol {
public:
    explicit CBtn(TagBase* definingTag = nullptr);
    ~CBtn() override;

    int trackAsMenu = 0;
    std::vector<ButtonRecord*> records;   // owned
    std::string actionText;
    SWF_BinaryCode actions;
    SoundInfo sounds[4];
};

// One styled run of a static-text line.
struct BRIMCAST_API TextRunRecord {
    std::string fontName;
    uint8_t fontStyle = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    uint16_t height = 0;
    uint16_t unused = 0;
    uint8_t script = 0;          // 0 normal, 1 superscript, 2 subscript
    int32_t letterSpacing = 0;
    uint16_t characterCount = 0;
    std::string text;
    // The advance of each glyph as a static text gave it (empty for runs made anew): a text
    // written back places its glyphs where they were, whatever its font's metrics.
    std::vector<int32_t> advances;
};

struct BRIMCAST_API TextLineRecord {
    int32_t xStart = 0;
    // The baseline a static text gave the line, in the field's coordinates (hasBaseline 0
    // for lines made anew, which the writer lays out one under the other).
    int32_t baseline = 0;
    uint8_t hasBaseline = 0;
    uint8_t alignment = 0;
    uint16_t leading = 0;
    uint16_t leftMargin = 0;
    uint16_t indent = 0;
    std::vector<TextRunRecord*> runs;   // owned
    TextLineRecord() = default;
    TextLineRecord(const TextLineRecord&) = delete;
    TextLineRecord& operator=(const TextLineRecord&) = delete;
    ~TextLineRecord();
};

struct BRIMCAST_API HtmlFontRecord {
    std::string family;
    uint8_t style = 0;
};

class BRIMCAST_API CTextField : public CSymbol {
public:
    explicit CTextField(TagBase* definingTag = nullptr);
    ~CTextField() override;

    SWFRect bounds;
    uint8_t textKind = 0;                  // 0 static, 1 edit text, 2 edit text with HTML
    std::vector<TextLineRecord*> lines;    // static text, owned
    uint8_t noSelect = 1;
    uint8_t border = 1;
    uint8_t editable = 1;
    uint8_t lineType = 0;
    uint16_t maxLength = 600;
    std::string variableName;
    std::string initialText;
    std::vector<std::string> embedRanges;
    std::string embeddedCharacters;
    std::string fontFamily;
    uint8_t fontStyle = 0;
    std::vector<HtmlFontRecord> htmlFonts;
    uint16_t fontHeight = 0;
    uint32_t textColor = 0xFF000000;       // bytes R, G, B, A
    uint8_t align = 0;
    int16_t leading = 0;
    uint16_t indent = 0;
    uint16_t leftMargin = 0;
    uint16_t rightMargin = 0;
};

}  // namespace SWFMovieData

// What an MP3 conversion is asked to produce.
struct BRIMCAST_API MP3Settings {
    int sampleRate = 44100;   // Hz: 11025, 22050 or 44100
    int bitRate = 96;         // kbit/s
    int channels = 2;         // 1 or 2

    bool IsValid() const;
};

// Waveform peaks of a sound: per point the largest positive sample and the largest
// magnitude of the negative ones, for the first and (unless the sound is mono) the second
// channel. Positive peaks run 0..32767, magnitudes 0..32768.
class BRIMCAST_API CWaveData {
public:
    CWaveData(int pointCount, int channels, int sampleRate, int samplesPerPoint);
    virtual ~CWaveData();
    CWaveData(const CWaveData&) = delete;
    CWaveData& operator=(const CWaveData&) = delete;

    // A deep copy: the numbers and the arrays that exist.
    CWaveData* Clone() const;
    // 2 for a mono sound, else 4.
    int ArrayCount() const { return channels == 1 ? 2 : 4; }

    int pointCount = 0;
    int channels = 0;
    int sampleRate = 0;
    int bytesPerSample = 2;
    int samplesPerPoint = 0;
    // first channel positive, first channel negative, second positive, second negative
    std::vector<uint16_t> peaks[4];
};

namespace SWFMovieData {

// A sound character. The library creates its derived CSoundImpl, which owns the data and
// implements the operations; on a plain CSound they do nothing and report no data.
class BRIMCAST_API CSound : public CSymbol {
public:
    explicit CSound(TagBase* definingTag = nullptr);
    ~CSound() override;

    // Writes the sound to a file: 1, -1 no data, -2 format code above 3, -3 the file
    // could not be created. MP3 sounds give an MP3 file, all others a WAV file.
    virtual int ExportToFile(const char* path);
    // Encodes an audio file (WAV or MP3) into an MP3 file; the encoded sample count, or
    // -1 missing source, -2 cannot decode, -3 no audio, -4 bad settings, -5 run failed,
    // -6 the target is the source.
    virtual int ConvertFileToMP3(const char* sourcePath, const char* mp3Path, const MP3Settings* settings);
    // Takes a file's bytes as the data and analyses them: 1, -1 unreadable, -5 analysis failed.
    virtual int LoadFromFile(const char* path, int unused);
    // Appends bytes and adds samples to the sample count; 1, 0 when memory runs out.
    virtual int AppendData(const void* bytes, int byteCount, int samples);
    // Throws CWorkCancel (through the work context) when the attached work was cancelled.
    virtual void CheckCancel();
    // Replaces the data block by an uninitialised one of byteCount bytes.
    virtual bool AllocData(int byteCount);
    virtual CSound* Clone() const;
    // Decodes the data: format, rate, sample count, real rate, bit rate and peaks.
    virtual bool Analyse();
    // Makes target an MP3 sound of this sound's audio.
    virtual bool ConvertToMP3(CSound* target, const MP3Settings* settings);
    // The waveform peaks. A sound read from a movie keeps none after its analysis: they
    // are built from its data on the first request (and kept in `wave`). Null when there
    // are none.
    virtual const CWaveData* Peaks();

    uint8_t format = 0;       // 0 native-endian PCM, 1 ADPCM, 2 MP3, 3 little-endian PCM; others kept
    uint8_t rateCode = 0;     // 0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz
    uint8_t is16Bit = 0;
    uint8_t stereo = 0;
    uint32_t sampleCount = 0;
    int seekSamples = 0;
    unsigned char* data = nullptr;
    int dataLength = 0;
    int dataCapacity = 0;
    CWorkContext* workContext = nullptr;   // not owned; may be null
    int sampleRate = 0;                    // real rate in Hz, from the analysis
    int bitRate = 0;                       // bits per second, from the analysis
    CWaveData* wave = nullptr;             // owned; may be null
};

// Decoded picture pixels (32-bit ARGB, premultiplied as the decoder leaves them).
class BRIMCAST_API CBitmapImage {
public:
    virtual ~CBitmapImage();
    int width = 0;
    int height = 0;
    PixelBuffer pixels;
};

class BRIMCAST_API CPicture : public CSymbol {
public:
    explicit CPicture(TagBase* definingTag = nullptr);
    ~CPicture() override;

    CBitmapImage* bitmap = nullptr;   // owned
    int sourceKind = 0;               // 1 JPEG, 2 lossless
    int hasAlpha = 0;
    int quality = 80;
    int deblocking = -1;              // of a DefineBitsJPEG4, its deblocking filter; -1 for the others
};

// What a video stream says of itself (the defaults stand until a DefineVideoStream is read).
struct BRIMCAST_API VideoStreamInfo {
    int32_t codecId = 2;           // 2 Sorenson H.263
    int32_t width = 400;
    int32_t height = 300;
    int32_t frameRate = 12;
    int32_t reserved1 = 1;
    int32_t slotCount = 0;         // frame slots in the frame table
    int32_t reserved2 = 0;
    int32_t reserved3 = 636000;
};

// One encoded frame of a video, with its own copy of the bytes.
struct BRIMCAST_API VideoFrameEntry {
    VideoFrameEntry() = default;
    VideoFrameEntry(const VideoFrameEntry&) = delete;
    VideoFrameEntry& operator=(const VideoFrameEntry&) = delete;
    ~VideoFrameEntry();

    uint32_t size = 0;
    unsigned char* data = nullptr;   // owned
    int32_t frameNumber = 0;
    uint8_t written = 0;             // set once a writer has written the frame
};

// Stream information and frames of a video, filled by the video codecs: the frames by
// number (null where no frame was read) and the keyframe numbers, ascending.
class BRIMCAST_API VideoStreamRecord {
public:
    VideoStreamRecord();
    VideoStreamRecord(const VideoStreamRecord&) = delete;
    VideoStreamRecord& operator=(const VideoStreamRecord&) = delete;
    virtual ~VideoStreamRecord();

    // Stores a copy of the frame in slot n unless the slot is taken (the first frame of a
    // number wins). Answers 1, 0 for a negative number.
    int AddFrame(const unsigned char* data, uint32_t size, int n, bool keyframe);
    // Inserts n into the keyframe list, once.
    void AddKeyFrame(int n);
    // The entry of slot n, or null.
    VideoFrameEntry* FrameAt(int n) const;
    int SlotCount() const { return static_cast<int>(frames.size()); }

    VideoStreamInfo* info = nullptr;            // owned
    std::vector<VideoFrameEntry*> frames;       // owned, indexed by frame number
    std::vector<int> keyFrames;
};

class BRIMCAST_API CVideo : public CSymbol {
public:
    explicit CVideo(TagBase* definingTag = nullptr);
    ~CVideo() override;

    VideoStreamRecord* frameTable = nullptr;   // owned
    int reserved = 0;
    VideoStreamRecord* decoder = nullptr;      // owned
    uint16_t streamId = 0;
    uint16_t frameCount = 0;
    uint16_t* frameCountField = nullptr;

    // Library side only (after the shared fields).

    // The frame table, created with default stream information when missing.
    VideoStreamRecord* FrameTable();
    // Adds a frame to the frame table (created when missing). Answers 1.
    int AddFrame(const unsigned char* data, uint32_t size, int n, bool keyframe);
};

class BRIMCAST_API CMorphShape : public CSymbol {
public:
    explicit CMorphShape(TagBase* definingTag = nullptr);
    ~CMorphShape() override;

    CShape* startShape = nullptr;   // owned
    CShape* endShape = nullptr;     // owned
    int ratioStep = 0;
};

class BRIMCAST_API FontRecord : public CSymbol {
public:
    explicit FontRecord(TagBase* definingTag = nullptr);
    ~FontRecord() override;

    // Frees the code array and allocates codeCount + 1 zeroed entries.
    void ResizeCodes();

    std::string family;
    int style = 0;
    int used = 0;
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t leading = 0;
    std::string characters;
    int codeCount = 0;
    uint16_t* codes = nullptr;     // owned, codeCount + 1 entries
    int16_t* advances = nullptr;   // owned, codeCount entries
};

// How an element came to its depth (ElementRecord::placedAnew): changed there (0), placed
// anew, placed anew over what still stood there (no removal before it), or read from a
// move of what stood there.
enum ElementPlacement : int { kPlacedAnew = 1, kPlacedOver = 2, kMovedThere = 3 };

// The looks of a placement only a PlaceObject3 tag gives: a class to make the instance
// of, surface filters, a blend mode, bitmap caching, visibility and an opaque background.
enum PlacementLook : uint8_t {
    kLookFilters = 0x01,
    kLookBlendMode = 0x02,
    kLookBitmapCache = 0x04,
    kLookClassName = 0x08,
    kLookImage = 0x10,   // the class name names a bitmap class (a flag without a value)
    kLookVisible = 0x20,
    kLookBackground = 0x40,
};

// What PlaceObject3 tags gave an element. A field counts only with its PlacementLook bit
// in `has`; `given` holds the bits the element's own tag gave, the others it kept from
// what stood at its depth before.
struct BRIMCAST_API PlacementLooks {
    uint8_t has = 0;
    uint8_t given = 0;
    std::string className;
    std::vector<uint8_t> filters;   // the surface filter list as read, its count first
    uint8_t blendMode = 0;
    uint8_t bitmapCache = 0;
    uint8_t visible = 1;
    uint32_t background = 0;        // the colour's four bytes as read (red first, in the low byte)

    // Takes the fields of other named by bits (those other has); `given` stays.
    void Take(const PlacementLooks& other, uint8_t bits);
    // True when one of the two has the field of bit and the other not, or both have it with
    // other values.
    bool Differs(const PlacementLooks& other, uint8_t bit) const;
};

// A placed character inside a key frame.
class BRIMCAST_API ElementRecord {
public:
    ElementRecord() = default;
    ElementRecord(const ElementRecord&) = delete;
    ElementRecord& operator=(const ElementRecord&) = delete;
    ~ElementRecord();
    // Storage from the movie's record arena or the heap: plain new and delete work as usual.
    static void* operator new(std::size_t size);
    static void operator delete(void* object, std::size_t size) noexcept;

    // The small fields share the first eight bytes with the character id (a movie holds
    // elements by the ten thousand).
    int characterId = 0;
    uint16_t ratio = 0;
    uint8_t placedAnew = 0;     // an ElementPlacement: read from a placement that made a new instance
    uint8_t emptyName : 1 = 0;  // 1: its tag gave the instance an empty name (instanceName empty)
    uint8_t hasRatio : 1 = 0;   // 1: its tag gave the ratio (how far a morph shape has morphed)
    RecordText instanceName;
    SWFMatrix* matrix = nullptr;                  // owned, null for the identity
    SWFColorTransform* colorTransform = nullptr;  // owned, null for none
    RecordText clipActionText;
    SWF_BinaryCode clipActions;
    PlacementLooks* looks = nullptr;   // owned; null when no PlaceObject3 gave it any
};

// The frame script of a key frame: its action bytes and the text decompiled from them. Few
// key frames carry one, so it is held apart from the key frame.
struct BRIMCAST_API KeyFrameScript {
    RecordText text;
    SWF_BinaryCode actions;
};

class BRIMCAST_API KeyFrameRecord {
public:
    KeyFrameRecord() = default;
    KeyFrameRecord(const KeyFrameRecord&) = delete;
    KeyFrameRecord& operator=(const KeyFrameRecord&) = delete;
    ~KeyFrameRecord();
    // Storage from the movie's record arena or the heap: plain new and delete work as usual.
    static void* operator new(std::size_t size);
    static void operator delete(void* object, std::size_t size) noexcept;

    int tweenKind = 0;                       // 0 none, 1 motion tween, 2 shape tween
    int frame = 0;                           // from 1
    RecordPtrList<ElementRecord> elements;   // owned
    SoundInfo* sound = nullptr;              // owned
    RecordText label;
    KeyFrameScript* script = nullptr;        // owned; null while the key frame has no script

    // The script, made on first use.
    KeyFrameScript& Script();
    // Whether it holds action bytes.
    bool HasActions() const { return script != nullptr && script->actions.m_data != nullptr && script->actions.m_length > 0; }
};

class BRIMCAST_API LayerRecord {
public:
    LayerRecord() = default;
    LayerRecord(const LayerRecord&) = delete;
    LayerRecord& operator=(const LayerRecord&) = delete;
    ~LayerRecord();

    std::string name;
    int flags = 1;        // 0x18 added for a clipping layer, 8 for a masked one
    int lastFrame = 0;    // 0 while open
    int depth = -1;       // the depth its elements were read at; -1: above the layer before
    int clipDepth = 0;    // of a clipping layer read at its depth, the clip depth read
    std::vector<KeyFrameRecord*> keyframes;   // owned, ascending frames
};

// One raw frame: its closing tag and its place/remove and action tags.
class BRIMCAST_API CFrameTagContext {
public:
    CFrameTagContext() = default;
    CFrameTagContext(const CFrameTagContext&) = delete;
    CFrameTagContext& operator=(const CFrameTagContext&) = delete;
    virtual ~CFrameTagContext();
    // Storage from the movie's record arena or the heap: plain new and delete work as usual.
    static void* operator new(std::size_t size);
    static void operator delete(void* object, std::size_t size) noexcept;

    TagBase* closingTag = nullptr;           // owned: TagShowFrame or TagEnd
    std::vector<TagBase*> displayListTags;   // owned
    std::vector<TagBase*> actionTags;        // owned
};

// A frame label.
class BRIMCAST_API CFrameContext {
public:
    virtual ~CFrameContext();
    KeyFrameRecord* keyframe = nullptr;   // not owned
    CMovieClip* timeline = nullptr;       // not owned
    int labelLayer = 0;                   // from 1
    int frame = 0;
};

// A named instance.
class BRIMCAST_API CElementContext {
public:
    virtual ~CElementContext();
    ElementRecord* element = nullptr;     // not owned
    CMovieClip* timeline = nullptr;       // not owned
    int depth = 0;
    int frame = 0;
};

// Root of one movie.
class BRIMCAST_API CMovie {
public:
    CMovie();
    CMovie(const CMovie&) = delete;
    CMovie& operator=(const CMovie&) = delete;
    virtual ~CMovie();

    CMovieProperty* property = nullptr;            // owned
    std::vector<CMovieClip*> scenes;               // owned
    TagJpegTables* jpegTables = nullptr;           // owned
    TagDoABC* doABC = nullptr;                     // owned: the last DoABC read
    std::vector<TagBase*> unknownTags;             // owned
    std::vector<CElementContext*> namedInstances;  // owned
    std::vector<CFrameContext*> frameLabels;       // owned
    unsigned char* fileImage = nullptr;            // owned when keepData > 0
    int fileImageLength = 0;

    // Library side only (after the shared fields).

    // Where the reader makes the movie's timeline records (tags, key frames, elements, their
    // matrices): freed with the movie, after every record was destroyed.
    CRecordArena& Records();
    // Takes a tag that no symbol, frame or list owns (replaced DoABC, ExportAssets,
    // FrameLabel, DoInitAction, definitions not bound to a symbol...). Null is ignored.
    void AdoptTag(TagBase* tag);
    // Takes key frames and elements that left the authoring view, so that contexts that
    // may point at them never dangle.
    void AdoptKeyFrame(KeyFrameRecord* keyframe);
    void AdoptElement(ElementRecord* element);
    // Takes a sound record that no key frame holds.
    void AdoptSoundRecord(SoundInfo* record);
    // Takes a timeline that is neither a scene nor a symbol (a root timeline whose End
    // was never read): named-instance and label contexts may point into it.
    void AdoptClip(CMovieClip* clip);
    // Takes a symbol that left the symbol list or never entered it (a definition that a
    // later one of the same id replaced, or one with character id 0). Null is ignored.
    void AdoptSymbol(CSymbol* symbol);
    // Takes the decompressed file image (an AllocTagBuffer block) that tags point into;
    // freed with the movie in every keep-data mode. publish also sets fileImage and
    // fileImageLength to it (the block is still freed once).
    void AdoptFileImage(unsigned char* image, int length, bool publish);
    // The tags taken by AdoptTag, in the order they were taken.
    const std::vector<TagBase*>& AdoptedTags() const { return m_ownedTags; }
    // Refers to the file image of another movie without taking it, for a movie built over
    // that movie's symbols (whose tags point into its image): the writer then copies
    // those tags as they stand. Never freed through this movie; owner must outlive it.
    void ShareFileImage(const CMovie& owner);
    unsigned char* GetImage() const { return m_image; }
    int GetImageLength() const { return m_imageLength; }
    // One ActionScript 3 code block as the reader met it: a DoABC tag (code 82, flags and
    // name before the block) or a plain one (code 72, the block alone).
    struct AbcBlockNote {
        TagBase* tag = nullptr;            // owned elsewhere in the movie (doABC, adopted or unknown tags)
        CMovieClip* timeline = nullptr;    // the timeline it was read in: a scene or a sprite
        int frame = 0;                     // the frame of that timeline, from 1
    };
    // Notes a code block in read order. Null is ignored.
    void NoteAbcBlock(TagBase* tag, CMovieClip* timeline, int frame);
    // Every code block of the movie, main timeline and sprites, in the order read. The
    // doABC field above is the last code-82 block of this list.
    const std::vector<AbcBlockNote>& AbcBlocks() const { return m_abcBlocks; }
    // The frame of the main timeline (from 1) a kept tag was read in; 0 when none was
    // noted (tags read inside clips, tags made by the program).
    void NoteTagFrame(const TagBase* tag, int frame);
    int TagFrame(const TagBase* tag) const;
    // The stream blocks read into one streaming-sound segment, each with the frame (from
    // 1) of its timeline it was read in, in read order.
    struct StreamBlockNote {
        int frame = 0;
        const TagBase* block = nullptr;
    };
    void NoteStreamBlock(const CSound* segment, const TagBase* block, int frame);
    // Null when no block was read into the segment.
    const std::vector<StreamBlockNote>* StreamBlocksOf(const CSound* segment) const;
    // A streaming-sound segment that did not become a symbol (it carried no block, blocks
    // without samples, or samples that could not be read): its head, kept (owned by the
    // movie), and the blocks read into it stay with the stream start record whose sound
    // field is at soundSlot.
    void NoteSegmentWithoutSymbol(const uint16_t* soundSlot, const TagBase* head, const CSound* segment);
    // Null when the record's segment became a symbol or no head was kept.
    const TagBase* EmptyStreamHeadOf(const uint16_t* soundSlot) const;
    // Null when the record's segment became a symbol or carried no block.
    const std::vector<StreamBlockNote>* BlocksWithoutSymbolOf(const uint16_t* soundSlot) const;
    // A stream head read right after another in the same frame, before any block, takes
    // over that one's segment: the earlier heads (owned by the movie) stay with it, oldest
    // first, so that a writer writes them all.
    void NoteEarlierStreamHead(const TagBase* replaced, const TagBase* head);
    // Null when no head was read right before this one.
    const std::vector<const TagBase*>* EarlierStreamHeadsOf(const TagBase* head) const;
    // A new placement at a depth replaced the key frame placed there earlier in the same
    // frame: key takes over the elements placed before it in that frame (those of replaced
    // and the ones noted for replaced), oldest first, so that a writer places them all.
    void NoteEarlierPlacements(const KeyFrameRecord* replaced, const KeyFrameRecord* key);
    // Null when nothing was placed at the key frame's depth earlier in its frame.
    const std::vector<ElementRecord*>* EarlierPlacementsOf(const KeyFrameRecord* key) const;

private:
    std::vector<TagBase*> m_ownedTags;
    std::vector<KeyFrameRecord*> m_retiredKeyFrames;
    std::vector<ElementRecord*> m_retiredElements;
    std::vector<SoundInfo*> m_retiredSounds;
    std::vector<CSymbol*> m_retiredSymbols;   // clips included
    unsigned char* m_image = nullptr;
    int m_imageLength = 0;
    bool m_imageShared = false;   // m_image belongs to another movie
    std::map<const TagBase*, int> m_tagFrames;
    std::vector<AbcBlockNote> m_abcBlocks;
    std::map<const CSound*, std::vector<StreamBlockNote>> m_streamBlocks;
    std::map<const uint16_t*, const TagBase*> m_emptyStreamHeads;
    std::map<const uint16_t*, std::vector<StreamBlockNote>> m_blocksWithoutSymbol;
    std::map<const TagBase*, std::vector<const TagBase*>> m_earlierStreamHeads;
    std::map<const KeyFrameRecord*, std::vector<ElementRecord*>> m_earlierPlacements;
    CRecordArena* m_records = nullptr;   // owned, made on first use
};

}  // namespace SWFMovieData
