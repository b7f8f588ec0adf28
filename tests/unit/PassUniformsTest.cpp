// The uniform values each pass gets from the render settings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/PassUniforms.h"
#include "support/Worlds.h"

namespace {

using testing_support::SizedWorld;

// If the name is missing, a failure is recorded and NaN is returned, so the caller's comparison
// also fails rather than reading past the map's end.
float F(const UniformMap& u, const std::string& name, int word = 0) {
    const auto it = u.find(name);
    EXPECT_NE(it, u.end()) << name;
    return it == u.end() ? NAN : PayloadFloat(it->second, word);
}

// The payload is also required to be typed as an int, so a float stored where the shader expects
// an int fails here.
int I(const UniformMap& u, const std::string& name) {
    const auto it = u.find(name);
    EXPECT_NE(it, u.end()) << name;
    if (it == u.end()) {
        return -1;
    }
    EXPECT_EQ(it->second.type, UNIFORM_INT) << name;
    return PayloadInt(it->second, 0);
}

// at() throws on a missing name, ending the test rather than comparing garbage.
UniformType Kind(const UniformMap& u, const std::string& name) {
    return u.at(name).type;
}

TEST(PassUniforms, PreProcessTakesTheSettingsAndMeasuresTheOffsetInOutputTexels) {
    // With a 100 by 50 output, a 2-pixel offset becomes 2 / 100 = 0.02 in u and 2 / 50 = 0.04 in
    // v.
    PF_EffectWorld output = SizedWorld(100, 50);
    RenderParams p;
    p.output_worldP = &output;
    p.saturation_biasF = -0.5f;
    p.thresholdF = 0.8f;
    p.threshold_smoothF = 0.1f;
    p.exposureF = 3;
    p.gamma_correctB = true;
    p.scene_gammaF = 2.2f;
    p.blend_modeE = BLEND_MODE_SCREEN;
    p.view_modeE = VIEW_INPUT;
    p.aberration_channelsE = ABERRATION_MODE_R_B;
    p.pixel_offsetF = 2;
    p.simplified_exposureB = true;
    UniformMap u;
    u["satBiasF"] = UniformFloat(9);  // replaced, not kept
    SetPreProcUniforms(u, p);
    // Exactly the eleven names checked below, and no others.
    EXPECT_EQ(u.size(), 11u);
    EXPECT_FLOAT_EQ(F(u, "satBiasF"), -0.5f);
    EXPECT_FLOAT_EQ(F(u, "threshold"), 0.8f);
    EXPECT_FLOAT_EQ(F(u, "thresholdSmooth"), 0.1f);
    EXPECT_FLOAT_EQ(F(u, "exposure"), 3);
    EXPECT_EQ(I(u, "gammaCorrect"), 1);
    EXPECT_FLOAT_EQ(F(u, "custom_gammaF"), 2.2f);
    EXPECT_EQ(I(u, "blendModeE"), BLEND_MODE_SCREEN);
    EXPECT_EQ(I(u, "viewE"), VIEW_INPUT);
    EXPECT_EQ(I(u, "aberration_modeE"), ABERRATION_MODE_R_B);
    EXPECT_EQ(Kind(u, "aberration_amountF"), UNIFORM_VEC2);
    EXPECT_FLOAT_EQ(F(u, "aberration_amountF", 0), 0.02f);
    EXPECT_FLOAT_EQ(F(u, "aberration_amountF", 1), 0.04f);
    EXPECT_EQ(I(u, "simple_exposureB"), 1);
    EXPECT_EQ(Kind(u, "threshold"), UNIFORM_FLOAT);
}

// Each colour's first component is dropped, and the next three become the vec3. In single mode the
// outer colour is zero whatever it was set to. In multi mode, channels at or above zero pass
// unchanged and negative ones become 0.
TEST(PassUniforms, PostProcessTintColours) {
    const struct {
        int tint_mode;
        PF_PixelFloat inner, outer;
        float want_inner[3], want_outer[3];
        int multi;
    } kCases[] = {
        {TINT_MODE_SINGLE, {1, 0.5f, 0.25f, 1}, {1, 1, 1, 1}, {0.5f, 0.25f, 1}, {0, 0, 0}, 0},
        {TINT_MODE_MULTI, {1, 0.5f, 0.25f, 1}, {1, 0, 1, 0.5f}, {0.5f, 0.25f, 1}, {0, 1, 0.5f}, 1},
        // Below black there is no power to raise: each such channel is black.
        {TINT_MODE_MULTI, {1, -0.5f, 0.25f, -1}, {1, 0.2f, -3, 0}, {0, 0.25f, 0}, {0.2f, 0, 0}, 1},
    };
    for (const auto& c : kCases) {
        RenderParams p;
        p.tint_modeE = c.tint_mode;
        p.tint_color_inner = c.inner;
        p.tint_color_outer = c.outer;
        UniformMap u;
        SetPostProcUniforms(u, p);
        EXPECT_EQ(I(u, "tintMultiB"), c.multi);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_FLOAT_EQ(F(u, "tintColor", ch), c.want_inner[ch]) << c.tint_mode << " " << ch;
            EXPECT_FLOAT_EQ(F(u, "tintColorOuter", ch), c.want_outer[ch]) << ch;
        }
    }
}

