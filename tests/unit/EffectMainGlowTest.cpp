// Each GPU driver through the whole frame: the stand-in host sends the smart pre-render and render
// to the effect linked into the test, and the output is checked against the CPU composition of the
// driver's passes for the settings the render read. What this adds to the drivers' own tests is
// smart render's part: the driver chosen, the source placed in the output, the output's size and
// the levels it gives.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/HostSmartRender.h"
#include "render/IrisLevels.h"
#include "support/DriverFixture.h"
#include "support/GlowReference.h"
#include "support/ShaderTestSupport.h"

extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                             PF_ParamDef* params[], PF_LayerDef* output, void* extra);

namespace {

using shader_reference::Image;

constexpr A_long kWidth = 48;
constexpr A_long kHeight = 32;

class EffectMainGlowTest : public testing_support::DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        h().UseLinkedEffect(EffectMain);
        // The global record of the fixture stands for what global setup would have made.
        h().before_command = [this](PF_InData& in, PF_OutData&) { in.global_data = &master_; };
        h().smart_render().render_depth = 32;
        params().SetValue(PARAM_SOURCE_OPACITY, 0);
        params().SetValue(PARAM_UNMULT, 0);
        params().SetValue(PARAM_AUTO_DETECT_GAMMA, 0);
    }

    // A layer of `paint`, straight colour, as the host delivers it.
    void SetLayer(PF_PixelFloat (*paint)(A_long, A_long)) {
        auto pixels = std::make_shared<std::vector<PF_PixelFloat>>();
        for (A_long y = 0; y < kHeight; ++y) {
            for (A_long x = 0; x < kWidth; ++x) {
                pixels->push_back(paint(x, y));
            }
        }
        layer_ = pixels;
        h().smart_render().SetOwnLayer(host::LayerImage(kWidth, kHeight, std::nullopt, pixels));
    }

    // The layer premultiplied at its place in `output`, transparent around it.
    Image Placed(const PF_EffectWorld& output) const {
        Image image(output.width, output.height);
        for (A_long y = 0; y < output.height; ++y) {
            for (A_long x = 0; x < output.width; ++x) {
                const A_long lx = x + output.origin_x;
                const A_long ly = y + output.origin_y;
                if (lx >= 0 && ly >= 0 && lx < kWidth && ly < kHeight) {
                    const PF_PixelFloat& p = (*layer_)[static_cast<size_t>(ly * kWidth + lx)];
                    image.at(x, y) = {p.red * p.alpha, p.green * p.alpha, p.blue * p.alpha};
                }
            }
        }
        return image;
    }

    // The settings the render read, for its input layer and output world.
    void ReadSettingsFor(RenderParams* p, PF_EffectWorld* input, PF_EffectWorld* output) {
        p->input_worldP = input;
        p->glow_source_worldP = input;
        p->output_worldP = output;
        PF_SmartRenderInput in = {};
        in.bitdepth = 32;
        PF_SmartRenderExtra extra = {&in, nullptr};
        ASSERT_EQ(ReadSettings(p, &extra), PF_Err_NONE);
        ComputeLayerXform(p);
    }

    static Image Read(const PF_EffectWorld& world) {
        Image image(world.width, world.height);
        for (A_long y = 0; y < world.height; ++y) {
            for (A_long x = 0; x < world.width; ++x) {
                const PF_PixelFloat& p = *host::PixelAt<PF_PixelFloat>(world, x, y);
                image.at(x, y) = {p.red, p.green, p.blue};
            }
        }
        return image;
    }

    std::shared_ptr<const std::vector<PF_PixelFloat>> layer_;
};

PF_PixelFloat Dot(A_long x, A_long y) {
    const float v = (x == 20 && y == 14) ? 1.0f : 0.0f;
    return {1, v, v * 0.5f, v * 0.25f};
}

