// Small hand-built tag streams and a driver that parses them into a fresh movie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "SwfFixture.h"
#include "swf/codecs/PlaceObjectCodec.h"
#include "swf/io/BitStream.h"
#include "swf/timeline/SpriteParser.h"

namespace tagstream {

using fx::Bytes;
using fx::Put16;
using fx::Put32;
using fx::operator+;

inline void PutString(Bytes& b, const std::string& s)
{
    // The text has no length field, so the closing zero is what ends it. An empty string becomes a
    // single zero byte, and a zero inside s would cut the text short for a reader.
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

// A MATRIX record written by the library's own bit writer.
inline Bytes MatrixBytes(const SWFMatrix& m)
{
    // 64 bytes is ample: a MATRIX has at most 203 bits, which is 26 bytes.
    uint8_t* block = AllocTagBuffer(64);
    CSWFBitStream w(block, 64);
    w.WriteMatrix(m);
    // The record is packed in bits. Padding completes the last byte, so that WrittenBytes covers
    // it and the next field starts on a byte boundary.
    w.PadByte();
    Bytes out(block, block + w.WrittenBytes());
    FreeTagBuffer(block);
    return out;
}

inline SWFMatrix Translate(float x, float y)
{
    SWFMatrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

// The setters return the object so that calls can be chained. The "none" values decide both the
// flag bit in PlaceFlags and whether SharedPlaceFields writes the field, so a new field needs the
// same test in both.
struct Place2 {
    int depth = 1;
    int character = 0;       // 0: no character field
    bool move = false;
    bool hasMatrix = false;
    SWFMatrix matrix;
    int ratio = -1;          // -1: none
    std::string name;        // empty: none, unless emptyName
    bool emptyName = false;  // a name field holding the empty string
    int clipDepth = -1;      // -1: none
    Bytes clipActions;       // the clip-action block; empty: none

    Place2& Character(int id) { character = id; return *this; }
    Place2& Move() { move = true; return *this; }
    Place2& Matrix(const SWFMatrix& m) { hasMatrix = true; matrix = m; return *this; }
    Place2& At(float x, float y) { return Matrix(Translate(x, y)); }
    Place2& Ratio(int r) { ratio = r; return *this; }
    Place2& Name(const std::string& n) { name = n; return *this; }
    // Clearing the name matters because SharedPlaceFields writes whatever name holds, also when
    // emptyName is set.
    Place2& EmptyName() { emptyName = true; name.clear(); return *this; }
    Place2& ClipDepth(int d) { clipDepth = d; return *this; }
    Place2& ClipActions(const Bytes& block) { clipActions = block; return *this; }
};

// A new placement of character at depth.
inline Place2 NewAt(int depth, int character)
{
    Place2 p;
    p.depth = depth;
    p.character = character;
    return p;
}

// A modification of what stands at depth.
inline Place2 MoveAt(int depth)
{
    // The character stays 0, so only the move flag is set. Adding Character(n) sets both flags,
    // which in a PlaceObject2 means replacing the character at that depth.
    Place2 p;
    p.depth = depth;
    p.move = true;
    return p;
}

// What a PlaceObject3 gives besides the PlaceObject2 fields (-1: not given).
struct Looks3 {
    bool image = false;
    bool hasClassName = false;
    std::string className;
    Bytes filters;             // the list with its count; empty: none
    // For these numbers 0 counts as given: Visible(0) sets the flag and writes a zero byte, while
    // -1 leaves both out.
    int blendMode = -1;
    int bitmapCache = -1;
    int visible = -1;
    // 64 bits keep every colour apart from the -1 mark; in a 32-bit int 0xFFFFFFFF would be that
    // same -1.
    int64_t background = -1;   // RGBA, red in the low byte

    Looks3& Image() { image = true; return *this; }
    // The separate flag lets a test write a class name field that holds an empty string.
    Looks3& ClassName(const std::string& n) { hasClassName = true; className = n; return *this; }
    Looks3& Filters(const Bytes& list) { filters = list; return *this; }
    Looks3& Blend(int mode) { blendMode = mode; return *this; }
    Looks3& Cache(int on) { bitmapCache = on; return *this; }
    Looks3& Visible(int on) { visible = on; return *this; }
    Looks3& Background(int64_t rgba) { background = rgba; return *this; }
};

// Each call appends one tag and returns the stream, so the order of calls is the order in the
// bytes. Nothing is added at the end: a test that wants an End tag calls End itself.
class Stream {
public:
    // A tag with a short header when the body is below 63 bytes, else a long one.
    Stream& Tag(int code, const Bytes& body = {}, bool forceLong = false) { return Raw(fx::Tag(code, body, forceLong)); }
    Stream& ShowFrame() { return Tag(kTagShowFrame); }
    Stream& End() { return Tag(kTagEnd); }
    // The bytes go in unchecked, so this also serves for headers or lengths that do not match
    // their body.
    Stream& Raw(const Bytes& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }

    Stream& PlaceObject(int character, int depth, const SWFMatrix& m = SWFMatrix())
    {
        Bytes body;
        // Here the character comes before the depth, the reverse of PlaceObject2, and there are no
        // flags, so both are present in every such tag.
        Put16(body, static_cast<unsigned>(character));
        Put16(body, static_cast<unsigned>(depth));
        Bytes mb = MatrixBytes(m);
        body.insert(body.end(), mb.begin(), mb.end());
        return Tag(kTagPlaceObject, body);
    }

    Stream& PlaceObject2(const Place2& p)
    {
        Bytes body;
        body.push_back(PlaceFlags(p));
        Put16(body, static_cast<unsigned>(p.depth));
        // Clip actions come after all the shared fields, in the last place of the tag.
        return Tag(kTagPlaceObject2, body + SharedPlaceFields(p) + p.clipActions);
    }

    Stream& PlaceObject3(const Place2& p, const Looks3& looks)
    {
        Bytes body;
        body.push_back(PlaceFlags(p));
        uint8_t flags3 = 0;
        if (looks.background >= 0) flags3 |= kPlace3OpaqueBackground;
        if (looks.visible >= 0) flags3 |= kPlace3HasVisible;
        // This sets a flag only; unlike the other looks, no bytes of its own follow in the body.
        if (looks.image) flags3 |= kPlace3HasImage;
        if (looks.hasClassName) flags3 |= kPlace3HasClassName;
        if (looks.bitmapCache >= 0) flags3 |= kPlace3HasCacheAsBitmap;
        if (looks.blendMode >= 0) flags3 |= kPlace3HasBlendMode;
        if (!looks.filters.empty()) flags3 |= kPlace3HasFilterList;
        body.push_back(flags3);
        Put16(body, static_cast<unsigned>(p.depth));
        // The class name stands between the depth and the shared fields, so it can't join the
        // other looks further down.
        if (looks.hasClassName)
            PutString(body, looks.className);
        body = body + SharedPlaceFields(p) + looks.filters;
        // The reader finds these values by position alone: filters, blend mode, cache, visibility,
        // background. The order of the writes must stay, whatever the order of the flag tests
        // above.
        if (looks.blendMode >= 0) body.push_back(static_cast<uint8_t>(looks.blendMode));
        if (looks.bitmapCache >= 0) body.push_back(static_cast<uint8_t>(looks.bitmapCache));
        if (looks.visible >= 0) body.push_back(static_cast<uint8_t>(looks.visible));
        if (looks.background >= 0) Put32(body, static_cast<uint32_t>(looks.background));
        return Tag(kTagPlaceObject3, body + p.clipActions);
    }

    static uint8_t PlaceFlags(const Place2& p)
    {
        // Each bit promises a field in the body, except the move bit, which stands alone. NewAt(1,
        // 5).At(10, 0) sets just the character and matrix bits.
        uint8_t flags = 0;
        if (!p.clipActions.empty()) flags |= kPlaceHasClipActions;
        if (p.clipDepth >= 0) flags |= kPlaceHasClipDepth;
        if (!p.name.empty() || p.emptyName) flags |= kPlaceHasName;
        if (p.ratio >= 0) flags |= kPlaceHasRatio;
        if (p.hasMatrix) flags |= kPlaceHasMatrix;
        if (p.character != 0) flags |= kPlaceHasCharacter;
        if (p.move) flags |= kPlaceMove;
        return flags;
    }

    // The fields both placement forms share, from the character to the clip depth.
    static Bytes SharedPlaceFields(const Place2& p)
    {
        // The fields carry no markers, so their order is fixed and each test must match the one in
        // PlaceFlags; otherwise the reader takes one field's bytes for the next. No colour
        // transform is written, and no flag is set for one.
        Bytes body;
        if (p.character != 0)
            Put16(body, static_cast<unsigned>(p.character));
        if (p.hasMatrix) {
            Bytes mb = MatrixBytes(p.matrix);
            body.insert(body.end(), mb.begin(), mb.end());
        }
        if (p.ratio >= 0)
            Put16(body, static_cast<unsigned>(p.ratio));
        if (!p.name.empty() || p.emptyName)
            PutString(body, p.name);
        if (p.clipDepth >= 0)
            Put16(body, static_cast<unsigned>(p.clipDepth));
        return body;
    }

    Stream& RemoveObject2(int depth)
    {
        Bytes body;
        Put16(body, static_cast<unsigned>(depth));
        return Tag(kTagRemoveObject2, body);
    }

    Stream& FrameLabel(const std::string& label)
    {
        Bytes body;
        PutString(body, label);
        return Tag(kTagFrameLabel, body);
    }

    Stream& DoAction(const Bytes& actions = {0x07, 0x00}) { return Tag(kTagDoAction, actions); }

    Stream& BackgroundColor(uint8_t r, uint8_t g, uint8_t b) { return Tag(kTagSetBackgroundColor, {r, g, b}); }

    // The reference is valid only as long as the stream; Parsed takes its own copy.
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// Parses a stream into a new movie (version 8 unless told) with its root clip.
class Parsed {
public:
    explicit Parsed(const Bytes& bytes, int keepData = 1, int version = 8,
                    const std::vector<SWFMovieData::CSymbol*>& symbols = {})
        : m_bytes(bytes)
    {
        movie = new SWFMovieData::CMovie();
        // The property object must exist before the version is set and the symbols are added, and
        // all of this precedes the parse, so that placements can refer to those symbols.
        movie->property = new SWFMovieData::CMovieProperty();
        movie->property->version = static_cast<uint8_t>(version);
        for (SWFMovieData::CSymbol* s : symbols)
            movie->property->AddSymbol(s);
        root = new SWFMovieData::CMovieClip();
        // The session is given the addresses of this object's lists, so what parsing collects can
        // be read from the members after the constructor ends.
        CParseSession session(movie, ParseModeOf(keepData), &ids, &sounds, &slots, &supported);
        // Parsing runs over m_bytes and not over the argument, which may be a temporary that is
        // soon gone.
        result = ParseSpriteBytes(session, root, m_bytes.data(), m_bytes.size());
        // Records whether parsing left root as the movie's last scene; the destructor relies on
        // it.
        inScenes = !movie->scenes.empty() && movie->scenes.back() == root;
    }
    ~Parsed()
    {
        // A root that is not a scene is handed to the movie first, so that deleting the movie
        // takes it along. m_bytes is destroyed only after this body, so the tags' bytes last until
        // then.
        if (!inScenes)
            movie->AdoptClip(root);   // contexts may point into it
        delete movie;
    }
    // A copy would hold the same movie pointer and delete it a second time.
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    SWFMovieData::LayerRecord* Layer(const std::string& name) const
    {
        // With several layers of the same name the first one is returned, and without a match the
        // answer is null, so tests should check it before use.
        for (SWFMovieData::LayerRecord* l : root->layers)
            if (l->name == name)
                return l;
        return nullptr;
    }

    SWFMovieData::CMovie* movie = nullptr;
    SWFMovieData::CMovieClip* root = nullptr;
    std::vector<int> ids;
    std::vector<SWFMovieData::CSound*> sounds;
    std::vector<uint16_t*> slots;
    int supported = 1;   // cleared by a tag importing cannot carry over
    int result = 0;
    bool inScenes = false;

private:
    Bytes m_bytes;   // tags point into it for the movie's lifetime
};

}  // namespace tagstream
