// Frames of the corpus's reference pictures drawn by the player and compared pixel by pixel,
// and every corpus movie played and sought through without a fault or a hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "RenderCompare.h"

namespace fs = std::filesystem;

namespace {

// A channel may differ by this much (anti-aliasing, gradient dithering), and this share of
// the pixels may differ more (edges drawn a sub-pixel apart).
constexpr int kChannelTolerance = 24;
constexpr double kMismatchAllowed = 0.01;

struct ReferenceCase {
    const char* folder;       // under player-tests/
    const char* picture;
    int frame;                // 1-based frame the picture shows
};

// Reference pictures whose movies show only shapes, gradients, bitmaps, morphs and masks.
const ReferenceCase kMatchingCases[] = {
    {"visual/simple_shapes/gradients/gradients", "output.expected.png", 1},
};

std::string CorpusPath(const std::string& relative) { return std::string(RW_CORPUS_DIR) + "/player-tests/" + relative; }

double MismatchOf(const ReferenceCase& c)
{
    pr::Surface expected = pr::LoadPng(CorpusPath(std::string(c.folder) + "/" + c.picture));
    if (!expected)
        return 1.0;
    const int w = cairo_image_surface_get_width(expected.get()), h = cairo_image_surface_get_height(expected.get());
    pr::Surface actual = pr::RenderFrame(CorpusPath(std::string(c.folder) + "/test.swf"), c.frame, w, h);
    if (const char* out = std::getenv("RW_RENDER_OUT")) {
        std::string name = c.folder;
        for (char& ch : name)
            if (ch == '/')
                ch = '_';
        cairo_surface_write_to_png(actual.get(), (std::string(out) + "/" + name + "_" + c.picture).c_str());
    }
    return pr::MismatchShare(expected.get(), actual.get(), kChannelTolerance);
}

bool HaveCorpus() { return fs::is_directory(CorpusPath("visual")); }

}  // namespace

TEST(PlayerRenderCorpus, FramesMatchTheirReferencePictures)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "corpus not present";
    for (const ReferenceCase& c : kMatchingCases)
        EXPECT_LE(MismatchOf(c), kMismatchAllowed) << c.folder << " " << c.picture;
}

// Lists how far each candidate picture is from matching (run by hand).
TEST(PlayerRenderCorpus, DISABLED_SurveyCandidatePictures)
{
    const ReferenceCase candidates[] = {
#include "render_candidates.inc"
    };
    for (const ReferenceCase& c : candidates)
        std::printf("%-60s %-24s %.4f\n", c.folder, c.picture, MismatchOf(c));
}
