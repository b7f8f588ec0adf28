// The two Exponential drivers on small frames, against the composition their passes give on the
// CPU; cancels, failed targets, missing render data and programs that did not build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/ErrorLog.h"
#include "platform/Wgl.h"
#include "support/DriverFixture.h"
#include "support/GLTestSupport.h"
#include "support/GlowReference.h"
#include "support/ShaderTestSupport.h"
#include "support/Worlds.h"

namespace {

using shader_reference::Image;
using testing_support::Contains;
using testing_support::Driver;
using testing_support::DriverTest;
using testing_support::Frame;

// A bright dot off the centre on black.
PF_PixelFloat Dot(A_long x, A_long y) {
    // The single bright texel at (20,14) is off the centre of the 48x32 frames. Red is 1, green
    // 0.5 and blue 0.25, with alpha 1 everywhere.
    const float v = (x == 20 && y == 14) ? 1.0f : 0.0f;
    return {1, v, v * 0.5f, v * 0.25f};
}
PF_PixelFloat Flat(A_long, A_long) {
    return {1, 0.6f, 0.3f, 0.15f};
}
// Bright spots over a dim varying field, half transparent at the left.
PF_PixelFloat Lights(A_long x, A_long y) {
    // In a 48x32 frame, spots fall at x = 3, 16, 29, 42 and y = 4, 13, 22, 31, 16 in all. Their
    // red of 3.0 and green of 2.0 exceed 1, which gives threshold and tone mapping something to
    // cut.
    const bool light = (x % 13 == 3 && y % 9 == 4);
    const float a = x < 8 ? 0.5f : 1.0f;
    return {a, light ? 3.0f : 0.05f * static_cast<float>(x % 7), light ? 2.0f : 0.1f,
            light ? 0.8f : 0.02f * static_cast<float>(y % 5)};
}

struct GlowCase {
    const char* name;
    Driver driver;
    PF_PixelFormat format;
    PF_PixelFloat (*paint)(A_long, A_long);
    std::vector<std::pair<int, double>> settings;
    int levels;  // the levels the settings give, or 0 when any number will do
};

// Stored as doubles because every setting value is a double.
const double kAdd = BLEND_MODE_ADD;
const double kScreen = BLEND_MODE_SCREEN;

// Close enough for the filtering of real GPUs and llvmpipe, and for 8-bit quantisation; a wrong
// weight, level, channel or blend is far outside.
testing::AssertionResult Near(const Image& drawn, const Image& expected, bool eight_bit) {
    // The 8-bit tolerance of 0.012 is about three 8-bit steps (1/255 ≈ 0.0039); the float
    // tolerance is 0.004.
    return testing_support::Matches(drawn, expected, eight_bit ? 0.012 : 0.004, 0.02);
}

// An 8-bit output cannot hold values outside 0..1, so the expected image is clamped the same way;
// for example, 1.7 becomes 1.
Image Clamped(Image image) {
    for (auto& texel : image.texels) {
        for (double& v : texel) {
            v = std::clamp(v, 0.0, 1.0);
        }
    }
    return image;
}

class GlowDriverTest : public DriverTest {
  protected:
    // Every parameter at its default again, Half Float off.
    void FreshParams() {
        // Resets the values, reinstalls the defaults through ParamsSetup, then turns Half Float
        // off so only the cases that set it use it.
        params().Reset();
        ASSERT_EQ(ParamsSetup(&in(), &out(), nullptr, nullptr), PF_Err_NONE);
        params().SetValue(PARAM_HALF_FLOAT, 0);
    }
    void Apply(const std::vector<std::pair<int, double>>& settings) {
        for (const auto& s : settings) {
            // A setting that cannot be applied stops the case and names the parameter id.
            ASSERT_TRUE(params().SetValue(s.first, s.second)) << s.first;
        }
    }
};

TEST_F(GlowDriverTest, RendersTheCompositionOfItsPasses) {
    const PF_PixelFormat kFloat = PF_PixelFormat_ARGB128;
    const PF_PixelFormat k8 = PF_PixelFormat_ARGB32;
    const GlowCase kCases[] = {
        {"dot, Add",
         RenderGlowGL,
         kFloat,
         Dot,
         {{PARAM_BLEND_MODE, kAdd},
          {PARAM_RADIUS, 20},
          {PARAM_QUALITY_PRESET, QUALITY_PRESET_MEDIUM}},
         0},
        {"dot, Screen, 8-bit",
         RenderGlowGL,
         k8,
         Dot,
         {{PARAM_BLEND_MODE, kScreen},
          {PARAM_RADIUS, 30},
          {PARAM_QUALITY_PRESET, QUALITY_PRESET_STANDARD}},
         0},
        {"flat field, Screen",
         RenderGlowGL,
         kFloat,
         Flat,
         {{PARAM_BLEND_MODE, kScreen},
          {PARAM_RADIUS, 12},
          {PARAM_QUALITY_PRESET, QUALITY_PRESET_DRAFT}},
         0},
        {"flat field, Add, 8-bit",
         RenderGlowGL,
         k8,
         Flat,
         {{PARAM_BLEND_MODE, kAdd}, {PARAM_RADIUS, 12}, {PARAM_QUALITY_PRESET, QUALITY_PRESET_LOW}},
         0},
        {"one level",
         RenderGlowGL,
         kFloat,
         Dot,
         {{PARAM_BLEND_MODE, kAdd},
          {PARAM_RADIUS, 1.5},
          {PARAM_QUALITY_PRESET, QUALITY_PRESET_HIGH}},
         1},
        {"lights: threshold, tint, tone mapping, gamma",
         RenderGlowGL,
         kFloat,
         Lights,
         {{PARAM_BLEND_MODE, kScreen},
          {PARAM_RADIUS, 16},
          {PARAM_THRESHOLD, 40},
          {PARAM_THRESHOLD_SMOOTH, 20},
          {PARAM_TINT_MODE, TINT_MODE_MULTI},
          {PARAM_TONE_MAPPING_OPERATION, TONEMAP_MODE_REINHARD},
          {PARAM_TONE_MAPPING_MIX, 50},
          {PARAM_AUTO_DETECT_GAMMA, 0},
          {PARAM_GAMMA_CORRECTION, 100}},
         0},
        {"lights: pixel aberration places the source first",
         RenderGlowGL,
         kFloat,
         Lights,
         {{PARAM_BLEND_MODE, kAdd},
          {PARAM_RADIUS, 10},
          {PARAM_ENABLE_PIXEL_ABERRATION, 1},
          {PARAM_PIXEL_OFFSET, 2}},
         0},
        {"lights: angle and glow aberration",
         RenderGlowGL,
         kFloat,
         Lights,
         {{PARAM_BLEND_MODE, kAdd},
          {PARAM_RADIUS, 10},
          {PARAM_ENABLE_ANGLE, 1},
          {PARAM_ASPECT_ANGLE, 30},
          {PARAM_ASPECT_RATIO, 1.5},
          {PARAM_ENABLE_GLOW_ABERRATION, 1}},
         0},
        {"glow input view",
         RenderGlowGL,
         kFloat,
         Lights,
         {{PARAM_VIEW_EXPONENTIAL, VIEW_INPUT}, {PARAM_THRESHOLD, 30}, {PARAM_RADIUS, 10}},
         0},
        {"lights, Half Float",
         RenderGlowGL,
         kFloat,
         Lights,
         {{PARAM_BLEND_MODE, kAdd}, {PARAM_RADIUS, 10}, {PARAM_HALF_FLOAT, 1}},
         0},
        {"Custom at 100 %",
         RenderGlowGLCustom,
         kFloat,
         Dot,
         {{PARAM_BLEND_MODE, kAdd},
          {PARAM_RADIUS, 10},
          {PARAM_QUALITY_PRESET, QUALITY_PRESET_CUSTOM},
          {PARAM_RESOLUTION, 100}},
         0},
        {"Custom at 50 %, Screen",
         RenderGlowGLCustom,
         kFloat,
         Lights,
         {{PARAM_BLEND_MODE, kScreen},
          {PARAM_RADIUS, 10},
          {PARAM_QUALITY_PRESET, QUALITY_PRESET_CUSTOM},
          {PARAM_RESOLUTION, 50}},
         0},
        {"Custom, Half Float",
         RenderGlowGLCustom,
         kFloat,
         Lights,
         {{PARAM_BLEND_MODE, kAdd},
          {PARAM_RADIUS, 10},
          {PARAM_QUALITY_PRESET, QUALITY_PRESET_CUSTOM},
          {PARAM_HALF_FLOAT, 1}},
         0},
        {"Extreme arrives as Custom, 8-bit",
         RenderGlowGLCustom,
         k8,
         Dot,
         {{PARAM_BLEND_MODE, kAdd},
          {PARAM_RADIUS, 6},
          {PARAM_QUALITY_PRESET, QUALITY_PRESET_EXTREME}},
         0},
        {"Custom, glow input view",
         RenderGlowGLCustom,
         k8,
         Lights,
         {{PARAM_VIEW_EXPONENTIAL, VIEW_INPUT},
          {PARAM_QUALITY_PRESET, QUALITY_PRESET_CUSTOM},
          {PARAM_RADIUS, 10}},
         0},
    };
    for (const GlowCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Parameters are reset for every case so one case's settings cannot leak into the next.
        FreshParams();
        Apply(c.settings);
        Frame f(48, 32, c.format);
        f.Paint(c.paint);
        Prepare(f);
        // Only the one-level case checks the count: radius 1.5 at the High preset must give
        // exactly one level.
        if (c.levels > 0) {
            ASSERT_EQ(f.params.level_countL, c.levels);
        }
        ASSERT_EQ(Run(c.driver, f), PF_Err_NONE) << Log();
        // The reference is built from the parameters Prepare filled and from the frame as
        // uploaded, using the standard or the custom composition to match the driver.
        Image expected = c.driver == RenderGlowGL
                             ? testing_support::ExpectedStandardGlow(f.params, f.Uploaded())
                             : testing_support::ExpectedCustomGlow(f.params, f.Uploaded());
        if (f.eight_bit()) {
            expected = Clamped(expected);
        }
        EXPECT_TRUE(Near(f.Output(), expected, f.eight_bit()));
        // (5,7) lies in the strip where Lights paints alpha 0.5, yet the output alpha is expected
        // to be 1 in every case.
        EXPECT_EQ(f.OutputAlpha(5, 7), 1.0f);
        // The driver must leave blending disabled for whatever GL work follows.
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        testing_support::ExpectQuietState();
    }
    EXPECT_EQ(Log(), "");
}

// A glow past the half-float range stays finite with Half Float on, in either driver.
TEST_F(GlowDriverTest, HalfFloatKeepsAGlowPastItsRangeFinite) {
    for (const Driver driver : {RenderGlowGL, RenderGlowGLCustom}) {
        FreshParams();
        // Exposure 20 on 1e6 inputs drives the glow far past the half-float range, and gamma
        // correction is off so nothing pulls the values back down.
        Apply({{PARAM_BLEND_MODE, kAdd},
               {PARAM_RADIUS, 4},
               {PARAM_HALF_FLOAT, 1},
               {PARAM_EXPOSURE, 20},
               {PARAM_AUTO_DETECT_GAMMA, 0},
               {PARAM_GAMMA_CORRECTION, 0},
               {PARAM_QUALITY_PRESET,
                driver == RenderGlowGL ? QUALITY_PRESET_MEDIUM : QUALITY_PRESET_CUSTOM}});
        Frame f(32, 24, PF_PixelFormat_ARGB128);
        f.Paint([](A_long x, A_long y) {
            // A checkerboard of 4x4 blocks, bright blocks at 1e6, far above 65504, the largest
            // finite half float.
            const float v = (x / 4 + y / 4) % 2 == 0 ? 1e6f : 0.0f;
            return PF_PixelFloat{1, v, v, 1};
        });
        Prepare(f);
        ASSERT_TRUE(f.params.half_floatB);
        ASSERT_EQ(Run(driver, f), PF_Err_NONE) << Log();
        const Image out = f.Output();
        for (const auto& texel : out.texels) {
            for (const double v : texel) {
                ASSERT_TRUE(std::isfinite(v));
                ASSERT_LE(v, 65504.0);
            }
        }
        // Texel (0,0) lies in a bright block, so its largest channel must be held at exactly 65504
        // rather than becoming infinite.
        EXPECT_EQ(*std::max_element(out.texels[0].begin(), out.texels[0].end()), 65504.0);
    }
}

}  // namespace
