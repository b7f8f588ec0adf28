// The Lens Iris driver: which level each iteration blurs, the glow of a flat field, the glow
// input in its place, cancels, and how many iteration targets live at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "IrisDriverFixture.h"
#include "render/IrisLevels.h"
#include "support/GLTestSupport.h"
#include "support/GlowReference.h"
#include "support/ShaderTestSupport.h"

namespace {

using shader_reference::Image;
using testing_support::Flat;
using testing_support::Frame;
using testing_support::IrisDriverTest;

TEST(IrisLevels, EachIterationsLevelAndTheLevelsBuilt) {
    const struct {
        A_long w, h;
        int iterations, preset;
        std::vector<int> levels;
        std::vector<std::pair<A_long, A_long>> sizes;
    } kCases[] = {
        {1000,
         600,
         10,
         QUALITY_PRESET_MEDIUM,
         {1, 1, 1, 1, 2, 2, 2, 2, 3, 3},
         {{1000, 600}, {500, 300}, {250, 150}, {125, 75}}},
        {1920,
         1080,
         10,
         QUALITY_PRESET_STANDARD,
         {0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
         {{1920, 1080}, {960, 540}}},
        {80, 90, 5, QUALITY_PRESET_DRAFT, {1, 1, 1, 1, 1}, {{80, 90}, {40, 45}}},  // U = 2
        {101, 81, 3, QUALITY_PRESET_LOW, {1, 1, 1}, {{101, 81}, {51, 41}}},        // rounded up
        {3840,
         2160,
         20,
         QUALITY_PRESET_EXTREME,
         std::vector<int>(20, 0),
         {{3840, 2160}, {1920, 1080}}},
        {500, 500, 1, QUALITY_PRESET_HIGH, {0}, {{500, 500}}},
        {500, 500, 4, 99, {0, 1, 2, 3}, {{500, 500}, {250, 250}, {125, 125}, {63, 63}}},
        // Too small for a second level (under 40, and under 20 where the logarithm is of 0).
        {39, 200, 6, QUALITY_PRESET_DRAFT, std::vector<int>(6, 0), {{39, 200}}},
        {19, 19, 3, QUALITY_PRESET_LOW, {0, 0, 0}, {{19, 19}}},
        {1, 1, 2, QUALITY_PRESET_MEDIUM, {0, 0}, {{1, 1}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const IrisPlan plan = PlanIrisLevels(c.w, c.h, c.iterations, c.preset);
        EXPECT_EQ(plan.iteration_level, c.levels);
        ASSERT_EQ(plan.levels.size(), c.sizes.size());
        for (size_t k = 0; k < c.sizes.size(); ++k) {
            EXPECT_EQ(plan.levels[k].width, c.sizes[k].first) << k;
            EXPECT_EQ(plan.levels[k].height, c.sizes[k].second) << k;
            EXPECT_FLOAT_EQ(plan.levels[k].scale, std::pow(0.5f, static_cast<float>(k)));
        }
    }
}

// A flat field stays flat through every level and iris blur, so the iterations add up to a
// closed form: Add gives n times the glow input, Screen 1 - (1 - v)^n.
TEST_F(IrisDriverTest, AFlatFieldAddsUpItsIterations) {
    const struct {
        int blend, iterations, preset;
        PF_PixelFormat format;
        A_long w, h;
    } kCases[] = {
        {BLEND_MODE_ADD, 6, QUALITY_PRESET_STANDARD, PF_PixelFormat_ARGB128, 96,
         80},  // 0 0 0 0 0 1
        {BLEND_MODE_SCREEN, 6, QUALITY_PRESET_DRAFT, PF_PixelFormat_ARGB128, 96, 80},  // all 1
        {BLEND_MODE_ADD, 3, QUALITY_PRESET_LOW, PF_PixelFormat_ARGB32, 32, 24},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.iterations);
        params().SetValue(PARAM_BLEND_MODE, c.blend);
        params().SetValue(PARAM_IRIS_ITERATIONS, c.iterations);
        params().SetValue(PARAM_QUALITY_PRESET_IRIS, c.preset);
        params().SetValue(PARAM_RADIUS, 6);
        params().SetValue(PARAM_EXPOSURE, 0.5);
        Frame f(c.w, c.h, c.format);
        f.Paint(Flat);
        Prepare(f);
        ASSERT_EQ(Run(RenderIrisGlowGL, f), PF_Err_NONE) << Log() << Message();
        const auto pre = testing_support::PreProcessSettingsOf(f.params);
        const shader_reference::Colour glow_input =
            shader_reference::PreProcessPixel({0.3, 0.2, 0.1}, {}, {}, pre);
        shader_reference::Colour sum;
        for (size_t i = 0; i < 3; ++i) {
            const double v = glow_input[i];
            sum[i] =
                c.blend == BLEND_MODE_ADD ? c.iterations * v : 1 - std::pow(1 - v, c.iterations);
        }
        const shader_reference::Colour want = shader_reference::PostProcessPixel(
            sum, testing_support::PostProcessSettingsOf(f.params));
        Image expected(c.w, c.h);
        std::fill(expected.texels.begin(), expected.texels.end(), want);
        EXPECT_TRUE(testing_support::Matches(f.Output(), expected, 0.006, 0.01));
        EXPECT_EQ(f.OutputAlpha(3, 3), 1.0f);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        testing_support::ExpectQuietState();
    }
    EXPECT_EQ(Log(), "");
}

// The source is copied to its place in the output, clipped to the output, and the glow input
// view reads back the pre-processed output-sized image.
TEST_F(IrisDriverTest, TheGlowInputViewShowsTheSourceAtItsPlace) {
    const struct {
        A_long out_x, out_y;  // the output's origin; the source's is (0, 0)
    } kCases[] = {{-6, -4}, {5, 3}, {-40, 0}};
    params().SetValue(PARAM_VIEW_LENS_IRIS, VIEW_INPUT);
    params().SetValue(PARAM_THRESHOLD, 20);
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.out_x) + "," + std::to_string(c.out_y));
        Frame f(36, 24, 44, 30, PF_PixelFormat_ARGB128);
        f.Paint([](A_long x, A_long y) {
            return PF_PixelFloat{x < 10 ? 0.5f : 1.0f, 0.1f * static_cast<float>(x % 9), 0.4f,
                                 0.05f * static_cast<float>(y % 11)};
        });
        f.output->origin_x = c.out_x;
        f.output->origin_y = c.out_y;
        Prepare(f);
        testing_support::TestCopyCalls() = {};
        ASSERT_EQ(Run(RenderIrisGlowGL, f), PF_Err_NONE) << Log();
        EXPECT_EQ(testing_support::TestCopyCalls().refused, 0);
        const Image source = f.Uploaded();
        Image placed(f.output->width, f.output->height);
        for (A_long y = 0; y < placed.height; ++y) {
            for (A_long x = 0; x < placed.width; ++x) {
                const A_long sx = x + c.out_x;
                const A_long sy = y + c.out_y;
                if (sx >= 0 && sy >= 0 && sx < source.width && sy < source.height) {
                    placed.at(x, y) = source.at(sx, sy);
                }
            }
        }
        const Image expected =
            shader_reference::PreProcess(placed, testing_support::PreProcessSettingsOf(f.params),
                                         shader_reference::Edge::kBorder);
        EXPECT_TRUE(testing_support::Matches(f.Output(), expected, 2e-4, 1e-3));
    }
}