// The two Exponential drivers, chosen by the preset.
TEST_F(EffectMainGlowTest, ExponentialDriversMatchTheirComposition) {
    const struct {
        const char* name;
        int preset;
        int blend;
        bool custom;
    } kCases[] = {
        {"standard, Medium, Add", QUALITY_PRESET_MEDIUM, BLEND_MODE_ADD, false},
        {"standard, High, Screen", QUALITY_PRESET_HIGH, BLEND_MODE_SCREEN, false},
        {"custom", QUALITY_PRESET_CUSTOM, BLEND_MODE_ADD, true},
    };
    SetLayer(Dot);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        params().SetValue(PARAM_RADIUS, 12);
        params().SetValue(PARAM_QUALITY_PRESET, c.preset);
        params().SetValue(PARAM_BLEND_MODE, c.blend);
        params().SetValue(PARAM_RESOLUTION, 50);
        const host::RenderAnswer answer = host::SendSmartRender(h());
        ASSERT_EQ(answer.err, PF_Err_NONE) << Log();
        ASSERT_NE(answer.output, nullptr);
        PF_EffectWorld& output = **answer.output;
        // The glow reaches past the layer: the output is larger and starts left of and above it.
        EXPECT_LT(output.origin_x, 0);
        EXPECT_GT(output.width, kWidth);
        host::ScopedWorld input(kWidth, kHeight, PF_PixelFormat_ARGB128);
        RenderParams p;
        ReadSettingsFor(&p, input.get(), &output);
        const Image placed = Placed(output);
        const Image expected = c.custom ? testing_support::ExpectedCustomGlow(p, placed)
                                        : testing_support::ExpectedStandardGlow(p, placed);
        EXPECT_TRUE(testing_support::Matches(Read(output), expected, 0.004, 0.02));
        EXPECT_EQ(host::PixelAt<PF_PixelFloat>(output, 0, 0)->alpha, 1.0f);
    }
    EXPECT_EQ(Log(), "");
}

PF_PixelFloat Flat(A_long, A_long) {
    return {1, 0.3f, 0.2f, 0.1f};
}

// Lens Iris on a flat layer: far from the layer's edges the field stays flat through every level
// and iris blur, so the iterations add up to n times the glow input, whichever level each blurs.
// A wrong level (one not built, or -1 on a small output) breaks the sum.
TEST_F(EffectMainGlowTest, LensIrisSumsItsIterationsOnEachLevelChoice) {
    const struct {
        int preset;
        int iterations;
        std::vector<int> levels;
    } kCases[] = {{QUALITY_PRESET_DRAFT, 3, {2, 2, 2}},
                  {QUALITY_PRESET_STANDARD, 4, {0, 0, 0, 0}},
                  {QUALITY_PRESET_HIGH, 2, {0, 0}}};
    SetLayer(Flat);
    h().smart_render().SetLayer(PARAM_IRIS_LAYER,
                                host::LayerImage(5, 5, std::nullopt,
                                                 std::make_shared<std::vector<PF_PixelFloat>>(
                                                     25, PF_PixelFloat{1, 1, 1, 1})));
    params().SetValue(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    params().SetValue(PARAM_BLEND_MODE, BLEND_MODE_ADD);
    params().SetValue(PARAM_RADIUS, 1);
    params().SetValue(PARAM_EXPOSURE, 0.5);
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.preset));
        params().SetValue(PARAM_QUALITY_PRESET_IRIS, c.preset);
        params().SetValue(PARAM_IRIS_ITERATIONS, c.iterations);
        const host::RenderAnswer answer = host::SendSmartRender(h());
        ASSERT_EQ(answer.err, PF_Err_NONE) << Log() << Message();
        ASSERT_NE(answer.output, nullptr);
        PF_EffectWorld& output = **answer.output;
        const std::vector<int> levels =
            PlanIrisLevels(output.width, output.height, c.iterations, c.preset).iteration_level;
        // The level each iteration blurs, for the output the pre-render gave.
        EXPECT_EQ(levels, c.levels);
        host::ScopedWorld input(kWidth, kHeight, PF_PixelFormat_ARGB128);
        RenderParams p;
        ReadSettingsFor(&p, input.get(), &output);
        const shader_reference::Colour glow_input = shader_reference::PreProcessPixel(
            {0.3, 0.2, 0.1}, {}, {}, testing_support::PreProcessSettingsOf(p));
        shader_reference::Colour sum;
        for (size_t i = 0; i < 3; ++i) {
            sum[i] = c.iterations * glow_input[i];
        }
        const shader_reference::Colour want =
            shader_reference::PostProcessPixel(sum, testing_support::PostProcessSettingsOf(p));
        const PF_PixelFloat& centre = *host::PixelAt<PF_PixelFloat>(
            output, kWidth / 2 - output.origin_x, kHeight / 2 - output.origin_y);
        EXPECT_NEAR(centre.red, want[0], 0.01);
        EXPECT_NEAR(centre.green, want[1], 0.01);
        EXPECT_NEAR(centre.blue, want[2], 0.01);
    }
    EXPECT_EQ(Log(), "");
}

}  // namespace
