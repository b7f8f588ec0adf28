// The render settings as InitParams derives them from the parameters.
#include <cmath>
#include <functional>
#include <vector>

#include "support/InProcessHost.h"
#include "support/Worlds.h"

namespace {

using testing_support::InProcessHostTest;
using testing_support::SizedWorld;

class RenderSettingsTest : public InProcessHostTest {
  protected:
    // Fails the test if the parameter cannot be set. As a fatal assertion inside a void helper, it
    // returns only from Set, and the caller carries on.
    void Set(int index, double value) { ASSERT_TRUE(params().SetValue(index, value)); }
};

// Defaults as pre-render sees them: there is no output world, so no bloom levels are built even
// though the level count is 10.
TEST_F(RenderSettingsTest, DefaultsInPreRender) {
    RenderParams p;
    ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
    EXPECT_EQ(p.glow_modeE, GLOW_MODE_EXPONENTIAL);
    EXPECT_EQ(p.view_modeE, VIEW_FINAL_RESULT);
    EXPECT_EQ(p.downsample_scaleF, 1);
    EXPECT_EQ(p.radiusF, 1000);
    EXPECT_EQ(p.quality_presetE, QUALITY_PRESET_MEDIUM);
    // The Medium preset gives steps 0.33 and resolution 0.9.
    EXPECT_FLOAT_EQ(p.steps_multiplierF, 0.33f);
    EXPECT_FLOAT_EQ(p.resolutionF, 0.9f);
    EXPECT_EQ(p.level_countL, 10);
    EXPECT_TRUE(p.levels.empty());
    EXPECT_EQ(p.aspect_xD, 1);
    EXPECT_EQ(p.aspect_yD, 1);
    EXPECT_EQ(p.radius_xD, 1000);
    EXPECT_EQ(p.radius_yD, 1000);
    EXPECT_FALSE(p.angle_enabledB);
    EXPECT_EQ(p.angle_radiansF, 0);
    EXPECT_EQ(p.wrap_modeE, kWrapMirroredRepeat);
    EXPECT_EQ(p.exposureF, 1);
    EXPECT_EQ(p.thresholdF, 0);
    EXPECT_EQ(p.threshold_smoothF, 0);
    EXPECT_EQ(p.aberration_channelsE, ABERRATION_MODE_NONE);
    EXPECT_FALSE(p.glow_aberrationB);
    EXPECT_EQ(p.max_channel_multF, 1);
    EXPECT_EQ(p.tint_modeE, TINT_MODE_NONE);
    EXPECT_EQ(p.tint_mixF, 0);
    EXPECT_EQ(p.tonemap_modeE, TONEMAP_MODE_NONE);
    EXPECT_EQ(p.tonemap_mixF, 1);
    EXPECT_EQ(p.source_opacity_u8, 255);
    EXPECT_EQ(p.source_opacityF, 1);
    EXPECT_TRUE(p.unmultB);
    EXPECT_TRUE(p.half_floatB);
    EXPECT_EQ(p.buffer_expansion_modeE, BUFFER_EXPANSION_AUTO);
    EXPECT_EQ(p.aux_buffer_expansionL, 0);
    // Scene gamma 2.2 comes from the host's working space and is above 1.01, so correction is on.
    EXPECT_FLOAT_EQ(p.scene_gammaF, 2.2f);
    EXPECT_TRUE(p.gamma_correctB);
    EXPECT_EQ(p.debug_viewE, DEBUG_VIEW_NONE);
    EXPECT_TRUE(p.simplified_exposureB);
    EXPECT_EQ(p.lens_dirt_modeE, LENS_DIRT_MODE_INPUT);
    EXPECT_EQ(p.bit_depth, 0);
    EXPECT_EQ(p.mask_modeE, MASK_MODE_ALPHA);
    EXPECT_EQ(p.blend_modeE, BLEND_MODE_SCREEN);
    // The layers whose pixels come as worlds are not checked out; every other parameter is,
    // and each is checked in again.
    EXPECT_EQ(p.param_copies[PARAM_IRIS_LAYER].uu.id, 0);
    EXPECT_EQ(p.param_copies[PARAM_LENS_DIRT_TEXTURE].uu.id, 0);
    // The mask layer and the group end are checked out, each with its own id.
    EXPECT_EQ(p.param_copies[PARAM_MASK_LAYER].uu.id, 150);
    EXPECT_EQ(p.param_copies[PARAM_DEPRECATED_GROUP_END].uu.id, 134);
    // Three view parameters plus 156 settings, and every one is checked in again.
    EXPECT_EQ(params().checkouts(), 3 + 156);
    EXPECT_EQ(params().checkins(), params().checkouts());
}

// In render the output world is set, so the bloom levels are built and Extreme becomes Custom.
TEST_F(RenderSettingsTest, RenderBuildsTheBloomLevels) {
    Set(PARAM_QUALITY_PRESET, QUALITY_PRESET_EXTREME);
    PF_EffectWorld output = SizedWorld(64, 48);
    PF_SmartRenderInput input = {};
    // bit_depth is taken from the smart render input passed in the extra.
    input.bitdepth = 32;
    PF_SmartRenderExtra extra = {&input, nullptr};
    RenderParams render;
    render.output_worldP = &output;
    ASSERT_EQ(ReadSettings(&render, &extra), PF_Err_NONE);
    EXPECT_EQ(render.bit_depth, 32);
    EXPECT_EQ(render.level_countL, 10);
    EXPECT_EQ(render.levels.size(), 10u);
    // Exactly 1000 / 1024.
    EXPECT_FLOAT_EQ(render.radiusF, 0.9765625f);
    EXPECT_EQ(render.quality_presetE, QUALITY_PRESET_CUSTOM);

    RenderParams pre_render;
    ASSERT_EQ(ReadSettings(&pre_render), PF_Err_NONE);
    // Pre-render keeps the Extreme preset and the full radius of 1000.
    EXPECT_EQ(pre_render.quality_presetE, QUALITY_PRESET_EXTREME);
    EXPECT_EQ(pre_render.radiusF, 1000);

    // Frees the levels, so render.levels is empty afterwards.
    DestroyRenderParams(&render);
    EXPECT_TRUE(render.levels.empty());
}

// In Lens Iris mode the exponential-only values stay zero and the angle stays off though enabled.
// Wrapping keeps mirrored repeat, and no levels are built even with an output world.
TEST_F(RenderSettingsTest, LensIrisLeavesTheExponentialSettingsZero) {
    Set(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    Set(PARAM_QUALITY_PRESET_IRIS, QUALITY_PRESET_HIGH);
    Set(PARAM_ENABLE_ANGLE, 1);
    PF_EffectWorld output = SizedWorld(64, 48);
    RenderParams p;
    p.output_worldP = &output;
    ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
    EXPECT_EQ(p.quality_presetE, QUALITY_PRESET_HIGH);
    EXPECT_EQ(p.iris_sampling_levelL, 3);
    EXPECT_EQ(p.level_countL, 10);
    EXPECT_EQ(p.max_channel_multF, 0);
    EXPECT_EQ(p.aspect_xD, 0);
    EXPECT_EQ(p.aspect_yD, 0);
    EXPECT_EQ(p.steps_multiplierF, 0);
    EXPECT_FALSE(p.angle_enabledB);
    EXPECT_EQ(p.wrap_modeE, kWrapMirroredRepeat);
    EXPECT_TRUE(p.levels.empty());
    EXPECT_EQ(p.radiusF, 1000);
}

TEST_F(RenderSettingsTest, IrisSamplingLevels) {
    // Quality 1..5 maps to level 5..1, that is, level = 6 - quality.
    const int kLevels[] = {5, 4, 3, 2, 1};
    Set(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    for (int quality = IRIS_SAMPLING_LOWEST; quality <= IRIS_SAMPLING_EXTREME; ++quality) {
        Set(PARAM_IRIS_SAMPLING_QUALITY, quality);
        RenderParams p;
        ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
        EXPECT_EQ(p.iris_sampling_levelL, kLevels[quality - 1]) << "quality " << quality;
    }
}

// One table row: the iteration count, the easing amount and the expected radii.
struct IrisRadiiCase {
    int iterations;
    double easing;  // percent
    std::vector<float> radii;
};

// Radius 1000 at full resolution.
std::vector<float> LinearRadii(int n) {
    // Evenly spaced radii ending at 1000; n = 4 gives 250, 500, 750 and 1000.
    std::vector<float> r;
    for (int k = 1; k <= n; ++k) {
        r.push_back(1000.0f * k / n);
    }
    return r;
}

// Mixes each linear radius with the ease curve at w = k / (n - 1), using weight t. The
// one-iteration row lists {1000} directly instead.
std::vector<float> Blend(int n, double t, const std::function<double(double)>& ease) {
    std::vector<float> r = LinearRadii(n);
    for (int k = 0; k < n; ++k) {
        // For n = 10, t = 0.9 and EaseIn, k = 0 gives 0.1 * 100 + 0.9 * 0 = 10 and k = 9 gives 0.1
        // * 1000 + 0.9 * 1000 = 1000. These are the two ends checked at the close of IrisRadii.
        r[k] = static_cast<float>((1 - t) * r[k] + t * ease(static_cast<double>(k) / (n - 1)));
    }
    return r;
}

// Exponential ease-in scaled to 1000: w = 0.5 gives 1000 * 2^-5 = 31.25, and w = 0 is pinned to 0.
double EaseIn(double w) {
    return w == 0 ? 0 : 1000 * std::pow(2.0, 10 * (w - 1));
}

// Exponential ease-out scaled to 1000: w = 0.5 gives 968.75, and w = 1 is pinned to 1000.
double EaseOut(double w) {
    return w == 1 ? 1000 : 1000 * (1 - std::pow(2.0, -10 * w));
}

TEST_F(RenderSettingsTest, IrisRadii) {
    const IrisRadiiCase kCases[] = {
        {1, 90, {1000}},
        {10, 0, LinearRadii(10)},
        {10, 90, Blend(10, 0.9, EaseIn)},
        // Below 1 % and below zero the ease-out curve is used, weighted by the amount.
        {4, 0.5, Blend(4, 0.005, EaseOut)},
        {4, -50, Blend(4, 0.5, EaseOut)},
        // 1 % as a float lies just below 1 %, so it still eases out.
        {3, 1, Blend(3, 0.01, EaseOut)},
    };
    Set(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    for (const IrisRadiiCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.iterations << " iterations, easing " << c.easing);
        Set(PARAM_IRIS_ITERATIONS, c.iterations);
        Set(PARAM_RADII_EASING, c.easing);
        RenderParams p;
        ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
        // The plain and the eased radius lists both have one entry per iteration.
        ASSERT_EQ(p.iris_radii.size(), c.radii.size());
        ASSERT_EQ(p.iris_radii_eased.size(), c.radii.size());
        for (size_t k = 0; k < c.radii.size(); ++k) {
            // A tolerance of 0.01 absorbs small rounding differences.
            EXPECT_NEAR(p.iris_radii[k], c.radii[k], 1e-2) << "radius " << k;
        }
    }
    RenderParams easing90;
    Set(PARAM_IRIS_ITERATIONS, 10);
    Set(PARAM_RADII_EASING, 90);
    ASSERT_EQ(ReadSettings(&easing90), PF_Err_NONE);
    EXPECT_FLOAT_EQ(easing90.iris_radii.front(), 10);
    EXPECT_FLOAT_EQ(easing90.iris_radii.back(), 1000);
}

// The separator line of the preset menu stands for Extreme instead of giving empty levels.
TEST_F(RenderSettingsTest, PresetSeparatorActsAsExtreme) {
    Set(PARAM_QUALITY_PRESET, QUALITY_PRESET_BREAK);
    RenderParams pre_render;
    ASSERT_EQ(ReadSettings(&pre_render), PF_Err_NONE);
    EXPECT_EQ(pre_render.quality_presetE, QUALITY_PRESET_EXTREME);
    // Treated as Extreme, so steps and resolution are both 1.
    EXPECT_EQ(pre_render.steps_multiplierF, 1);
    EXPECT_EQ(pre_render.resolutionF, 1);

    PF_EffectWorld output = SizedWorld(64, 48);
    RenderParams render;
    render.output_worldP = &output;
    ASSERT_EQ(ReadSettings(&render), PF_Err_NONE);
    ASSERT_FALSE(render.levels.empty());
    for (const BloomLevel& level : render.levels) {
        // Every level keeps the full 64-pixel width and has a finite stride.
        EXPECT_EQ(level.widthL, 64);
        EXPECT_TRUE(std::isfinite(level.stride_xF));
    }
    EXPECT_EQ(render.quality_presetE, QUALITY_PRESET_CUSTOM);
}

TEST_F(RenderSettingsTest, CustomPresetReadsItsOwnSliders) {
    Set(PARAM_QUALITY_PRESET, QUALITY_PRESET_CUSTOM);
    Set(PARAM_STEPS_MULTIPLIER, 0.8);
    Set(PARAM_RESOLUTION, 60);
    SetDownsample(4);
    RenderParams p;
    ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
    // The custom steps value 0.8 times downsample factor 4 gives 3.2. Resolution 60 % gives 0.6,
    // and radius 1000 / 4 gives 250.
    EXPECT_FLOAT_EQ(p.steps_multiplierF, 3.2f);
    EXPECT_FLOAT_EQ(p.resolutionF, 0.6f);
    EXPECT_EQ(p.radiusF, 250);
}

TEST_F(RenderSettingsTest, DownsampleScalesEveryLength) {
    SetDownsample(2);
    Set(PARAM_AUX_BUFFER_EXPANSION, 101);
    Set(PARAM_ENABLE_PIXEL_ABERRATION, 1);
    Set(PARAM_PIXEL_OFFSET, 3);
    RenderParams p;
    ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
    // Downsample 2 halves the lengths: radius 500, aux expansion 101 to 51 (50.5 becomes 51) and
    // pixel offset 3 to 1.5. The steps multiplier doubles instead, from 0.33 to 0.66.
    EXPECT_EQ(p.downsample_scaleF, 0.5f);
    EXPECT_EQ(p.radiusF, 500);
    EXPECT_FLOAT_EQ(p.steps_multiplierF, 0.66f);
    EXPECT_EQ(p.aux_buffer_expansionL, 51);
    EXPECT_EQ(p.pixel_offsetF, 1.5f);
    EXPECT_EQ(p.aberration_channelsE, ABERRATION_MODE_R_B);
}

TEST_F(RenderSettingsTest, PixelAberrationNeedsAnOffset) {
    Set(PARAM_ENABLE_PIXEL_ABERRATION, 1);
    Set(PARAM_PIXEL_OFFSET, 0);
    RenderParams p;
    ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
    // Aberration that is enabled but has a zero offset stays off.
    EXPECT_EQ(p.aberration_channelsE, ABERRATION_MODE_NONE);
    EXPECT_EQ(p.pixel_offsetF, 0);
}

TEST_F(RenderSettingsTest, GlowAberrationNeedsAMultiplierOtherThanOne) {
    Set(PARAM_ENABLE_GLOW_ABERRATION, 1);
    for (int index : {PARAM_MULTIPLY_RED, PARAM_MULTIPLY_GREEN, PARAM_MULTIPLY_BLUE}) {
        Set(index, 100);
    }
    RenderParams even;
    ASSERT_EQ(ReadSettings(&even), PF_Err_NONE);
    // All three multipliers at 100 % leave aberration off with a maximum of 1; blue at 120 % turns
    // it on with a maximum of 1.2.
    EXPECT_FALSE(even.glow_aberrationB);
    EXPECT_EQ(even.max_channel_multF, 1);

    Set(PARAM_MULTIPLY_BLUE, 120);
    RenderParams uneven;
    ASSERT_EQ(ReadSettings(&uneven), PF_Err_NONE);
    EXPECT_TRUE(uneven.glow_aberrationB);
    EXPECT_FLOAT_EQ(uneven.max_channel_multF, 1.2f);
    EXPECT_FLOAT_EQ(uneven.blue_multF, 1.2f);
}

TEST_F(RenderSettingsTest, AspectAngle) {
    // Degrees are wrapped into one turn before conversion: -90 becomes 270 degrees and 4.712389
    // rad, 450 becomes 90 and 1.5707964, and 720 becomes 0.
    const struct {
        double degrees;
        float radians;
    } kCases[] = {{-90, 4.712389f}, {450, 1.5707964f}, {720, 0}, {37, 0.6457718f}};
    Set(PARAM_ENABLE_ANGLE, 1);
    for (const auto& c : kCases) {
        Set(PARAM_ASPECT_ANGLE, c.degrees);
        RenderParams p;
        ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
        EXPECT_NEAR(p.angle_radiansF, c.radians, 1e-6) << c.degrees << " degrees";
        // An enabled angle switches wrapping to clamp to border.
        EXPECT_EQ(p.wrap_modeE, kWrapClampToBorder);
    }
}

TEST_F(RenderSettingsTest, AspectRatioSplitsTheRadius) {
    Set(PARAM_ASPECT_RATIO, 0.5);
    RenderParams p;
    ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
    EXPECT_EQ(p.aspect_xD, 0.5);
    // The y side gets 2 - 0.5 = 1.5, and each radius scales 1000 by its side, giving 500 and 1500.
    EXPECT_EQ(p.aspect_yD, 1.5);
    EXPECT_EQ(p.radius_xD, 500);
    EXPECT_EQ(p.radius_yD, 1500);
}

TEST_F(RenderSettingsTest, ThresholdSoftnessNeverExceedsTheThreshold) {
    // Smoothness is capped at the threshold, so 30 % with 50 % gives 0.3. A zero threshold gives
    // 0, and zero smoothness under a nonzero threshold becomes 0.001.
    const struct {
        double threshold, smooth;
        float expected;
    } kCases[] = {{0, 50, 0}, {30, 50, 0.3f}, {50, 0, 0.001f}, {50, 20, 0.2f}};
    for (const auto& c : kCases) {
        Set(PARAM_THRESHOLD, c.threshold);
        Set(PARAM_THRESHOLD_SMOOTH, c.smooth);
        RenderParams p;
        ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
        EXPECT_FLOAT_EQ(p.threshold_smoothF, c.expected) << c.threshold << ", " << c.smooth;
    }
}

TEST_F(RenderSettingsTest, ToneMappingAndTintSwitchOffNearZero) {
    Set(PARAM_TONE_MAPPING_OPERATION, TONEMAP_MODE_ACES_FILMIC);
    // A mix of 0.1 switches tone mapping off and 0.2 leaves it on. Tint strength 0.05 switches the
    // tint off, clearing its mix, blend mode and colour, while 0.1 keeps it with a mix of 0.001.
    Set(PARAM_TONE_MAPPING_MIX, 0.1);
    Set(PARAM_TINT_MODE, TINT_MODE_SINGLE);
    Set(PARAM_TINT_STRENGTH, 0.05);
    RenderParams off;
    ASSERT_EQ(ReadSettings(&off), PF_Err_NONE);
    EXPECT_EQ(off.tonemap_modeE, TONEMAP_MODE_NONE);
    EXPECT_EQ(off.tint_modeE, TINT_MODE_NONE);
    EXPECT_EQ(off.tint_mixF, 0);
    EXPECT_EQ(off.tint_blend_modeE, 0);
    EXPECT_EQ(off.tint_color_inner.red, 0);

    Set(PARAM_TONE_MAPPING_MIX, 0.2);
    Set(PARAM_TINT_STRENGTH, 0.1);
    Set(PARAM_TINT_BLEND_MODE, TINT_BLEND_OVERLAY);
    RenderParams on;
    ASSERT_EQ(ReadSettings(&on), PF_Err_NONE);
    EXPECT_EQ(on.tonemap_modeE, TONEMAP_MODE_ACES_FILMIC);
    EXPECT_EQ(on.tint_modeE, TINT_MODE_SINGLE);
    EXPECT_EQ(on.tint_blend_modeE, TINT_BLEND_OVERLAY);
    EXPECT_FLOAT_EQ(on.tint_mixF, 0.001f);
    EXPECT_EQ(on.tint_color_inner.red, 1);
    EXPECT_FLOAT_EQ(on.tint_color_outer.green, 128 / 255.0f);
    EXPECT_EQ(on.tint_color_outer.alpha, 1);
}

TEST_F(RenderSettingsTest, SourceOpacity) {
    // The 8-bit value is consistent with rounding to nearest: 0.2 % gives 0.51 and so 1, and 50 %
    // gives 127.5 and so 128. The float is percent * 0.01.
    const struct {
        double percent;
        int u8;
    } kCases[] = {{100, 255}, {0.2, 1}, {0, 0}, {50, 128}};
    for (const auto& c : kCases) {
        Set(PARAM_SOURCE_OPACITY, c.percent);
        RenderParams p;
        ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
        EXPECT_EQ(p.source_opacity_u8, c.u8) << c.percent;
        EXPECT_FLOAT_EQ(p.source_opacityF, static_cast<float>(c.percent * 0.01));
    }
}

TEST_F(RenderSettingsTest, ManualGamma) {
    const struct {
        double percent;
        float gamma;
        bool correct;
    } kCases[] = {{0, 1, false},
                  {0.8, 1.0096f, false},
                  {1, 1.012f, true},
                  {100, 2.2f, true},
                  {300, 4.6f, true}};
    h().color().working_space_gamma = 1.8f;
    // With auto-detect off, the host's 1.8 is ignored and gamma = 1 + 0.012 * percent. So 0.8
    // gives 1.0096, below the 1.01 needed for correction, 1 gives 1.012, and 300 gives 4.6.
    Set(PARAM_AUTO_DETECT_GAMMA, 0);
    for (const auto& c : kCases) {
        Set(PARAM_GAMMA_CORRECTION, c.percent);
        RenderParams p;
        ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
        EXPECT_FLOAT_EQ(p.scene_gammaF, c.gamma) << c.percent;
        EXPECT_EQ(p.gamma_correctB, c.correct) << c.percent;
    }
}

}  // namespace
