// Every shape and morph shape of every corpus movie (sprites included): decoded,
// written by its codec and decoded again, it gives an equal model.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CorpusWalk.h"
#include "SWFTags.h"
#include "ShapeModelSupport.h"
#include "swf/codecs/PathWriter.h"
#include "swf/codecs/ShapeCodec.h"
#include "swf/io/BitStream.h"

using namespace SWFMovieData;
using shapefx::ShapeDifference;

namespace {

// What writing as DefineShape3 leaves of a DefineShape4 style: focal gradients become
// radial ones, at most 8 gradient entries, lines a plain colour.
void NormalizeForShape3(CShape& shape, bool lines)
{
    auto normalize = [](SWFFillStyle& f) {
        if (f.type == kFillFocalGradient) {
            f.type = kFillRadialGradient;
            f.gradient.focalPoint = 0.0f;
        }
        // With 10 entries the first 8 stay and the last 2 go; a list of 8 or fewer is left alone.
        if (f.gradient.entries.size() > 8)
            f.gradient.entries.resize(8);
    };
    for (SWFFillStyle& f : shape.fillStyles)
        normalize(f);
    // Shapes that did not come from DefineShape4 stop here, so their line styles and dependencies
    // are compared as decoded.
    if (!lines)
        return;
    for (SWFLineStyle& l : shape.lineStyles) {
        // Starting from a fresh fill style drops any gradient or bitmap the line had; just its
        // four colour channels carry over.
        SWFFillStyle plain;
        plain.red = l.fill.red;
        plain.green = l.fill.green;
        plain.blue = l.fill.blue;
        plain.alpha = l.fill.alpha;
        l.fill = plain;
    }
    // Rebuilt from the fills, because a bitmap used by nothing but a line is no longer referenced
    // once the lines are plain colours. The id 0xFFFF is not counted as a dependency.
    shape.dependencies.clear();
    for (const SWFFillStyle& f : shape.fillStyles)
        if (IsBitmapFill(f.type) && f.bitmapId != 0xFFFF)
            shape.AddDependency(f.bitmapId);
}

struct Counts {
    int shapes = 0;
    int morphs = 0;
};

class CRoundTrip {
public:
    explicit CRoundTrip(const std::string& where) : m_where(where) {}

    // Expects one of the four shape tag codes, as Walk's switch ensures, since the cast results
    // are used directly.
    void Shape(const TagBase& raw)
    {
        std::unique_ptr<CShapeTagBase> tag(dynamic_cast<CShapeTagBase*>(CreateTagObject(raw)));
        CShape first;
        tag->ParseInto(&first);
        first.definingTag = nullptr;
        const bool shape4 = raw.GetCode() == kTagDefineShape4;
        // Shapes are written with their own tag; DefineShape4 shapes as DefineShape3.
        std::unique_ptr<CShapeTagBase> built(shape4 ? new TagDefineShape3() : CreateShapeTag(raw));
        built->SetCharacterId(tag->GetCharacterId());
        // A failed ASSERT leaves just this function: the walk goes on with the next tag, and this
        // shape is not counted.
        ASSERT_EQ(1, built->BuildFrom(&first)) << m_where;
        // Slicing to TagBase drops the typed part, so the written bytes are decoded through
        // CreateTagObject like a tag from a movie.
        TagBase builtRaw = *built;
        std::unique_ptr<CShapeTagBase> reread(dynamic_cast<CShapeTagBase*>(CreateTagObject(builtRaw)));
        CShape second;
        reread->ParseInto(&second);
        second.definingTag = nullptr;
        // Applied to the expected model after BuildFrom has run, so the codec gets the full styles
        // and has to do the reduction itself.
        NormalizeForShape3(first, shape4);
        EXPECT_EQ("", ShapeDifference(first, second)) << m_where << " shape " << tag->GetCharacterId();
        // No movie writer takes over these bytes here, so they are freed by hand, after the second
        // decode and the comparison.
        FreeTagBuffer(built->GetRawTag());
        ++counts.shapes;
    }

