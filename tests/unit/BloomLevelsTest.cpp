#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/BloomLevels.h"
#include "support/Worlds.h"

namespace {

using testing_support::SizedWorld;

// The settings ComputeBloomLevels reads, as InitParams leaves them.
struct BloomCase {
    const char* name;
    double radius;  // the Radius parameter, full-resolution pixels
    float scale;    // downsample factor
    int preset;
    float steps_multiplier;  // before the downsample
    float resolution;
    double aspect;
    A_long width, height;
    // Expected; empty lists and negative numbers are not checked.
    int count;
    float base_radius;
    std::vector<float> scales = {};
    std::vector<float> weights = {};
    std::vector<float> radii = {};  // in each level's own pixels
    std::vector<int> steps_x = {};
    A_long width0 = -1, height0 = -1;
    float stride_x0 = -1, stride_y0 = -1;
};

// clang-format off
const BloomCase kCases[] = {
    // name, Radius, downsample, preset, steps multiplier, resolution, aspect, output size,
    // then the expected count, base radius, scales, weights, radii, steps, level 0 size, strides
    {"Medium100", 100, 1, QUALITY_PRESET_MEDIUM, 0.33f, 0.9f, 1, 1920, 1080, 7, 0.78125f,
     {0.9f, 0.81f, 0.729f, 0.6561f, 0.59049f, 0.531441f, 0.4782969f},
     {1, 1, 1, 1, 1, 0.8f, 0.6190476f},
     {0.703125f, 1.265625f, 2.278125f, 4.100625f, 7.381124f, 13.286023f, 23.914841f},
     {1, 1, 1, 2, 3, 5, 8}, 1728, 972, 0.703125f / 1728, 0.703125f / 972},
    {"Standard1000", 1000, 1, QUALITY_PRESET_STANDARD, 0.5f, 0.9f, 1, 1920, 1080, 10, 0.9765625f,
     {1, 0.9f, 0.81f, 0.729f, 0.6561f, 0.59049f, 0.531441f, 0.4782969f, 0.43046721f, 0.387420489f},
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}, {}, 1920, 1080},
    {"Extreme100", 100, 1, QUALITY_PRESET_EXTREME, 1, 1, 1, 1920, 1080, 7, 0.78125f,
     {1, 1, 1, 1, 1, 1, 1}, {0.15625f, 0.3125f, 0.625f, 1, 1, 1, 1}, {}, {}, 1920, 1080},
    {"Radius2", 2, 1, QUALITY_PRESET_MEDIUM, 0.33f, 0.9f, 1, 1920, 1080, 1, 1, {0.9f}, {1}},
    {"Radius1_5", 1.5, 1, QUALITY_PRESET_HIGH, 0.5f, 0.97f, 1, 64, 64, 1, 0.75f, {1}, {1}},
    {"Radius0", 0, 1, QUALITY_PRESET_MEDIUM, 0.33f, 0.9f, 1, 1920, 1080, 1, 0, {0.9f}, {1}, {0},
     {1}},
    // The float nearest 0.8 lies above it, so the products are rounded up past 1536 and 864.
    {"Draft1920", 100, 1, QUALITY_PRESET_DRAFT, 0.25f, 0.8f, 1, 1920, 1080, 7, 0.78125f,
     {}, {}, {}, {}, 1537, 865},
    {"Custom", 100, 1, QUALITY_PRESET_CUSTOM, 0.5f, 0.75f, 1, 1920, 1080, 7, 0.78125f,
     {0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f}, {1, 1, 1, 1, 1, 1, 1}, {}, {}, 1440, 810},
    // The weights use the full-resolution radius.
    {"HalfResolution30", 30, 0.5f, QUALITY_PRESET_MEDIUM, 0.33f, 0.9f, 1, 960, 540, 4, 0.9375f,
     {}, {1, 1, 0.75f, 0.4545455f}},
    {"Low4", 4, 1, QUALITY_PRESET_LOW, 0.25f, 0.85f, 1, 64, 64, 2, 1, {0.85f, 0.7225f}, {1, 0.2f}},
};
// clang-format on

void PrintTo(const BloomCase& c, std::ostream* os) {
    *os << c.name;
}

class BloomLevelsTest : public ::testing::TestWithParam<BloomCase> {};

