// What each view shows through the whole render, by glow mode and the layers present: the
// warning lines drawn, whether the glow driver ran (its read-back covers the whole output), and
// the result. The smart render's own order
// (layer check-outs, clear, views, driver, CPU steps) decides it, so the table runs through
// EffectMain.
#include <string>

#include "support/RenderFixture.h"

namespace {

using testing_support::RenderTest;
using testing_support::SolidLayer;

enum class Shown { kGlow, kWarning, kDirtTexture, kIris };

// 8-bit values of the layers, distinct from anything the glow gives.
const PF_PixelFloat kDirt = {0.8f, 0.4f, 0.2f, 0.6f};
const PF_Pixel8 kDirt8 = {204, 102, 51, 153};
const PF_PixelFloat kIris = {1, 1, 0, 1};

class ViewOutcomesTest : public RenderTest {
  protected:
    void SetView(int mode, int view) {
        Set(PARAM_GLOW_MODE, mode);
        if (mode == GLOW_MODE_LENS_IRIS) {
            Set(PARAM_VIEW_LENS_IRIS, view);
        } else {
            // That popup has no iris view: 1, 2, 6, 7 and 8 are its items 1, 2, 4, 5 and 6.
            Set(PARAM_VIEW_EXPONENTIAL, view <= VIEW_INPUT ? view : view - 2);
        }
    }
};

TEST_F(ViewOutcomesTest, OutcomePerViewModeAndLayer) {
    constexpr int kEx = GLOW_MODE_EXPONENTIAL;
    constexpr int kLI = GLOW_MODE_LENS_IRIS;
    const struct {
        int mode, view;
        bool dirt, iris;
        Shown shown;
        int lines;  // of the warning drawn
    } kCases[] = {
        {kEx, VIEW_FINAL_RESULT, true, false, Shown::kGlow, 0},
        {kEx, VIEW_INPUT, false, false, Shown::kGlow, 0},
        {kEx, VIEW_LENS_DIRT_INPUT, true, false, Shown::kDirtTexture, 0},
        {kEx, VIEW_LENS_DIRT_INPUT, false, false, Shown::kWarning, 3},
        {kEx, VIEW_LENS_DIRT_MATTE, true, false, Shown::kGlow, 0},
        // No texture, no warning: the glow as the driver wrote it.
        {kEx, VIEW_LENS_DIRT_MATTE, false, false, Shown::kGlow, 0},
        {kEx, VIEW_LENS_DIRT_MATTED, true, false, Shown::kGlow, 0},
        {kEx, VIEW_LENS_DIRT_MATTED, false, false, Shown::kWarning, 3},
        {kLI, VIEW_FINAL_RESULT, true, true, Shown::kGlow, 0},
        {kLI, VIEW_FINAL_RESULT, true, false, Shown::kWarning, 3},
        {kLI, VIEW_INPUT, false, true, Shown::kGlow, 0},
        {kLI, VIEW_INPUT, false, false, Shown::kGlow, 0},
        {kLI, VIEW_IRIS, false, true, Shown::kIris, 0},
        {kLI, VIEW_IRIS, true, false, Shown::kWarning, 3},
        {kLI, VIEW_LENS_DIRT_INPUT, true, false, Shown::kDirtTexture, 0},
        {kLI, VIEW_LENS_DIRT_INPUT, false, false, Shown::kWarning, 3},
        {kLI, VIEW_LENS_DIRT_MATTE, true, true, Shown::kGlow, 0},
        {kLI, VIEW_LENS_DIRT_MATTE, true, false, Shown::kWarning, 4},
        {kLI, VIEW_LENS_DIRT_MATTE, false, false, Shown::kWarning, 4},
        {kLI, VIEW_LENS_DIRT_MATTE, false, true, Shown::kGlow, 0},
        {kLI, VIEW_LENS_DIRT_MATTED, true, true, Shown::kGlow, 0},
        {kLI, VIEW_LENS_DIRT_MATTED, true, false, Shown::kWarning, 4},
        // The texture is tested first.
        {kLI, VIEW_LENS_DIRT_MATTED, false, false, Shown::kWarning, 3},
        {kLI, VIEW_LENS_DIRT_MATTED, false, true, Shown::kWarning, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " view " + std::to_string(c.view) +
                     " dirt " + std::to_string(c.dirt) + " iris " + std::to_string(c.iris));
        Restart();
        SetView(c.mode, c.view);
        h().smart_render().SetLayer(
            PARAM_LENS_DIRT_TEXTURE,
            c.dirt ? std::optional(SolidLayer(kWidth, kHeight, kDirt)) : std::nullopt);
        h().smart_render().SetLayer(PARAM_IRIS_LAYER,
                                    c.iris ? std::optional(SolidLayer(6, 4, kIris)) : std::nullopt);
        const host::RenderAnswer answer = Render();
        ASSERT_EQ(answer.err, PF_Err_NONE);
        ASSERT_NE(answer.output, nullptr);
        EXPECT_TRUE(LogMessages().empty());
        // One row copy per line drawn; nothing else iterates that way.
        EXPECT_EQ(h().CallCount("AEGP_IterateGeneric"), c.lines);
        // Whether the driver ran shows in the pixels: its read-back leaves every pixel opaque
        // and the dot glowing, over whatever a view or warning drew before.
        const PF_EffectWorld& out = **answer.output;
        const auto at = [&](A_long x, A_long y) {
            return *host::PixelAt<PF_Pixel8>(out, x - out.origin_x, y - out.origin_y);
        };
        const PF_Pixel8 corner = *host::PixelAt<PF_Pixel8>(out, out.width - 1, out.height - 1);
        switch (c.shown) {
            case Shown::kGlow:
                // The dot at (16, 12) glows over the dim field.
                EXPECT_GT(at(16, 12).red, at(2, 2).red);
                break;
            case Shown::kWarning:
                // The text starts 50 pixels in; the far corner shows only the darkened backdrop.
                EXPECT_EQ(corner.alpha, 191);
                EXPECT_EQ(corner.red + corner.green + corner.blue, 0);
                break;
            case Shown::kDirtTexture: {
                const PF_Pixel8 px = at(5, 5);
                EXPECT_EQ(px.alpha, kDirt8.alpha);
                EXPECT_EQ(px.red, kDirt8.red);
                EXPECT_EQ(px.blue, kDirt8.blue);
                break;
            }
            case Shown::kIris: {
                const PF_Pixel8 inside = at(2, 2);
                EXPECT_EQ(inside.alpha, 255);
                EXPECT_EQ(inside.red, 255);
                EXPECT_EQ(inside.green, 0);
                EXPECT_EQ(corner.alpha, 255);
                EXPECT_EQ(corner.red + corner.green + corner.blue, 0);
                break;
            }
        }
    }
}

}  // namespace
