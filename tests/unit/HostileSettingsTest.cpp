// Render settings and placements from whatever a host sends: no wrap-round, no NaN turned into an
// int (the sanitizer build checks every conversion), every derived number finite.
#include <cmath>

#include "render/LayerXform.h"
#include "render/Rects.h"
#include "support/HostileValues.h"
#include "support/InProcessHost.h"
#include "support/Worlds.h"

namespace {

using testing_support::InProcessHostTest;
using testing_support::SizedWorld;

using testing_support::kInf;
using testing_support::kNaN;
// The limits of A_long, used below as the values every out-of-range conversion must saturate to.
constexpr A_long kMax = testing_support::kLongMax;
constexpr A_long kMin = testing_support::kLongMin;

TEST(RectArithmetic, ClampsToTheIntRangeAndNaNToZero) {
    // NaN goes to zero, infinities and magnitudes past the range saturate, and in-range fractions
    // truncate toward zero, so -2.5 gives -2 and 7.9 gives 7.
    const std::pair<double, A_long> cases[] = {
        {kNaN, 0},      {kInf, kMax},         {-kInf, kMin}, {1e300, kMax},
        {-1e300, kMin}, {2147483647.0, kMax}, {-2.5, -2},    {7.9, 7},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(ClampToLong(value), expected) << value;
    }
    // The 64-bit overload saturates as well: one past either end gives that end, not a wrapped
    // value.
    EXPECT_EQ(ClampToLong(int64_t{kMax} + 1), kMax);
    EXPECT_EQ(ClampToLong(int64_t{kMin} - 1), kMin);

    // Edges within 5 of the range ends, grown by 100, would pass the int limits; the expected rect
    // has every edge at an end of the range and none wrapped.
    const PF_LRect grown = GrowRect(PF_LRect{kMin + 5, -10, kMax - 5, 10}, 100, kMax);
    EXPECT_EQ(grown.left, kMin);
    EXPECT_EQ(grown.top, kMin);
    EXPECT_EQ(grown.right, kMax);
    EXPECT_EQ(grown.bottom, kMax);
}

TEST(LayerXformLimits, OriginsAtOppositeEndsGiveAFiniteMatrix) {
    // Origins at opposite ends of the range are 2^32 - 1 apart, which no 32-bit difference can
    // hold, yet every one of the sixteen matrix entries must stay finite.
    PF_EffectWorld source = SizedWorld(16, 8, kMin, kMin);
    PF_EffectWorld output = SizedWorld(16, 8, kMax, kMax);
    RenderParams p;
    p.glow_source_worldP = &source;
    p.output_worldP = &output;
    ComputeLayerXform(&p);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_TRUE(std::isfinite(p.xform_matrix[c][r])) << c << "," << r;
        }
    }
}

class HostileSettingsTest : public InProcessHostTest {
  protected:
    // Writes the double straight into the slider's value, so values no slider range allows reach
    // ReadSettings as they stand.
    void SetFloat(int index, double value) { params().at(index).u.fs_d.value = value; }
};

// Every float setting NaN, in each preset, for a render with an output world: the levels and
// every derived number are those of finite settings.
TEST_F(HostileSettingsTest, NaNInEveryFloatParameterGivesFiniteLevels) {
    // Only float sliders are poisoned; popups and other types keep their defaults, so the preset
    // can still be set below.
    for (int index = 0; index < params().count(); ++index) {
        if (params().at(index).param_type == PF_Param_FLOAT_SLIDER) {
            SetFloat(index, kNaN);
        }
    }
    for (const int32_t preset :
         {QUALITY_PRESET_DRAFT, QUALITY_PRESET_EXTREME, QUALITY_PRESET_CUSTOM}) {
        ASSERT_TRUE(params().SetValue(PARAM_QUALITY_PRESET, preset));
        PF_EffectWorld output = SizedWorld(64, 48);
        RenderParams p;
        p.output_worldP = &output;
        // A NaN setting must still give at least one level with finite sizes and at least one step
        // on each axis.
        ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
        ASSERT_FALSE(p.levels.empty()) << preset;
        for (const BloomLevel& level : p.levels) {
            EXPECT_TRUE(std::isfinite(level.radiusF) && std::isfinite(level.stride_xF) &&
                        std::isfinite(level.stride_yF) && std::isfinite(level.weightF))
                << preset;
            EXPECT_GE(level.steps_xL, 1);
            EXPECT_GE(level.steps_yL, 1);
        }
        EXPECT_TRUE(std::isfinite(p.radiusF) && std::isfinite(p.exposureF) &&
                    std::isfinite(p.thresholdF) && std::isfinite(p.scene_gammaF) &&
                    std::isfinite(p.source_opacityF))
            << preset;
        // Frees each preset's levels before the next ReadSettings fills a fresh RenderParams.
        DestroyRenderParams(&p);
    }
}

// A radius far past its range and a downsample of nothing: sizes and steps stay in the int range.
TEST_F(HostileSettingsTest, HugeRadiusAndZeroDownsampleKeepLevelsInRange) {
    SetFloat(PARAM_RADIUS, 1e30);
    ASSERT_TRUE(params().SetValue(PARAM_QUALITY_PRESET, QUALITY_PRESET_EXTREME));
    // A downsample of 0/1 must read as no downsampling, scale 1, rather than a zero scale.
    in().downsample_x = in().downsample_y = {0, 1};
    // The largest output world the int range allows, so sizes derived from it can overflow if not
    // clamped.
    PF_EffectWorld output = SizedWorld(kMax, kMax);
    RenderParams p;
    p.output_worldP = &output;
    ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
    EXPECT_EQ(p.downsample_scaleF, 1.0f);
    for (const BloomLevel& level : p.levels) {
        EXPECT_GE(level.steps_xL, 1);
        EXPECT_GE(level.widthL, 0);
    }
    // An opacity far past 100 saturates the 8-bit opacity at 255 rather than wrapping.
    params().at(PARAM_SOURCE_OPACITY).u.fs_d.value = 1e6;
    RenderParams opaque;
    ASSERT_EQ(ReadSettings(&opaque), PF_Err_NONE);
    EXPECT_EQ(opaque.source_opacity_u8, 255);
    DestroyRenderParams(&p);
}

}  // namespace
