// The tag object family: one class per SWF tag, grouped under small family bases. A tag
// object keeps its raw tag as it stands in the file (never owned) and the fields decoded
// from its body. Member order and the order of the virtual operations are shared with
// the program, which reads the fields and casts by run-time type.
#pragma once

#include "BrimcastApi.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SWFBinaryCode.h"
#include "SWFMovieData.h"
#include "SWFTypes.h"

class CCharacterBuilder;

// Tag codes the library knows by name (kTagEnd = 0, kTagShowFrame = 1, ...).
enum SWFTagCode : int {
#define RW_SWF_TAG(Name, Code, Class, DisplayName, Kind, Handler, Import) kTag##Name = Code,
#define RW_SWF_KEPT_TAG(Name, Code) kTag##Name = Code,
#include "SWFTagCodes.def"
};

// ---------------------------------------------------------------------------------------
class BRIMCAST_API TagBase {
public:
    TagBase() = default;
    TagBase(const TagBase& raw) = default;   // copies the four raw fields (shallow)
    TagBase& operator=(const TagBase& raw) = default;

    virtual ~TagBase();
    // Storage from the movie's record arena or the heap: plain new and delete work as usual.
    static void* operator new(std::size_t size);
    static void operator delete(void* object, std::size_t size) noexcept;
    virtual void Init();                          // clears the raw fields
    virtual const char* GetName() const;
    virtual int IsControlTag();
    virtual int IsDefinitionTag();
    virtual int ParseFields();                    // decodes the body; 1 when something was decoded
    virtual int ReservedQuery(void* unused);
    virtual int BindSymbol(SWFMovieData::CSymbol* symbol);
    virtual int AllocLong(int code, int bodyLength);
    virtual int AllocShort(int code, int bodyLength);
    virtual int Alloc(int code, int bodyLength);  // short below 63 body bytes, else long
    virtual int CountEntries();

    int GetCode() const { return m_code; }
    int GetLength() const { return m_length; }
    int GetHeaderLength() const { return m_headerLength; }
    int GetTotalLength() const { return m_headerLength + m_length; }
    unsigned char* GetRawTag() const { return m_raw; }
    unsigned char* GetBody() const { return m_raw ? m_raw + m_headerLength : nullptr; }

    // Fills the raw fields (the parser's reusable raw tag).
    void SetRaw(int code, int length, unsigned char* raw, int headerLength)
    {
        m_code = code; m_length = length; m_raw = raw; m_headerLength = headerLength;
    }

    int32_t m_code = 0;
    int32_t m_length = 0;
    unsigned char* m_raw = nullptr;
    int32_t m_headerLength = 0;
};

// Reads a raw tag header at p, with avail bytes present. Answers false when the header
// does not fit; the body length is unsigned and may run past avail (the caller checks).
BRIMCAST_API bool ReadTagHeader(const unsigned char* p, size_t avail, int& code, uint32_t& length, int& headerLength);

// ---------------------------------------------------------------------------------------
// Control tags
class BRIMCAST_API CControlTag : public TagBase {
public:
    CControlTag() = default;
    explicit CControlTag(const TagBase& raw) : TagBase(raw) {}
    int IsControlTag() override { return 1; }
    virtual int IsDisplayListTag() { return 0; }
};

class BRIMCAST_API CDisplayListTag : public CControlTag {
public:
    CDisplayListTag() = default;
    explicit CDisplayListTag(const TagBase& raw) : CControlTag(raw) {}
    int IsDisplayListTag() override { return 1; }
    virtual int IsPlaceObjectTag() { return 0; }
    virtual int IsRemoveObjectTag() { return 0; }
};

class BRIMCAST_API CPlaceObjectTagBase : public CDisplayListTag {
public:
    CPlaceObjectTagBase() = default;
    explicit CPlaceObjectTagBase(const TagBase& raw) : CDisplayListTag(raw) {}
    CPlaceObjectTagBase(const CPlaceObjectTagBase& other);
    CPlaceObjectTagBase& operator=(const CPlaceObjectTagBase& other);
    ~CPlaceObjectTagBase() override;
    int IsPlaceObjectTag() override { return 1; }
    virtual int IsPlaceObject() { return 0; }
    virtual int IsPlaceObject2() { return 0; }
    virtual int IsPlaceObject3() { return 0; }
    virtual int HasClipActions() { return 0; }
    virtual SWF_BinaryCode* GetClipActions() { return nullptr; }

    uint16_t GetCharacterId() const { return m_characterId; }
    void SetCharacterId(uint16_t id) { m_characterId = id; }
    uint16_t GetDepth() const { return m_depth; }
    void SetDepth(uint16_t depth) { m_depth = depth; }
    // Copy the six transform values.
    void GetMatrix(SWFMatrix& out) const;
    void SetMatrix(const SWFMatrix& in);
    // The colour transform last given (the identity while none was).
    void GetColorTransform(SWFColorTransform& out) const { out = ColorTransform(); }
    SWFColorTransform ColorTransform() const { return m_colorTransform != nullptr ? *m_colorTransform : SWFColorTransform{}; }
    void SetColorTransform(const SWFColorTransform& in);