TEST(PassUniforms, PostProcessTakesTheSettings) {
    RenderParams p;
    p.simplified_exposureB = true;
    p.gamma_correctB = false;
    p.scene_gammaF = 1.0f;
    p.blend_modeE = BLEND_MODE_ADD;
    p.exposureF = 2;
    p.tint_mixF = 1.5f;
    p.tonemap_mixF = 0.25f;
    p.tonemap_modeE = TONEMAP_MODE_HABLE;
    p.tint_blend_modeE = TINT_BLEND_SOFT_LIGHT;
    UniformMap u;
    SetPostProcUniforms(u, p);
    // The post pass uses its own names: "blendMode" rather than the pre pass's "blendModeE",
    // "clampMixF" for the tone-map mix and "tintMode" for the tint blend mode.
    EXPECT_EQ(u.size(), 12u);
    EXPECT_EQ(I(u, "simple_exposureB"), 1);
    EXPECT_EQ(I(u, "gammaCorrect"), 0);
    EXPECT_FLOAT_EQ(F(u, "custom_gammaF"), 1);
    EXPECT_EQ(I(u, "blendMode"), BLEND_MODE_ADD);
    EXPECT_EQ(u.count("blendModeE"), 0u);
    EXPECT_FLOAT_EQ(F(u, "exposure"), 2);
    EXPECT_FLOAT_EQ(F(u, "tintMix"), 1.5f);
    EXPECT_FLOAT_EQ(F(u, "clampMixF"), 0.25f);
    EXPECT_EQ(I(u, "tonemapE"), TONEMAP_MODE_HABLE);
    EXPECT_EQ(I(u, "tintMode"), TINT_BLEND_SOFT_LIGHT);
    EXPECT_EQ(Kind(u, "tintColor"), UNIFORM_VEC3);
}

// Only level 1 is filled in, and level 0 stays default. A call with level index 1 can only see
// these numbers if the index is honoured.
void SetBlurSettings(RenderParams& p) {
    BloomLevel level = {};
    level.widthL = 40;
    level.heightL = 20;
    level.steps_xL = 7;
    level.steps_yL = 3;
    level.stride_xF = 0.125f;
    level.stride_yF = 0.25f;
    level.weightF = 0.6f;
    p.levels = {BloomLevel{}, level};
    p.steps_multiplierF = 0.5f;
    p.red_multF = 1.5f;
    p.green_multF = 0.5f;
    p.blue_multF = 2;
    p.glow_aberrationB = true;
    p.debug_viewE = DEBUG_VIEW_NONE;
}