    void Morph(const TagBase& raw)
    {
        std::unique_ptr<CMorphShapeTagBase> tag(dynamic_cast<CMorphShapeTagBase*>(CreateTagObject(raw)));
        CMorphShape first;
        tag->ParseInto(&first);
        first.definingTag = nullptr;
        // Both morph tag codes are written through this one type, and unlike in Shape nothing is
        // normalized before comparing.
        TagDefineMorphShape built;
        built.SetCharacterId(tag->GetCharacterId());
        ASSERT_EQ(1, built.BuildFrom(&first)) << m_where;
        TagBase builtRaw = built;
        std::unique_ptr<CMorphShapeTagBase> reread(dynamic_cast<CMorphShapeTagBase*>(CreateTagObject(builtRaw)));
        CMorphShape second;
        reread->ParseInto(&second);
        second.definingTag = nullptr;
        const std::string what = m_where + " morph " + std::to_string(tag->GetCharacterId());
        EXPECT_EQ("", ShapeDifference(*first.startShape, *second.startShape)) << what << " (start)";
        EXPECT_EQ("", ShapeDifference(*first.endShape, *second.endShape)) << what << " (end)";
        EXPECT_EQ(first.dependencies, second.dependencies) << what;
        FreeTagBuffer(built.GetRawTag());
        ++counts.morphs;
    }

    // Walks a tag stream, nested sprites included.
    void Walk(const unsigned char* data, size_t length, int depth = 0)
    {
        size_t pos = 0;
        // The depth limit bounds the recursion through nested sprites: a call at depth 32 reads no
        // tags.
        while (pos < length && depth < 32) {
            int code = 0;
            uint32_t bodyLength = 0;
            int header = 0;
            // An unreadable header or a body that runs past the data ends this level without a
            // test failure; an enclosing level carries on after its sprite.
            if (!ReadTagHeader(data + pos, length - pos, code, bodyLength, header) ||
                bodyLength > length - pos - static_cast<size_t>(header))
                return;
            TagBase raw;
            raw.SetRaw(code, static_cast<int>(bodyLength), const_cast<unsigned char*>(data + pos), header);
            switch (code) {
            case kTagDefineShape:
            case kTagDefineShape2:
            case kTagDefineShape3:
            case kTagDefineShape4:
                Shape(raw);
                break;
            case kTagDefineMorphShape:
            case kTagDefineMorphShape2:
                Morph(raw);
                break;
            case kTagDefineSprite:
                // A sprite body starts with a 2-byte id and a 2-byte frame count; its own tag
                // stream follows.
                if (bodyLength > 4)
                    Walk(raw.GetBody() + 4, bodyLength - 4, depth + 1);
                break;
            default:
                break;
            }
            if (code == kTagEnd)
                return;
            pos += static_cast<size_t>(header) + bodyLength;
        }
    }

    Counts counts;

private:
    static CShapeTagBase* CreateShapeTag(const TagBase& raw)
    {
        return dynamic_cast<CShapeTagBase*>(CreateTagObject(raw));
    }
    std::string m_where;
};

// Offset of the first tag of an uncompressed movie image.
size_t FirstTagOffset(const std::vector<uint8_t>& image)
{
    // Too short to hold the byte with the rectangle's field width; returning the size leaves Walk
    // nothing to read.
    if (image.size() < 9)
        return image.size();
    // The rectangle is a 5-bit width and four fields of that width, rounded up to bytes. Width 15
    // gives 65 bits, so 9 bytes, and the first tag is at 8 + 9 + 4 = 21, the last 4 being frame
    // rate and frame count.
    const size_t rectBytes = (5 + 4 * (image[8] >> 3) + 7) / 8;
    return std::min(image.size(), 8 + rectBytes + 4);
}

TEST(ShapeCorpus, EveryShapeAndMorphSurvivesWritingAndReadingAgain)
{
    const std::vector<std::string> movies = rwtest::CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "corpus not present";
    Counts total;
    for (const std::string& path : movies) {
        std::vector<uint8_t> image;
        int version = 0;
        if (!rwtest::LoadMovie(path, image, version))
            continue;
        CRoundTrip trip(path);
        const size_t first = FirstTagOffset(image);
        trip.Walk(image.data() + first, image.size() - first);
        total.shapes += trip.counts.shapes;
        total.morphs += trip.counts.morphs;
    }
    // Movies that fail to load and streams that break off are passed over silently, so these
    // minimums catch a run that compared too little.
    EXPECT_GT(total.shapes, 500);
    EXPECT_GT(total.morphs, 20);
}

}  // namespace
