// Every shape and morph shape of every corpus movie (sprites included): decoded,
// written by its codec and decoded again, it gives an equal model.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Brimcast.h"
#include "SWFTags.h"
#include "ShapeModelSupport.h"
#include "swf/codecs/PathWriter.h"
#include "swf/codecs/ShapeCodec.h"
#include "swf/io/BitStream.h"

using namespace SWFMovieData;
using shapefx::ShapeDifference;

namespace {

std::vector<std::string> CorpusMovies()
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(RW_CORPUS_DIR, ec))
        return files;
    for (auto it = std::filesystem::recursive_directory_iterator(RW_CORPUS_DIR, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->path().extension() == ".swf")
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// What writing as DefineShape3 leaves of a DefineShape4 style: focal gradients become
// radial ones, at most 8 gradient entries, lines a plain colour.
void NormalizeForShape3(CShape& shape, bool lines)
{
    auto normalize = [](SWFFillStyle& f) {
        if (f.type == kFillFocalGradient) {
            f.type = kFillRadialGradient;
            f.gradient.focalPoint = 0.0f;
        }
        if (f.gradient.entries.size() > 8)
            f.gradient.entries.resize(8);
    };
    for (SWFFillStyle& f : shape.fillStyles)
        normalize(f);
    if (!lines)
        return;
    for (SWFLineStyle& l : shape.lineStyles) {
        SWFFillStyle plain;
        plain.red = l.fill.red;
        plain.green = l.fill.green;
        plain.blue = l.fill.blue;
        plain.alpha = l.fill.alpha;
        l.fill = plain;
    }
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
        ASSERT_EQ(1, built->BuildFrom(&first)) << m_where;
        TagBase builtRaw = *built;
        std::unique_ptr<CShapeTagBase> reread(dynamic_cast<CShapeTagBase*>(CreateTagObject(builtRaw)));
        CShape second;
        reread->ParseInto(&second);
        second.definingTag = nullptr;
        NormalizeForShape3(first, shape4);
        EXPECT_EQ("", ShapeDifference(first, second)) << m_where << " shape " << tag->GetCharacterId();
        FreeTagBuffer(built->GetRawTag());
        ++counts.shapes;
    }

    void Morph(const TagBase& raw)
    {
        std::unique_ptr<CMorphShapeTagBase> tag(dynamic_cast<CMorphShapeTagBase*>(CreateTagObject(raw)));
        CMorphShape first;
        tag->ParseInto(&first);
        first.definingTag = nullptr;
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
        while (pos < length && depth < 32) {
            int code = 0;
            uint32_t bodyLength = 0;
            int header = 0;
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

// Offset of the first tag of an uncompressed file image.
size_t FirstTagOffset(const unsigned char* image, size_t length)
{
    if (length < 9)
        return length;
    const unsigned bits = image[8] >> 3;
    const size_t rectBytes = (5 + 4 * bits + 7) / 8;
    return std::min(length, 8 + rectBytes + 4);
}

TEST(ShapeCorpus, EveryShapeAndMorphSurvivesWritingAndReadingAgain)
{
    const std::vector<std::string> movies = CorpusMovies();
    if (movies.empty())
        GTEST_SKIP() << "corpus not present";
    Counts total;
    for (const std::string& path : movies) {
        CMovie* movie = nullptr;
        ParseSWF(&movie, path.c_str(), nullptr, 1);
        if (movie != nullptr && movie->fileImage != nullptr && movie->fileImageLength > 0) {
            CRoundTrip trip(path);
            const size_t length = static_cast<size_t>(movie->fileImageLength);
            const size_t first = FirstTagOffset(movie->fileImage, length);
            trip.Walk(movie->fileImage + first, length - first);
            total.shapes += trip.counts.shapes;
            total.morphs += trip.counts.morphs;
        }
        DeleteMovie(movie);
    }
    EXPECT_GT(total.shapes, 500);
    EXPECT_GT(total.morphs, 20);
}

}  // namespace