TEST(PassUniforms, BlurPassesOfALevel) {
    RenderParams p;
    SetBlurSettings(p);
    const struct {
        bool width_pass;
        float steps, fade, stride_x, stride_y;
        int width_flag;
    } kCases[] = {{true, 7, 0.6f, 0.125f, 0, 1}, {false, 3, 1, 0, 0.25f, 0}};
    for (const auto& c : kCases) {
        UniformMap u;
        SetBlurUniforms(u, p, c.width_pass, 1);
        EXPECT_EQ(u.size(), 11u);
        EXPECT_FLOAT_EQ(F(u, "STEPS"), c.steps);
        EXPECT_FLOAT_EQ(F(u, "fadeMultiplier"), c.fade);
        EXPECT_FLOAT_EQ(F(u, "strideX"), c.stride_x);
        EXPECT_FLOAT_EQ(F(u, "strideY"), c.stride_y);
        EXPECT_EQ(I(u, "isBlurWidthB"), c.width_flag);
        EXPECT_EQ(I(u, "isAngleB"), 0);
        EXPECT_EQ(I(u, "bypassB"), 0);
        EXPECT_EQ(I(u, "is_glow_aberrationB"), 1);
        EXPECT_FLOAT_EQ(F(u, "redMultF"), 1.5f);
        EXPECT_FLOAT_EQ(F(u, "greenMultF"), 0.5f);
        EXPECT_FLOAT_EQ(F(u, "blueMultF"), 2);
    }
}

// Along an angle one step is one texel of the level over the steps multiplier; the second pass
// runs along the angle plus 1.5708, which leaves a trace of the first direction at 0.
TEST(PassUniforms, BlurAlongAnAngle) {
    RenderParams p;
    SetBlurSettings(p);
    p.angle_enabledB = true;
    p.angle_radiansF = 0;
    UniformMap first;
    SetBlurUniforms(first, p, true, 1);
    // With the angle on, the strides no longer come from the level's stride fields. For example, 1
    // / 40 / 0.5 = 0.05 along x at angle 0.
    EXPECT_EQ(I(first, "isAngleB"), 1);
    EXPECT_FLOAT_EQ(F(first, "strideX"), 1.0f / 40 / 0.5f);
    EXPECT_FLOAT_EQ(F(first, "strideY"), 0);
    UniformMap second;
    SetBlurUniforms(second, p, false, 1);
    EXPECT_FLOAT_EQ(F(second, "strideX"), static_cast<float>(std::cos(1.5708) / 40 / 0.5));
    // 1.5708 is slightly more than a quarter turn, so its cosine is a tiny negative number rather
    // than 0.
    EXPECT_LT(F(second, "strideX"), 0);
    // 1 / 20 / 0.5 = 0.1, taken from the level's height.
    EXPECT_FLOAT_EQ(F(second, "strideY"), static_cast<float>(std::sin(1.5708) / 20 / 0.5));
}

// Each blur debug view bypasses the other direction's pass, so only the named direction's blur
// shows. With no debug view, neither pass is bypassed.
TEST(PassUniforms, DebugViewsBypassOnePass) {
    const struct {
        int debug_view;
        int width_bypass, height_bypass;
    } kCases[] = {{DEBUG_VIEW_BLUR_W, 0, 1}, {DEBUG_VIEW_BLUR_H, 1, 0}, {DEBUG_VIEW_NONE, 0, 0}};
    RenderParams p;
    SetBlurSettings(p);
    for (const auto& c : kCases) {
        p.debug_viewE = c.debug_view;
        UniformMap width;
        UniformMap height;
        SetBlurUniforms(width, p, true, 0);
        SetBlurUniforms(height, p, false, 0);
        EXPECT_EQ(I(width, "bypassB"), c.width_bypass) << c.debug_view;
        EXPECT_EQ(I(height, "bypassB"), c.height_bypass) << c.debug_view;
    }
}

}  // namespace
