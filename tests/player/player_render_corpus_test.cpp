// Frames of the corpus's reference pictures drawn by the player and compared with them
// pixel by pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "RenderCompare.h"

namespace fs = std::filesystem;

namespace {

// A channel may differ by this much from the colours around the same place in the picture
// (gradient steps, anti-aliasing), and this share of the pixels may differ more.
constexpr int kChannelTolerance = 24;
constexpr double kMismatchAllowed = 0.01;

struct ReferenceCase {
    const char* folder;       // under player-tests/
    const char* picture;
    int frame;                // 1-based frame the picture shows
};

// Reference pictures whose movies show only shapes, gradients, bitmaps, morphs, masks, texts,
// videos, blend modes and filters.
// Pictures named frameN show the 0-based frame N.
const ReferenceCase kMatchingCases[] = {
    {"from_gnash/misc-swfmill.all/background", "output.expected.png", 1},
    {"from_gnash/misc-swfmill.all/missing_bitmap", "output.expected.png", 1},
    {"from_gnash/misc-ming.all/morph_test1", "frame1.expected.png", 2},
    {"from_gnash/misc-ming.all/morph_test1", "frame2.expected.png", 3},
    {"from_gnash/misc-ming.all/morph_test1", "frame3.expected.png", 4},
    {"from_gnash/misc-ming.all/morph_test1", "frame4.expected.png", 5},
    {"from_gnash/misc-ming.all/morph_test1", "frame5.expected.png", 6},
    {"from_gnash/misc-ming.all/morph_test1", "frame6.expected.png", 7},
    {"from_shumway/acid/acid-child", "frame5.expected.png", 6},
    {"from_shumway/acid/acid-child", "output.expected.png", 1},
    {"from_shumway/clipping", "output.expected.png", 1},
    {"from_shumway/invalidClipDepth", "output.expected.png", 1},
    {"visual/gradient_radial_same_ratios", "output.expected.png", 1},
    {"visual/simple_shapes/gradients/gradients", "output.expected.png", 1},
    {"visual/simple_shapes/gradients/radial", "output.expected.png", 1},
    {"visual/simple_shapes/gradients/focal_radial", "output.expected.png", 1},
    {"visual/simple_shapes/gradients/reflect", "output.expected.png", 1},
    {"visual/simple_shapes/gradients/repeat", "output.expected.png", 1},
    {"visual/simple_shapes/masks", "output.expected.png", 1},
    {"visual/simple_shapes/masks_equal_clipdepth", "output.expected.png", 1},
    {"visual/simple_shapes/layers", "output.expected.png", 1},
    {"visual/simple_shapes/overlaps", "output.expected.png", 1},
    {"visual/simple_shapes/strokes/scale", "output.expected.png", 1},
    {"visual/simple_shapes/winding_rule", "output.expected.png", 1},
    {"avm1/frame_size_translated_negative", "output.expected.png", 1},
    {"from_shumway/acid/acid-text-6", "output.expected.png", 1},
    {"from_shumway/acid/acid-text-6", "frame5.expected.png", 6},
    {"visual/video/colorconversion/h263", "output.expected.png", 1},
    {"visual/video/colorconversion/vp6", "output.expected.png", 1},
    {"visual/video/colorconversion/vp6a", "output.expected.png", 1},
    {"visual/video/vp6_alphaoffset", "output.expected.png", 1},
    {"visual/video/vp6_dispsize", "output.expected.png", 1},
    {"visual/video/deblocking", "output.expected.png", 1},
    {"from_gnash/misc-ming.all/Video-EmbedSquareTest", "output.expected.png", 1},
    {"visual/blend_modes/add", "output.expected.png", 1},
    {"visual/blend_modes/darken", "output.expected.png", 1},
    {"visual/blend_modes/alpha_no_layer", "output.expected.png", 1},
    {"visual/gradient_issue_9892", "output.expected.png", 1},
    {"visual/gradient_nonsequential_ratios", "output.expected.png", 1},
    {"visual/gradient_same_ratios", "output.expected.png", 1},
    {"visual/filters/bevel", "output.expected.png", 1},
    {"visual/edittext/edittext_border_filters", "output.expected.png", 1},
    {"visual/edittext/edittext_bounds_vs_position", "output.expected.png", 1},
    {"text/style_changes_in_html", "output.expected.png", 1},
    // Its sprite starts with an empty frame; the picture shows the morph of its fourth.
    {"visual/cache_as_bitmap/morph", "output.expected.png", 4},
};

// Pictures of the same kind that do not match yet (see README.md).
const ReferenceCase kOtherCandidates[] = {
    {"visual/filters/any_blur_scales_with_screen", "output.expected.png", 1},
    {"visual/cache_as_bitmap/avm2_button", "output.expected.png", 1},
    {"visual/drawing_api/drawing_order", "output.expected.png", 1},
    {"avm1/frame_size_translated_positive", "output.expected.png", 1},
    {"avm1/mask_with_drawing", "output.expected.png", 1},
    {"avm1/edittext_tag_indent", "output.expected.png", 1},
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

// Lists how far each picture is from matching (run by hand with
// --gtest_also_run_disabled_tests; RW_RENDER_OUT=folder keeps the drawn frames).
TEST(PlayerRenderCorpus, DISABLED_SurveyPictures)
{
    auto survey = [](const ReferenceCase& c) { std::printf("%-60s %-24s %.4f\n", c.folder, c.picture, MismatchOf(c)); };
    for (const ReferenceCase& c : kMatchingCases)
        survey(c);
    for (const ReferenceCase& c : kOtherCandidates)
        survey(c);
}