    // Most placements carry no colour transform: it is held apart, and the two 16-bit fields
    // of PlaceObject2 and PlaceObject3 (0 in a PlaceObject) fill the gaps between the others.
    uint8_t m_hasColorTransform = 0;
    uint16_t m_depth = 0;
    uint16_t m_characterId = 0;
    uint16_t m_ratio = 0;
    SWFMatrix m_matrix;
    uint16_t m_clipDepth = 0;
    SWFColorTransform* m_colorTransform = nullptr;   // owned; null while none was given
};

class BRIMCAST_API TagPlaceObject : public CPlaceObjectTagBase {
public:
    TagPlaceObject() = default;
    explicit TagPlaceObject(const TagBase& raw) : CPlaceObjectTagBase(raw) {}
    const char* GetName() const override;
    int ParseFields() override;
    int IsPlaceObject() override { return 1; }
};

class BRIMCAST_API TagPlaceObject2 : public CPlaceObjectTagBase {
public:
    TagPlaceObject2() { m_depth = 1; }
    explicit TagPlaceObject2(const TagBase& raw) : CPlaceObjectTagBase(raw) { m_depth = 1; }
    ~TagPlaceObject2() override;
    void Init() override;
    const char* GetName() const override;
    int IsPlaceObject2() override { return 1; }
    int HasClipActions() override { return m_hasClipActions; }
    SWF_BinaryCode* GetClipActions() override { return &m_clipActions; }

    // Decodes the body (movie version; decompile: turn clip actions into text). Answers 1.
    int Decode(int version, int decompile);
    // Writes a PlaceObject2 body from the fields. Answers 1.
    int BuildBody();

    uint8_t m_hasClipActions = 0;
    uint8_t m_hasClipDepth = 0;
    uint8_t m_hasName = 0;
    uint8_t m_hasRatio = 0;
    uint8_t m_hasMatrix = 0;
    uint8_t m_hasCharacter = 0;
    uint8_t m_move = 0;
    RecordText m_name;
    RecordText m_clipActionText;
    SWF_BinaryCode m_clipActions;
};

class BRIMCAST_API TagPlaceObject3 : public CPlaceObjectTagBase {
public:
    TagPlaceObject3() { m_depth = 1; }
    explicit TagPlaceObject3(const TagBase& raw) : CPlaceObjectTagBase(raw) { m_depth = 1; }
    ~TagPlaceObject3() override;
    void Init() override;
    const char* GetName() const override;
    int IsPlaceObject3() override { return 1; }
    int HasClipActions() override { return m_hasClipActions; }
    SWF_BinaryCode* GetClipActions() override { return &m_clipActions; }

    // Decodes the body; answers 0 when decoding stopped at a filter list it cannot walk
    // (the rest of the body is then kept as the filter list), else 1.
    int Decode(int version, int decompile);
    // Writes a PlaceObject3 body from the fields. Answers 1.
    int BuildBody();

    uint8_t m_hasClipActions = 0;
    uint8_t m_hasClipDepth = 0;
    uint8_t m_hasName = 0;
    uint8_t m_hasRatio = 0;
    uint8_t m_hasMatrix = 0;
    uint8_t m_hasCharacter = 0;
    uint8_t m_move = 0;
    uint8_t m_hasImage = 0;
    uint8_t m_hasClassName = 0;
    uint8_t m_hasCacheAsBitmap = 0;
    uint8_t m_hasBlendMode = 0;
    uint8_t m_hasFilterList = 0;
    uint8_t m_blendMode = 0;
    RecordText m_className;
    RecordText m_name;
    RecordText m_clipActionText;
    SWF_BinaryCode m_clipActions;
    // Library side only (after the shared fields).
    uint8_t m_bitmapCache = 0;
    uint8_t m_hasVisible = 0;
    uint8_t m_visible = 1;
    uint8_t m_hasBackground = 0;
    uint32_t m_background = 0;    // RGBA, red in the low byte
    SWF_BinaryCode m_filters;     // the surface filter list, its count first
};

class BRIMCAST_API CRemoveObjectTagBase : public CDisplayListTag {
public:
    CRemoveObjectTagBase() = default;
    explicit CRemoveObjectTagBase(const TagBase& raw) : CDisplayListTag(raw) {}
    int IsRemoveObjectTag() override { return 1; }
};

class BRIMCAST_API TagRemoveObject : public CRemoveObjectTagBase {
public:
    TagRemoveObject() = default;
    explicit TagRemoveObject(const TagBase& raw) : CRemoveObjectTagBase(raw) {}
    const char* GetName() const override;
    int ParseFields() override;
    uint16_t m_characterId = 0;
    uint16_t m_depth = 0;
};