// Like the other drivers, Lens Iris asks the host whether to stop between its iterations, and a
// cancel there ends the render with 517.
TEST_F(IrisDriverTest, ChecksForCancelBeforeEachIteration) {
    Frame f(32, 24, PF_PixelFormat_ARGB128);
    f.Paint(Flat);
    const auto abort_checks = [&](int iterations) {
        params().SetValue(PARAM_IRIS_ITERATIONS, iterations);
        Prepare(f);
        const long before = h().NextAbortCall();
        EXPECT_EQ(Run(RenderIrisGlowGL, f), PF_Err_NONE) << Log();
        return h().NextAbortCall() - before - 1;
    };
    const long with_three = abort_checks(3);
    EXPECT_EQ(abort_checks(7) - with_three, 4);
    // The upload and the read-back of the same world check as often; the iterations lie between.
    const long transfer_checks = (with_three - 3) / 2;
    for (const long k : {transfer_checks, transfer_checks + 2}) {
        CancelAfter(k);
        EXPECT_EQ(Run(RenderIrisGlowGL, f), PF_Interrupt_CANCEL) << k;
    }
    h().faults().abort_after = -1;
    EXPECT_EQ(Log(), "");
}

// Counts the framebuffers alive at once through the GL loader.
struct Alive {
    int live = 0;
    int most = 0;
    PFNGLGENFRAMEBUFFERSPROC gen = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC del = nullptr;
};
Alive alive;

void Gen(GLsizei n, GLuint* names) {
    alive.gen(n, names);
    alive.live += n;
    alive.most = std::max(alive.most, alive.live);
}
void Del(GLsizei n, const GLuint* names) {
    alive.live -= static_cast<int>(std::count_if(names, names + n, [](GLuint v) { return v; }));
    alive.del(n, names);
}

// The iterations are summed from the last down while they are blurred, so two iteration targets
// at most exist beside the output and level targets, whatever the iteration count.
TEST_F(IrisDriverTest, AtMostTwoIterationTargetsLiveAtOnce) {
    params().SetValue(PARAM_IRIS_ITERATIONS, 12);
    params().SetValue(PARAM_QUALITY_PRESET_IRIS, QUALITY_PRESET_STANDARD);
    Frame f(96, 80, PF_PixelFormat_ARGB128);
    f.Paint(Flat);
    Prepare(f);
    ASSERT_EQ(Run(RenderIrisGlowGL, f), PF_Err_NONE) << Log();  // render data made first
    const IrisPlan plan = PlanIrisLevels(96, 80, 12, QUALITY_PRESET_STANDARD);
    ASSERT_EQ(plan.levels.size(), 2u);
    alive = {};
    alive.gen = __glewGenFramebuffers;
    alive.del = __glewDeleteFramebuffers;
    {
        testing_support::ScopedGlewStub<PFNGLGENFRAMEBUFFERSPROC> gen(__glewGenFramebuffers, Gen);
        testing_support::ScopedGlewStub<PFNGLDELETEFRAMEBUFFERSPROC> del(__glewDeleteFramebuffers,
                                                                         Del);
        ASSERT_EQ(Run(RenderIrisGlowGL, f), PF_Err_NONE) << Log();
    }
    EXPECT_EQ(alive.live, 0);
    // Output and levels, the sum so far and the iteration being blurred; all twelve at once
    // would be sixteen.
    EXPECT_EQ(alive.most, static_cast<int>(plan.levels.size()) + 3);
}

}  // namespace
