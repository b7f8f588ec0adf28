// The CPU reference that the GPU passes are held to, checked against worked values of the effect's
// maths, so that the shaders and the reference cannot share a mistake unnoticed.
#include <gtest/gtest.h>

#include <cmath>

#include "support/ShaderReference.h"

namespace {

using namespace shader_reference;

void ExpectColour(const Colour& got, const Colour& want, double tolerance) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
    }
}

TEST(ShaderReference, ThresholdAndSaturationBias) {
    PreProcessSettings s;
    s.threshold = 0.5;
    s.threshold_smooth = 0.1;
    const Colour none = {0.0, 0.0, 0.0};
    // At the threshold a channel is halved; at either end of the knee it is kept or dropped.
    // Results come out as (green, blue, red).
    ExpectColour(PreProcessPixel({0.5, 0.6, 0.4}, none, none, s), {0.6, 0.0, 0.25}, 1e-12);
    EXPECT_DOUBLE_EQ(SaturationMeasure({2.0, 2.0, 2.0}), 0.5);
    EXPECT_DOUBLE_EQ(SaturationMeasure({1.0, 0.5, 0.0}), 1.0);
    EXPECT_DOUBLE_EQ(SaturationMeasure({0.5, 0.5, 0.25}), 0.5);
    EXPECT_DOUBLE_EQ(SaturationMeasure({0.0, 0.0, 0.0}), 0.0);
    // The bright neutral colour measures 0.5, the middle of the knee: the copy is halved.
    s.sat_bias = 1.0;
    ExpectColour(PreProcessPixel({2.0, 2.0, 2.0}, none, none, s), {1.0, 1.0, 1.0}, 1e-12);
    // Biased towards neutral colours, a fully saturated one is dropped whatever its brightness.
    s.sat_bias = -1.0;
    ExpectColour(PreProcessPixel({3.0, 0.0, 0.0}, none, none, s), {0.0, 0.0, 0.0}, 1e-12);
    // Without a threshold there is no bias either; negatives go.
    s.threshold = 0.0;
    s.threshold_smooth = 0.0;
    ExpectColour(PreProcessPixel({-1.0, 0.2, 3.0}, none, none, s), {0.2, 3.0, 0.0}, 1e-12);
    // A threshold of 0.0005 with its smoothness capped at the threshold: the knee is 0 to 0.001.
    s.threshold = 0.0005;
    s.threshold_smooth = 0.0005;
    s.sat_bias = 0.0;
    ExpectColour(PreProcessPixel({0.001, 0.0005, 0.0}, none, none, s), {0.00025, 0.0, 0.001},
                 1e-12);
}

TEST(ShaderReference, ClampGammaAndAberration) {
    PreProcessSettings s;
    s.blend_mode = 1;
    s.gamma_correct = true;
    s.gamma = 2.2;
    const Colour none = {0.0, 0.0, 0.0};
    ExpectColour(PreProcessPixel({3.0, 0.5, 0.0}, none, none, s), {std::pow(0.5, 2.2), 0.0, 1.0},
                 1e-12);
    s.blend_mode = 2;
    ExpectColour(PreProcessPixel({3.0, 0.5, 0.0}, none, none, s),
                 {std::pow(0.5, 2.2), 0.0, std::pow(3.0, 2.2)}, 1e-9);
    s.view = 2;  // the Glow Input view: source order, neither clamp nor gamma
    s.blend_mode = 1;
    ExpectColour(PreProcessPixel({3.0, 0.5, 0.0}, none, none, s), {3.0, 0.5, 0.0}, 1e-12);

    const Colour here = {1.0, 2.0, 3.0}, ahead = {4.0, 5.0, 6.0}, behind = {7.0, 8.0, 9.0};
    PreProcessSettings a;
    a.view = 2;
    a.aberration_mode = 1;
    ExpectColour(PreProcessPixel(here, ahead, behind, a), {4.0, 8.0, 3.0}, 0.0);
    a.aberration_mode = 2;
    ExpectColour(PreProcessPixel(here, ahead, behind, a), {4.0, 2.0, 9.0}, 0.0);
    a.aberration_mode = 3;
    ExpectColour(PreProcessPixel(here, ahead, behind, a), {1.0, 5.0, 9.0}, 0.0);
}