class BRIMCAST_API TagRemoveObject2 : public CRemoveObjectTagBase {
public:
    TagRemoveObject2() = default;
    explicit TagRemoveObject2(const TagBase& raw) : CRemoveObjectTagBase(raw) {}
    const char* GetName() const override;
    int ParseFields() override;
    uint16_t m_depth = 0;
};

class BRIMCAST_API TagShowFrame : public CDisplayListTag {
public:
    TagShowFrame() = default;
    explicit TagShowFrame(const TagBase& raw) : CDisplayListTag(raw) {}
    const char* GetName() const override;
};

class BRIMCAST_API TagEnd : public CControlTag {
public:
    TagEnd() = default;
    explicit TagEnd(const TagBase& raw) : CControlTag(raw) {}
    const char* GetName() const override;
};

class BRIMCAST_API TagFrameLabel : public CControlTag {
public:
    TagFrameLabel() = default;
    explicit TagFrameLabel(const TagBase& raw) : CControlTag(raw) {}
    const char* GetName() const override;
    // Reads the NUL-terminated label at the body start (converted as for the version).
    int ReadBody(int version);
    // Writes the label in UTF-8 with its NUL (code 43). Answers 1, 0 when memory ran out.
    int BuildBody();
    std::string m_label;
};

class BRIMCAST_API TagBackGroundColor : public CControlTag {
public:
    TagBackGroundColor() = default;
    explicit TagBackGroundColor(const TagBase& raw) : CControlTag(raw) {}
    const char* GetName() const override;
    int ParseFields() override;
    uint8_t m_red = 0;
    uint8_t m_green = 0;
    uint8_t m_blue = 0;
};

// ---------------------------------------------------------------------------------------
// Definition tags
class BRIMCAST_API CDefinitionTag : public TagBase {
public:
    CDefinitionTag() = default;
    explicit CDefinitionTag(const TagBase& raw) : TagBase(raw) {}
    void Init() override;
    int IsDefinitionTag() override { return 1; }
    // Makes this tag the symbol's defining tag (the symbol owns it from then on) and
    // copies the character id into the symbol.
    int BindSymbol(SWFMovieData::CSymbol* symbol) override;

    uint16_t GetCharacterId() const { return m_characterId; }
    void SetCharacterId(uint16_t id) { m_characterId = id; }
    // Reads the character id from the first two body bytes (0 when the body is shorter).
    uint16_t ReadCharacterId();

    uint16_t m_characterId = 0;
};

class BRIMCAST_API CShapeTagBase : public CDefinitionTag {
public:
    CShapeTagBase() = default;
    explicit CShapeTagBase(const TagBase& raw) : CDefinitionTag(raw) {}
    virtual int ParseInto(SWFMovieData::CShape* shape) = 0;
    virtual int BuildFrom(SWFMovieData::CSymbol* symbol) = 0;
    virtual int IsDefineShape() { return 0; }
    virtual int IsDefineShape2() { return 0; }
    virtual int IsDefineShape3() { return 0; }
    virtual int IsDefineShape4() { return 0; }

    SWFRect m_shapeBounds;
    SWFRect m_edgeBounds;
};

#define RW_SHAPE_TAG(Class, Query)                                                \
    class BRIMCAST_API Class : public CShapeTagBase {                             \
    public:                                                                       \
        Class() = default;                                                        \
        explicit Class(const TagBase& raw) : CShapeTagBase(raw) {}                \
        const char* GetName() const override;                                     \
        int ParseInto(SWFMovieData::CShape* shape) override;                      \
        int BuildFrom(SWFMovieData::CSymbol* symbol) override;                    \
        int Query() override { return 1; }                                       \
    };
RW_SHAPE_TAG(TagDefineShape, IsDefineShape)
RW_SHAPE_TAG(TagDefineShape2, IsDefineShape2)
RW_SHAPE_TAG(TagDefineShape3, IsDefineShape3)
RW_SHAPE_TAG(TagDefineShape4, IsDefineShape4)
#undef RW_SHAPE_TAG

class BRIMCAST_API CMorphShapeTagBase : public CDefinitionTag {
public:
    CMorphShapeTagBase() = default;
    explicit CMorphShapeTagBase(const TagBase& raw) : CDefinitionTag(raw) {}
    virtual int ParseInto(SWFMovieData::CMorphShape* morph) = 0;
    virtual int BuildFrom(SWFMovieData::CSymbol* symbol) = 0;
    virtual int IsDefineMorphShape() { return 0; }
    virtual int IsDefineMorphShape2() { return 0; }

    SWFRect m_startBounds;
    SWFRect m_endBounds;
    SWFRect m_startEdgeBounds;
    SWFRect m_endEdgeBounds;
};