TEST_P(BloomLevelsTest, MatchesTheTable) {
    const BloomCase& c = GetParam();
    PF_EffectWorld output = {};
    output.width = c.width;
    output.height = c.height;
    RenderParams p;
    p.output_worldP = &output;
    p.downsample_scaleF = c.scale;
    p.radiusF = static_cast<float>(c.radius * c.scale);
    p.level_countL = 10;
    p.quality_presetE = c.preset;
    p.resolutionF = c.resolution;
    p.steps_multiplierF = static_cast<float>((1.0 / c.scale) * c.steps_multiplier);
    p.aspect_xD = c.aspect;
    p.aspect_yD = std::fabs(2 - c.aspect);

    ASSERT_EQ(ComputeBloomLevels(&p), PF_Err_NONE);
    ASSERT_EQ(p.level_countL, c.count);
    ASSERT_EQ(p.levels.size(), static_cast<size_t>(c.count));
    EXPECT_FLOAT_EQ(p.radiusF, c.base_radius);
    EXPECT_NE(p.quality_presetE, QUALITY_PRESET_EXTREME);
    for (size_t j = 0; j < p.levels.size(); ++j) {
        const BloomLevel& l = p.levels[j];
        SCOPED_TRACE("level " + std::to_string(j));
        EXPECT_GE(l.steps_xL, 1);
        EXPECT_GE(l.steps_yL, 1);
        EXPECT_EQ(l.widthL,
                  static_cast<int32_t>(std::ceil(c.width * static_cast<double>(l.scaleF))));
        // Before the scaling to the level's pixels the radius doubles from level to level.
        if (j > 0 && c.preset != QUALITY_PRESET_EXTREME) {
            EXPECT_FLOAT_EQ(l.radiusF / l.scaleF,
                            2 * p.levels[j - 1].radiusF / p.levels[j - 1].scaleF);
        }
        if (j < c.scales.size()) {
            EXPECT_NEAR(l.scaleF, c.scales[j], 1e-6);
        }
        if (j < c.weights.size()) {
            EXPECT_NEAR(l.weightF, c.weights[j], 1e-6);
        }
        if (j < c.radii.size()) {
            EXPECT_NEAR(l.radiusF, c.radii[j], 1e-5);
        }
        if (j < c.steps_x.size()) {
            EXPECT_EQ(l.steps_xL, c.steps_x[j]);
            EXPECT_EQ(l.steps_yL, c.steps_x[j]);
        }
    }
    if (c.width0 >= 0) {
        EXPECT_EQ(p.levels[0].widthL, c.width0);
        EXPECT_EQ(p.levels[0].heightL, c.height0);
    }
    if (c.stride_x0 >= 0) {
        EXPECT_FLOAT_EQ(p.levels[0].stride_xF, c.stride_x0);
        EXPECT_FLOAT_EQ(p.levels[0].stride_yF, c.stride_y0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BloomLevelsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

void SetMedium(RenderParams* params, PF_EffectWorld* output, double aspect, float radius) {
    RenderParams& p = *params;
    p.output_worldP = output;
    p.downsample_scaleF = 1;
    p.radiusF = radius;
    p.level_countL = 10;
    p.quality_presetE = QUALITY_PRESET_MEDIUM;
    p.resolutionF = 0.9f;
    p.steps_multiplierF = 0.33f;
    p.aspect_xD = aspect;
    p.aspect_yD = std::fabs(2 - aspect);
}

// A radius of 0 gives one level that blurs nothing.
TEST(BloomLevels, RadiusZeroHasStridesOfZero) {
    PF_EffectWorld output = SizedWorld(64, 32);
    RenderParams p;
    SetMedium(&p, &output, 1, 0);
    ComputeBloomLevels(&p);
    ASSERT_EQ(p.levels.size(), 1u);
    EXPECT_EQ(p.levels[0].stride_xF, 0);
    EXPECT_EQ(p.levels[0].stride_yF, 0);
}

// At aspect 2 the glow spreads only sideways.
TEST(BloomLevels, AspectTwoHasNoVerticalSpread) {
    PF_EffectWorld output = SizedWorld(1920, 1080);
    RenderParams p;
    SetMedium(&p, &output, 2, 100);
    ComputeBloomLevels(&p);
    ASSERT_EQ(p.levels.size(), 7u);
    for (const BloomLevel& l : p.levels) {
        EXPECT_EQ(l.radius_yD, 0);
        EXPECT_EQ(l.steps_yL, 1);
        EXPECT_EQ(l.stride_yF, 0);
        EXPECT_DOUBLE_EQ(l.radius_xD, 2.0 * l.radiusF);
    }
}

// An output without pixels is a valid answer of pre-render: its levels have no pixels and no
// infinite strides.
TEST(BloomLevels, EmptyOutputGivesEmptyLevelsWithFiniteStrides) {
    PF_EffectWorld output = SizedWorld(0, 40);
    RenderParams p;
    SetMedium(&p, &output, 1, 100);
    ComputeBloomLevels(&p);
    ASSERT_EQ(p.levels.size(), 7u);
    for (const BloomLevel& l : p.levels) {
        EXPECT_EQ(l.widthL, 0);
        EXPECT_EQ(l.stride_xF, 0);
        EXPECT_TRUE(std::isfinite(l.stride_yF));
        EXPECT_GT(l.stride_yF, 0);
    }
}

}  // namespace