TEST(ShaderReference, ToneMappingOperators) {
    struct Case {
        int mode;
        double in;
        double out;
        double tolerance;
    };
    const Case cases[] = {
        {3, 0.0, 0.0, 1e-12},   {3, 1.0, 0.8038, 1e-4},   {3, 10.0, 1.0, 1e-12},
        {4, 0.004, 0.0, 1e-12}, {4, 1.0, 0.684, 1e-3},    {5, 5.6, 1.0, 1e-12},
        {5, 1.0, 0.493, 1e-3},  {5, 10.0, 1.109, 1e-3},   {6, 1.0, 0.5, 1e-12},
        {7, 4.0, 1.0, 1e-12},   {7, 1.0, 0.53125, 1e-12}, {1, 7.0, 7.0, 0.0},
        {8, 7.0, 7.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ToneMapOperator({c.in, c.in, c.in}, c.mode)[0], c.out, c.tolerance)
            << "mode " << c.mode << " of " << c.in;
    }
    ExpectColour(ToneMapOperator({1.0, 0.0, 0.0}, 9), {0.8326, 0.0452, 0.0452}, 1e-4);
    ExpectColour(ToneMapOperator({1.0, 1.0, 1.0}, 9), {1.0, 1.0, 1.0}, 1e-12);

    PostProcessSettings s;
    s.tonemap = 6;
    s.tonemap_mix = 0.5;
    ExpectColour(ToneMap({1.0, 1.0, 1.0}, s), {0.75, 0.75, 0.75}, 1e-12);
    s.tonemap_mix = 0.005;  // too little to run at all
    ExpectColour(PostProcessPixel({1.0, 1.0, 1.0}, s), {1.0, 1.0, 1.0}, 0.0);
}

TEST(ShaderReference, TintBlends) {
    PostProcessSettings s;
    s.tint_mix = 1.0;
    s.tint_blend = 1;
    s.tint_inner = {1.0, 0.0, 0.0};
    ExpectColour(Tint({0.7, 0.7, 0.7}, s), {0.7, 0.0, 0.0}, 1e-12);

    // Duocolor: a quarter-strength glow is 75 % inner and 25 % outer; at 1 or more, outer alone.
    s.tint_duocolor = true;
    s.tint_inner = {0.8, 0.8, 0.8};
    s.tint_outer = {0.4, 0.4, 0.4};
    ExpectColour(Tint({0.25, 2.0, 1.0}, s), {0.25 * (0.75 * 0.8 + 0.25 * 0.4), 0.8, 0.4}, 1e-12);

    // Soft light caps the glow at 1 first, and softLight(1, b) is 1.
    s.tint_duocolor = false;
    s.tint_blend = 3;
    s.tint_mix = 0.5;
    s.tint_inner = {0.2, 0.6, 1.0};
    ExpectColour(Tint({3.0, 3.0, 3.0}, s), {1.0, 1.0, 1.0}, 1e-12);

    // Overlay through display gamma: a mid-grey glow under white becomes white.
    s.tint_blend = 2;
    s.tint_mix = 1.0;
    s.tint_inner = {1.0, 1.0, 1.0};
    ExpectColour(Tint({std::pow(0.5, 1 / 0.45), 0.0, 1.0}, s), {1.0, 0.0, 1.0}, 1e-12);

    // A strength past 100 % extrapolates, but not below 0.
    s.tint_blend = 1;
    s.tint_mix = 2.0;
    s.tint_inner = {0.0, 1.0, 0.8};
    ExpectColour(Tint({0.5, 0.5, 0.5}, s), {0.0, 0.5, 0.3}, 1e-12);
}

TEST(ShaderReference, BlurWeights) {
    // One step: the outer taps weigh about 0.00024 against 1 at the centre.
    EXPECT_NEAR(BlurWeight(1.0), 0.00024, 0.00001);
    EXPECT_DOUBLE_EQ(BlurWeight(0.0), 1.0);
    Image impulse(5, 1);
    impulse.at(2, 0) = {1.0, 1.0, 1.0};
    BlurSettings s;
    s.steps = 1;
    s.stride_x = 1.0 / 5;
    const Image blurred = Blur(impulse, s, Edge::kBorder);
    const double total = 1.0 + 2.0 * BlurWeight(1.0);
    EXPECT_NEAR(blurred.at(2, 0)[0], 1.0 / total, 1e-12);
    EXPECT_NEAR(blurred.at(1, 0)[0], BlurWeight(1.0) / total, 1e-12);
    EXPECT_NEAR(blurred.at(0, 0)[0], 0.0, 1e-12);
    // 2.5 steps take six taps at -2.5 ... 2.5, none at the centre; half a texel apart they sit
    // 0.25, 0.75 and 1.25 texels either side.
    s.glow_aberration = true;
    s.steps = 5;
    s.green_mult = 0.5;
    s.stride_x = 0.5 / 5;
    const Image aberrated = Blur(impulse, s, Edge::kBorder);
    const double w1 = BlurWeight(0.5 / 2.5), w3 = BlurWeight(1.5 / 2.5), w5 = BlurWeight(1.0);
    EXPECT_NEAR(aberrated.at(2, 0)[0], (w1 * 0.75 + w3 * 0.25) / (w1 + w3 + w5), 1e-12);
}

}  // namespace