class BRIMCAST_API TagDefineMorphShape : public CMorphShapeTagBase {
public:
    TagDefineMorphShape() = default;
    explicit TagDefineMorphShape(const TagBase& raw) : CMorphShapeTagBase(raw) {}
    const char* GetName() const override;
    int ParseInto(SWFMovieData::CMorphShape* morph) override;
    int BuildFrom(SWFMovieData::CSymbol* symbol) override;
    int IsDefineMorphShape() override { return 1; }
};

class BRIMCAST_API TagDefineMorphShape2 : public CMorphShapeTagBase {
public:
    TagDefineMorphShape2() = default;
    explicit TagDefineMorphShape2(const TagBase& raw) : CMorphShapeTagBase(raw) {}
    const char* GetName() const override;
    int ParseInto(SWFMovieData::CMorphShape* morph) override;
    int BuildFrom(SWFMovieData::CSymbol* symbol) override { return 1; }   // builds nothing
    int IsDefineMorphShape2() override { return 1; }
};

class BRIMCAST_API CButtonTagBase : public CDefinitionTag {
public:
    CButtonTagBase() = default;
    explicit CButtonTagBase(const TagBase& raw) : CDefinitionTag(raw) {}
    virtual int ParseInto(SWFMovieData::CBtn* button, std::vector<int>* definedIds, int version, int decompile) = 0;
    virtual int BuildFrom(SWFMovieData::CBtn* button, CCharacterBuilder* builder) = 0;
    virtual int IsButton() { return 1; }
    virtual int HasTrackMode() { return 1; }

    uint8_t m_trackAsMenu = 0;
};

class BRIMCAST_API TagDefineButton : public CButtonTagBase {
public:
    TagDefineButton() = default;
    explicit TagDefineButton(const TagBase& raw) : CButtonTagBase(raw) {}
    const char* GetName() const override;
    int ParseInto(SWFMovieData::CBtn* button, std::vector<int>* definedIds, int version, int decompile) override;
    int BuildFrom(SWFMovieData::CBtn* button, CCharacterBuilder* builder) override;
};

class BRIMCAST_API TagDefineButton2 : public CButtonTagBase {
public:
    TagDefineButton2() = default;
    explicit TagDefineButton2(const TagBase& raw) : CButtonTagBase(raw) {}
    const char* GetName() const override;
    int ParseInto(SWFMovieData::CBtn* button, std::vector<int>* definedIds, int version, int decompile) override;
    int BuildFrom(SWFMovieData::CBtn* button, CCharacterBuilder* builder) override;
};

class BRIMCAST_API CSpriteTagBase : public CDefinitionTag {
public:
    CSpriteTagBase() = default;
    explicit CSpriteTagBase(const TagBase& raw) : CDefinitionTag(raw) {}
    virtual int ParseInto(SWFMovieData::CMovie* movie, SWFMovieData::CMovieClip* clip,
                          std::vector<int>* definedIds, std::vector<SWFMovieData::CSound*>* streamSounds,
                          std::vector<uint16_t*>* idSlots, int* supported, int keepData) = 0;
    virtual int BuildFrom(const unsigned char* timeline, int length) = 0;

    uint16_t m_frameCount = 0;
};

class BRIMCAST_API TagDefineSprite : public CSpriteTagBase {
public:
    TagDefineSprite() = default;
    explicit TagDefineSprite(const TagBase& raw) : CSpriteTagBase(raw) {}
    const char* GetName() const override;
    int ParseInto(SWFMovieData::CMovie* movie, SWFMovieData::CMovieClip* clip,
                  std::vector<int>* definedIds, std::vector<SWFMovieData::CSound*>* streamSounds,
                  std::vector<uint16_t*>* idSlots, int* supported, int keepData) override;
    int BuildFrom(const unsigned char* timeline, int length) override;
};

class BRIMCAST_API CTextTagBase : public CDefinitionTag {
public:
    CTextTagBase() = default;
    explicit CTextTagBase(const TagBase& raw) : CDefinitionTag(raw) {}
    virtual int ParseInto(SWFMovieData::CTextField* field, std::vector<SWFMovieData::CSymbol*>* symbols, int version) = 0;
    virtual int BuildFrom(SWFMovieData::CTextField* field, CCharacterBuilder* builder) = 0;
    virtual int IsStaticText() { return 0; }
    virtual int IsDynamicText() { return 0; }
};

class BRIMCAST_API CStaticTextTagBase : public CTextTagBase {
public:
    CStaticTextTagBase() = default;
    explicit CStaticTextTagBase(const TagBase& raw) : CTextTagBase(raw) {}
    int IsStaticText() override { return 1; }
    virtual int IsDefineText() { return 0; }
    virtual int IsDefineText2() { return 0; }
    void SetMatrix(const SWFMatrix& in);   // the six transform values

    SWFRect m_textBounds;
    SWFMatrix m_textMatrix;
    uint8_t m_glyphBits = 0;
    uint8_t m_advanceBits = 0;
};

class BRIMCAST_API TagDefineText : public CStaticTextTagBase {
public:
    TagDefineText() = default;
    explicit TagDefineText(const TagBase& raw) : CStaticTextTagBase(raw) {}
    const char* GetName() const override;
    int ParseInto(SWFMovieData::CTextField* field, std::vector<SWFMovieData::CSymbol*>* symbols, int version) override;
    int BuildFrom(SWFMovieData::CTextField* field, CCharacterBuilder* builder) override;
    int IsDefineText() override { return 1; }
};

class BRIMCAST_API TagDefineText2 : public CStaticTextTagBase {
public:
    TagDefineText2() = default;
    explicit TagDefineText2(const TagBase& raw) : CStaticTextTagBase(raw) {}
    const char* GetName() const override;
    int ParseInto(SWFMovieData::CTextField* field, std::vector<SWFMovieData::CSymbol*>* symbols, int version) override;
    int BuildFrom(SWFMovieData::CTextField* field, CCharacterBuilder* builder) override;
    int IsDefineText2() override { return 1; }
};

class BRIMCAST_API CDynamicTextTagBase : public CTextTagBase {
public:
    CDynamicTextTagBase() = default;
    explicit CDynamicTextTagBase(const TagBase& raw) : CTextTagBase(raw) {}
    int IsDynamicText() override { return 1; }
    virtual int IsDefineEditText() { return 0; }

    SWFRect m_bounds;
    uint16_t m_flags = 0;
    uint16_t m_fontId = 0;
    uint16_t m_fontHeight = 0;
    uint8_t m_red = 0;
    uint8_t m_green = 0;
    uint8_t m_blue = 0;
    uint8_t m_alpha = 255;
    uint16_t m_maxLength = 0xFFFF;
    uint8_t m_align = 0;
    uint16_t m_leftMargin = 0;
    uint16_t m_rightMargin = 0;
    uint16_t m_indent = 0;
    int16_t m_leading = 0;
    std::string m_unused;
    std::string m_variableName;
    std::string m_initialText;
};

class BRIMCAST_API TagDefineEditText : public CDynamicTextTagBase {
public:
    TagDefineEditText() = default;
    explicit TagDefineEditText(const TagBase& raw) : CDynamicTextTagBase(raw) {}
    const char* GetName() const override;
    int ParseInto(SWFMovieData::CTextField* field, std::vector<SWFMovieData::CSymbol*>* symbols, int version) override;
    int BuildFrom(SWFMovieData::CTextField* field, CCharacterBuilder* builder) override;
    int IsDefineEditText() override { return 1; }
};

class BRIMCAST_API CBitsTagBase : public CDefinitionTag {
public:
    CBitsTagBase() = default;
    explicit CBitsTagBase(const TagBase& raw) : CDefinitionTag(raw) {}
    virtual int IsJPEG() { return 0; }
    virtual int IsLossless() { return 0; }

    // Decodes the body into the picture (a new bitmap, or none when nothing decodes; its
    // kind, alpha flag and quality 100) and binds this tag to it. DefineBits takes its
    // JPEG tables from the given tag (null: decoded without tables). Answers 1.
    int ParsePicture(SWFMovieData::CPicture* picture, const TagJpegTables* tables = nullptr);
};

class BRIMCAST_API CBitsJPEGTagBase : public CBitsTagBase {
public:
    CBitsJPEGTagBase() = default;
    explicit CBitsJPEGTagBase(const TagBase& raw) : CBitsTagBase(raw) {}
    int IsJPEG() override { return 1; }
    virtual int IsDefineBits() { return 0; }
    virtual int IsDefineBitsJPEG2() { return 0; }
    virtual int IsDefineBitsJPEG3() { return 0; }
    virtual int IsDefineBitsJPEG4() { return 0; }
};

class BRIMCAST_API CBitsLossLessTagBase : public CBitsTagBase {
public:
    CBitsLossLessTagBase() = default;
    explicit CBitsLossLessTagBase(const TagBase& raw) : CBitsTagBase(raw) {}
    int IsLossless() override { return 1; }
    virtual int IsDefineBitsLossless() { return 0; }
    virtual int IsDefineBitsLossless2() { return 0; }
};

#define RW_SIMPLE_TAG(Class, Base, Query)                                         \
    class BRIMCAST_API Class : public Base {                                      \
    public:                                                                       \
        Class() = default;                                                        \
        explicit Class(const TagBase& raw) : Base(raw) {}                         \
        const char* GetName() const override;                                     \
        int Query() override { return 1; }                                        \
    };
RW_SIMPLE_TAG(TagDefBits, CBitsJPEGTagBase, IsDefineBits)
RW_SIMPLE_TAG(TagDefBitsJpeg2, CBitsJPEGTagBase, IsDefineBitsJPEG2)
RW_SIMPLE_TAG(TagDefBitsJpeg3, CBitsJPEGTagBase, IsDefineBitsJPEG3)
RW_SIMPLE_TAG(TagDefBitsJpeg4, CBitsJPEGTagBase, IsDefineBitsJPEG4)
RW_SIMPLE_TAG(TagDefBitsLossless, CBitsLossLessTagBase, IsDefineBitsLossless)
RW_SIMPLE_TAG(TagDefBitsLossLess2, CBitsLossLessTagBase, IsDefineBitsLossless2)
#undef RW_SIMPLE_TAG

class CStreamSoundWriter;

class BRIMCAST_API CSoundTagBase : public CDefinitionTag {
public:
    CSoundTagBase() = default;
    explicit CSoundTagBase(const TagBase& raw) : CDefinitionTag(raw) {}
    virtual int IsEventSound() { return 0; }
    virtual int IsStreamSound() { return 0; }
    uint8_t m_soundFormat = 0;    // format << 4 | rate code << 2 | 16-bit << 1 | stereo
    uint32_t m_sampleCount = 0;   // a stream head counts the samples of its blocks
};

class BRIMCAST_API CEventSoundTagBase : public CSoundTagBase {
public:
    CEventSoundTagBase() = default;
    explicit CEventSoundTagBase(const TagBase& raw) : CSoundTagBase(raw) {}
    int IsEventSound() override { return 1; }
};

class BRIMCAST_API CStreamSoundTagBase : public CSoundTagBase {
public:
    CStreamSoundTagBase() = default;
    explicit CStreamSoundTagBase(const TagBase& raw) : CSoundTagBase(raw) {}
    int IsStreamSound() override { return 1; }
    // Gives the sound the stream's format (its samples start at 0) and binds the tag to
    // it. Answers 1.
    int ParseIntoSound(SWFMovieData::CSound* sound);
};

class BRIMCAST_API TagDefineSound : public CEventSoundTagBase {
public:
    TagDefineSound() = default;
    explicit TagDefineSound(const TagBase& raw) : CEventSoundTagBase(raw) {}
    const char* GetName() const override;
    // Fills the sound from the body (uncompressed and ADPCM data become a WAV image),
    // binds the tag and analyses the sound. Answers 1 when the analysis succeeded, else 0;
    // the sound keeps what it holds either way.
    int ParseIntoSound(SWFMovieData::CSound* sound);
    // Writes the body for the tag's character id from the sound. A sound holding a WAV
    // image carries the image's samples. Answers 1.
    int BuildFromSound(const SWFMovieData::CSound* sound);
};

class BRIMCAST_API TagSoundStreamHead : public CStreamSoundTagBase {
public:
    TagSoundStreamHead() = default;
    explicit TagSoundStreamHead(const TagBase& raw) : CStreamSoundTagBase(raw) {}
    const char* GetName() const override;
    // Writes the head of the writer's MP3 stream. Answers 1.
    int BuildFromStream(const CStreamSoundWriter* writer);
};

class BRIMCAST_API TagSoundStreamHead2 : public CStreamSoundTagBase {
public:
    TagSoundStreamHead2() = default;
    explicit TagSoundStreamHead2(const TagBase& raw) : CStreamSoundTagBase(raw) {}
    const char* GetName() const override;
};

class BRIMCAST_API CVideoTagBase : public CDefinitionTag {
public:
    CVideoTagBase() = default;
    explicit CVideoTagBase(const TagBase& raw) : CDefinitionTag(raw) {}
    uint16_t m_frameCount = 0;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    uint8_t m_videoFlags = 0;
    uint8_t m_codecId = 0;
};

class BRIMCAST_API TagDefineVideoStream : public CVideoTagBase {
public:
    TagDefineVideoStream() = default;
    explicit TagDefineVideoStream(const TagBase& raw) : CVideoTagBase(raw) {}
    const char* GetName() const override;
    // Decodes the body into the video (creating its frame table) and binds. Answers 0.
    int ParseIntoVideo(SWFMovieData::CVideo* video);
    // Writes the stream definition of the video under its stream id; the video's frame
    // count then counts the frame slots written. Answers 1.
    int BuildFromVideo(SWFMovieData::CVideo* video);
};

class CFontInfTagBase;

class BRIMCAST_API CFontTagBase : public CDefinitionTag {
public:
    CFontTagBase() = default;
    explicit CFontTagBase(const TagBase& raw) : CDefinitionTag(raw) {}
    virtual int ParseInto(SWFMovieData::FontRecord* font, int version) = 0;
    virtual int IsDefineFont() { return 0; }
    virtual int IsDefineFont2() { return 0; }
    virtual int IsDefineFont3() { return 0; }
    // Decodes the glyph outlines kept in the tag, one shape per glyph (an empty shape for a
    // glyph whose bytes are missing or damaged). Answers 1.
    virtual int DecodeGlyphShapes(std::vector<std::unique_ptr<SWFMovieData::CShape>>* glyphs);

    int AttachFontInfo(CFontInfTagBase* info) { m_fontInfo = info; return 1; }
    int GetGlyphCount() const;
    const unsigned char* GetAdvanceTable() const;
    int HasLayout() const { return (m_fontFlags & 0x80) != 0; }
    int HasWideOffsets() const { return (m_fontFlags & 0x08) != 0; }
    void SetGlyphSource(uint32_t first, uint32_t second) { m_glyphDataStart = first; m_glyphDataLength = second; }
    void SetFontName(const std::string& name) { m_fontName = name; }

    std::string m_fontName;
    uint8_t m_fontFlags = 0;
    uint8_t m_languageCode = 0;
    uint16_t m_glyphCount = 0;
    uint32_t m_offsetTableStart = 0;
    uint32_t m_glyphDataStart = 0;
    uint32_t m_glyphDataLength = 0;
    uint32_t m_codeTableStart = 0;
    uint32_t m_advanceTableStart = 0;
    int16_t m_ascent = 0;
    int16_t m_descent = 0;
    int16_t m_leading = 0;
    CFontInfTagBase* m_fontInfo = nullptr;   // not owned
};

#define RW_FONT_TAG(Class, Query)                                                 \
    class BRIMCAST_API Class : public CFontTagBase {                              \
    public:                                                                       \
        Class() = default;                                                        \
        explicit Class(const TagBase& raw) : CFontTagBase(raw) {}                 \
        const char* GetName() const override;                                     \
        int ParseInto(SWFMovieData::FontRecord* font, int version) override;      \
        int Query() override { return 1; }                                        \
    };
RW_FONT_TAG(TagDefineFont, IsDefineFont)
RW_FONT_TAG(TagDefineFont3, IsDefineFont3)
#undef RW_FONT_TAG

class BRIMCAST_API TagDefineFont2 : public CFontTagBase {
public:
    TagDefineFont2() = default;
    explicit TagDefineFont2(const TagBase& raw) : CFontTagBase(raw) {}
    const char* GetName() const override;
    int ParseInto(SWFMovieData::FontRecord* font, int version) override;
    int IsDefineFont2() override { return 1; }
    // Builds the tag under its character id from the installed font of the record's family
    // and style, with a glyph for each of the record's codes. Answers 0 (and leaves the tag
    // empty) when no installed font matches.
    int BuildFromSystemFont(SWFMovieData::FontRecord* font);
};

class BRIMCAST_API CFontInfTagBase : public TagBase {
public:
    CFontInfTagBase() = default;
    explicit CFontInfTagBase(const TagBase& raw) : TagBase(raw) {}
    virtual int ParseInto(SWFMovieData::CMovie* movie, std::vector<int>* definedIds, int version) = 0;
    virtual int BuildFrom(SWFMovieData::FontRecord* font, CCharacterBuilder* builder) = 0;
    virtual int IsDefineFontInfo() { return 0; }
    virtual int IsDefineFontInfo2() { return 0; }
    void SetFontName(const std::string& name) { m_fontName = name; }

    std::string m_fontName;
    uint8_t m_fontFlags = 0;
    uint16_t m_glyphCount = 0;
    uint32_t m_codeTableStart = 0;
    uint16_t m_fontId = 0;
    uint8_t m_languageCode = 0;
};

#define RW_FONTINFO_TAG(Class, Query)                                             \
    class BRIMCAST_API Class : public CFontInfTagBase {                           \
    public:                                                                       \
        Class() = default;                                                        \
        explicit Class(const TagBase& raw) : CFontInfTagBase(raw) {}              \
        const char* GetName() const override;                                     \
        int ParseInto(SWFMovieData::CMovie* movie, std::vector<int>* definedIds, int version) override; \
        int BuildFrom(SWFMovieData::FontRecord* font, CCharacterBuilder* builder) override; \
        int Query() override { return 1; }                                        \
    };
RW_FONTINFO_TAG(TagDefineFontInfo, IsDefineFontInfo)
RW_FONTINFO_TAG(TagDefineFontInfo2, IsDefineFontInfo2)
#undef RW_FONTINFO_TAG

// ---------------------------------------------------------------------------------------
// Action tags
class BRIMCAST_API CActionTagBase : public TagBase {
public:
    CActionTagBase() = default;
    explicit CActionTagBase(const TagBase& raw) : TagBase(raw) {}
    virtual int ReservedFlag1() { return 0; }
    virtual int ReservedFlag2() { return 0; }
    virtual int IsDoABC() { return 0; }

    // Points the action bytes at the body from the given offset on (not owned).
    void BindBody(int offset = 0);

    SWF_BinaryCode m_actions;
    std::string m_scriptText;   // ActionScript text when the parse decompiled scripts
};

class BRIMCAST_API TagDoAction : public CActionTagBase {
public:
    TagDoAction() = default;
    explicit TagDoAction(const TagBase& raw) : CActionTagBase(raw) {}
    const char* GetName() const override;
    int Alloc(int code, int bodyLength) override { return AllocLong(code, bodyLength); }
};

class BRIMCAST_API TagDoABC : public CActionTagBase {
public:
    TagDoABC() = default;
    explicit TagDoABC(const TagBase& raw) : CActionTagBase(raw) {}
    const char* GetName() const override;
    int IsDoABC() override { return 1; }
};

class BRIMCAST_API TagDoInitAction : public CActionTagBase {
public:
    TagDoInitAction() = default;
    explicit TagDoInitAction(const TagBase& raw) : CActionTagBase(raw) {}
    const char* GetName() const override;
    // Reads the sprite id (first two body bytes) and points the actions after it.
    int ReadBody();
    uint16_t m_spriteId = 0;
};

// ---------------------------------------------------------------------------------------
// Tags without a family
#define RW_PLAIN_TAG(Class)                                                       \
    class BRIMCAST_API Class : public TagBase {                                   \
    public:                                                                       \
        Class() = default;                                                        \
        explicit Class(const TagBase& raw) : TagBase(raw) {}                      \
        const char* GetName() const override;                                     \
    };
RW_PLAIN_TAG(TagJpegTables)
#undef RW_PLAIN_TAG

// The sounds of a button's four state transitions.
class BRIMCAST_API TagDefineButtonSound : public TagBase {
public:
    TagDefineButtonSound() = default;
    explicit TagDefineButtonSound(const TagBase& raw) : TagBase(raw) {}
    const char* GetName() const override;
    // Sets the sound slots of the button the body names (by character id in the symbol
    // list); a body that names no button changes nothing. Answers 1.
    int ParseIntoButton(std::vector<SWFMovieData::CSymbol*>* symbols);
    // Writes the body for the button's slots under the given button id. Answers 1.
    int BuildFrom(SWFMovieData::CBtn* button, CCharacterBuilder* builder, uint16_t buttonId);
};

class BRIMCAST_API TagStartSound : public TagBase {
public:
    TagStartSound() = default;
    explicit TagStartSound(const TagBase& raw) : TagBase(raw) {}
    const char* GetName() const override;
    // Decodes the body into a record the caller made zeroed. Answers 1.
    int ParseSoundInfo(SoundInfo* out, void* unused = nullptr);
    // Writes the body for the sound with that character id. Answers 1.
    int BuildFromSoundInfo(const SoundInfo* info, int soundId);
};

class BRIMCAST_API TagSoundStreamBlock : public TagBase {
public:
    TagSoundStreamBlock() = default;
    explicit TagSoundStreamBlock(const TagBase& raw) : TagBase(raw) {}
    const char* GetName() const override;
    // Appends the block's sound data and samples to the stream sound and counts the samples
    // in the sound's head tag. Answers 1.
    int AppendToSound(SWFMovieData::CSound* sound);
    // Has the writer mix and encode the next block and takes it as the body: 1 when a
    // block with samples was built, 0 when the writer had none.
    int BuildFromStream(CStreamSoundWriter* writer);
};

class BRIMCAST_API TagVideoFrame : public TagBase {
public:
    TagVideoFrame() = default;
    explicit TagVideoFrame(const TagBase& raw) : TagBase(raw) {}
    const char* GetName() const override;
    int ReadBody();   // the stream id and the frame number: the first two UI16 of the body
    // Adds the frame to the video's frame table. Answers 1.
    int AppendToVideo(SWFMovieData::CVideo* video);
    // Writes frame n of the video once: 0 written, -1 when there is nothing to write.
    int BuildFromVideo(SWFMovieData::CVideo* video, int n);
    uint16_t m_streamId = 0;
    uint16_t m_frameNumber = 0;
};

class BRIMCAST_API TagExportAssets : public TagBase {
public:
    struct BRIMCAST_API Entry {
        uint16_t characterId = 0;
        std::string name;
    };
    TagExportAssets() = default;
    explicit TagExportAssets(const TagBase& raw) : TagBase(raw) {}
    const char* GetName() const override;
    int ParseFields() override;       // as ReadBody(m_version)
    int CountEntries() override { return static_cast<int>(m_entries.size()); }
    // UI16 count, then count entries {UI16 id, string}; names are converted as for the version.
    int ReadBody(int version);
    // Writes UI16 count and the entries, names in UTF-8 with their NUL (code 56). Answers
    // 1, 0 when memory ran out.
    int BuildBody();

    std::vector<Entry> m_entries;
    int m_version = 6;
};

// Creates the tag object of the class that belongs to the code (a plain TagBase for codes
// without a class of their own), copying the raw fields. Never decodes the body.
BRIMCAST_API TagBase* CreateTagObject(const TagBase& raw);
