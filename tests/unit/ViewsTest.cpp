// What each view shows when a layer it needs is set or missing, called the way the render calls
// the two view handlers; the warnings' texts and their failure policies.
#include <cstring>
#include <string>
#include <vector>

#include "render/TextOverlay.h"
#include "render/Views.h"
#include "support/CpuRenderFixture.h"

namespace {

using host::PixelAt;
using host::ScopedWorld;
using testing_support::CpuRenderTest;
using testing_support::FillPixels;

const std::string kTitle = "Orvane warning:";
const std::string kNoIris = "but no iris layer supplied.";
const std::string kNoDirt = "but no lens dirt layer supplied.";
const std::string kIrisForMatte = "Iris required to produce matte for lens dirt";
const std::vector<std::string> kW1 = {kTitle, "User requested to view final result,", kNoIris};
const std::vector<std::string> kW2 = {kTitle, "User requested to view iris input,", kNoIris};
const std::vector<std::string> kW3 = {kTitle, "User requested to view lens dirt,", kNoDirt};
const std::vector<std::string> kW4 = {kTitle, "User requested to view lens dirt matted,", kNoDirt};
const std::vector<std::string> kW5 = {kTitle, "User requested to view lens dirt matte,", kNoIris,
                                      kIrisForMatte};
const std::vector<std::string> kW6 = {kTitle, "User requested to view lens dirt matted,", kNoIris,
                                      kIrisForMatte};

// At a quarter resolution the four lines of a warning, whole, fit into the output.
constexpr A_u_long kDownsample = 4;
constexpr A_long kWidth = 240;
constexpr A_long kHeight = 56;

class ViewsTest : public CpuRenderTest {
  protected:
    void SetUp() override {
        CpuRenderTest::SetUp();
        SetDownsample(kDownsample);
        output_->origin_x = -2;
        output_->origin_y = -3;
        // The layers' pixels do not matter here: the warnings and the failures are tested.
    }

    void SetView(int mode, int view) {
        params().SetValue(PARAM_GLOW_MODE, mode);
        if (mode == GLOW_MODE_LENS_IRIS) {
            params().SetValue(PARAM_VIEW_LENS_IRIS, view);
        } else {
            // That popup has no iris view: 1, 2, 6, 7 and 8 are its items 1, 2, 4, 5 and 6.
            params().SetValue(PARAM_VIEW_EXPONENTIAL, view <= VIEW_INPUT ? view : view - 2);
        }
    }

    // The settings of a render into the cleared output with the given layers.
    void ReadSettingsFor(RenderParams* p, bool dirt, bool iris) {
        FillPixels(*output_, PF_Pixel8{0, 0, 0, 0});
        p->lens_dirt_worldP = dirt ? dirt_.get() : nullptr;
        p->iris_worldP = iris ? iris_.get() : nullptr;
        ASSERT_EQ(ReadRenderSettings(p, output_.get()), PF_Err_NONE);
    }

    // The view steps of the render: the lens-dirt views first, then in Lens Iris mode the iris
    // views unless the glow is already skipped.
    PF_Err RunViewSteps(RenderParams* p) {
        PF_Err err = PF_Err_NONE;
        const int v = p->view_modeE;
        if (v == VIEW_LENS_DIRT_INPUT || v == VIEW_LENS_DIRT_MATTE || v == VIEW_LENS_DIRT_MATTED) {
            err = HandleLensDirtViews(p, &in(), &out());
        }
        if (p->glow_modeE == GLOW_MODE_LENS_IRIS && !p->skip_glowB && !err) {
            err = HandleIrisViews(p, &in(), &out());
        }
        return err;
    }

    // The lines drawn with DrawString at their offsets onto a cleared world like the output; the
    // texts the handlers draw must give the same pixels.
    bool MatchesWarning(RenderParams* p, const std::vector<std::string>& lines,
                        const std::vector<int>& drawn) {
        ScopedWorld expected(kWidth, kHeight, PF_PixelFormat_ARGB32);
        for (int i : drawn) {
            EXPECT_EQ(DrawString(p, &in(), &out(), lines[static_cast<size_t>(i)], expected.get(),
                                 40.0 * i, 1),
                      PF_Err_NONE);
        }
        for (A_long y = 0; y < kHeight; ++y) {
            if (std::memcmp(PixelAt<PF_Pixel8>(*expected, 0, y), PixelAt<PF_Pixel8>(*output_, 0, y),
                            4 * kWidth) != 0) {
                return false;
            }
        }
        return true;
    }

    ScopedWorld output_{kWidth, kHeight, PF_PixelFormat_ARGB32};
    ScopedWorld dirt_{kWidth, kHeight, PF_PixelFormat_ARGB32};
    ScopedWorld iris_{16, 8, PF_PixelFormat_ARGB32};
};

// The six warnings, each drawn whole with its own lines. Which view, mode and layers give which
// warning, and that the glow is then skipped, is the whole render's table (ViewOutcomesTest).
TEST_F(ViewsTest, EachWarningDrawsItsLines) {
    constexpr int kEx = GLOW_MODE_EXPONENTIAL;
    constexpr int kLI = GLOW_MODE_LENS_IRIS;
    const struct {
        int mode, view;
        bool dirt, iris;
        const std::vector<std::string>* warning;
    } kCases[] = {
        {kLI, VIEW_FINAL_RESULT, true, false, &kW1},
        {kLI, VIEW_IRIS, true, false, &kW2},
        {kEx, VIEW_LENS_DIRT_INPUT, false, false, &kW3},
        {kEx, VIEW_LENS_DIRT_MATTED, false, false, &kW4},
        {kLI, VIEW_LENS_DIRT_MATTE, true, false, &kW5},
        {kLI, VIEW_LENS_DIRT_MATTED, true, false, &kW6},
    };
    for (const auto& c : kCases) {
        SetView(c.mode, c.view);
        RenderParams p;
        ReadSettingsFor(&p, c.dirt, c.iris);
        const std::string label =
            "mode " + std::to_string(c.mode) + " view " + std::to_string(c.view);
        const long lines_before = h().CallCount("PF_NewWorld");
        ASSERT_EQ(RunViewSteps(&p), PF_Err_NONE) << label;
        EXPECT_TRUE(p.skip_glowB) << label;
        EXPECT_EQ(h().CallCount("PF_NewWorld") - lines_before, static_cast<long>(c.warning->size()))
            << label;
        std::vector<int> all;
        for (size_t i = 0; i < c.warning->size(); ++i) {
            all.push_back(static_cast<int>(i));
        }
        EXPECT_TRUE(MatchesWarning(&p, *c.warning, all)) << label;
    }
}

// The iris view in float: exactly the iris pixels at the iris layer's place, opaque black around.
TEST_F(ViewsTest, IrisViewInFloat) {
    SetView(GLOW_MODE_LENS_IRIS, VIEW_IRIS);
    ScopedWorld output(24, 16, PF_PixelFormat_ARGB128);
    ScopedWorld iris(4, 3, PF_PixelFormat_ARGB128);
    output->origin_x = 10;
    iris->origin_x = 13;
    iris->origin_y = 2;
    FillPixels(*iris, PF_PixelFloat{1, 2.5f, 0.5f, 0});
    RenderParams p;
    p.iris_worldP = iris.get();
    ASSERT_EQ(ReadRenderSettings(&p, output.get()), PF_Err_NONE);
    ASSERT_EQ(HandleIrisViews(&p, &in(), &out()), PF_Err_NONE);
    EXPECT_TRUE(p.skip_glowB);
    for (A_long y = 0; y < 16; ++y) {
        for (A_long x = 0; x < 24; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
            const PF_PixelFloat px = *PixelAt<PF_PixelFloat>(*output, x, y);
            ASSERT_EQ(px.alpha, 1.0f) << x << "," << y;
            ASSERT_EQ(px.red, inside ? 2.5f : 0.0f) << x << "," << y;
        }
    }
}

// A 100-pixel-wide texture whose left edge lies at output column 4: without Repeat Edges the
// columns left of it are transparent; with it, output column 4 reads column 2.
TEST_F(ViewsTest, LensDirtInputSamplesTheTextureInFloat) {
    SetView(GLOW_MODE_EXPONENTIAL, VIEW_LENS_DIRT_INPUT);
    ScopedWorld output(8, 2, PF_PixelFormat_ARGB128);
    ScopedWorld dirt(100, 2, PF_PixelFormat_ARGB128);
    dirt->origin_x = 4;
    for (A_long x = 0; x < 100; ++x) {
        for (A_long y = 0; y < 2; ++y) {
            *PixelAt<PF_PixelFloat>(*dirt, x, y) = {0.5f, static_cast<float>(x), 0, 0};
        }
    }
    for (const bool repeat : {false, true}) {
        params().SetValue(PARAM_REPEAT_EDGES, repeat ? 1 : 0);
        RenderParams p;
        p.lens_dirt_worldP = dirt.get();
        ASSERT_EQ(ReadRenderSettings(&p, output.get()), PF_Err_NONE);
        ASSERT_EQ(HandleLensDirtViews(&p, &in(), &out()), PF_Err_NONE);
        EXPECT_TRUE(p.skip_glowB);
        const float kWithout[] = {0, 0, 0, 0, 0, 1, 2, 3};
        const float kWith[] = {5, 4, 3, 2, 2, 3, 4, 5};
        for (A_long x = 0; x < 8; ++x) {
            const PF_PixelFloat px = *PixelAt<PF_PixelFloat>(*output, x, 1);
            EXPECT_EQ(px.red, repeat ? kWith[x] : kWithout[x]) << x << " repeat " << repeat;
            EXPECT_EQ(px.alpha, !repeat && x < 4 ? 0.0f : 0.5f) << x << " repeat " << repeat;
        }
    }
}

// The lens-dirt warnings draw every line whatever one returns; the iris warnings stop at the
// first line that fails and return its code.
TEST_F(ViewsTest, WarningLineFailures) {
    const struct {
        int mode, view;
        const std::vector<std::string>* warning;
        PF_Err result;
        std::vector<int> drawn;
    } kCases[] = {
        {GLOW_MODE_EXPONENTIAL, VIEW_LENS_DIRT_INPUT, &kW3, PF_Err_NONE, {0, 2}},
        {GLOW_MODE_LENS_IRIS, VIEW_LENS_DIRT_MATTE, &kW5, PF_Err_NONE, {0, 2, 3}},
        {GLOW_MODE_LENS_IRIS, VIEW_FINAL_RESULT, &kW1, PF_Err_OUT_OF_MEMORY, {0}},
        {GLOW_MODE_LENS_IRIS, VIEW_IRIS, &kW2, PF_Err_OUT_OF_MEMORY, {0}},
    };
    for (const auto& c : kCases) {
        SetView(c.mode, c.view);
        RenderParams p;
        ReadSettingsFor(&p, false, false);
        const long first = h().CallCount("PF_NewWorld") + 1;
        h().faults().failing_calls = {{"PF_NewWorld", {{first + 1, PF_Err_OUT_OF_MEMORY}}}};
        const size_t log_lines = Log().size();
        EXPECT_EQ(RunViewSteps(&p), c.result) << c.view;
        h().faults().failing_calls.clear();
        EXPECT_TRUE(p.skip_glowB);
        EXPECT_EQ(Log().size(), log_lines + 1) << c.view;
        EXPECT_EQ(Log().back(), "err DrawString: PF_NewWorld: 4");
        EXPECT_TRUE(MatchesWarning(&p, *c.warning, c.drawn)) << c.view;
    }
}

TEST_F(ViewsTest, ViewFailuresReturnTheHostCode) {
    const struct {
        int view;
        const char* call;
        bool dirt, iris;
    } kCases[] = {{VIEW_IRIS, "transfer_rect", false, true},
                  {VIEW_LENS_DIRT_INPUT, "iterate", true, true},
                  {VIEW_IRIS, "transfer_rect", false, true}};
    const PF_Err kCodes[] = {PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY, PF_Interrupt_CANCEL};
    for (size_t i = 0; i < 3; ++i) {
        const auto& c = kCases[i];
        SetView(GLOW_MODE_LENS_IRIS, c.view);
        RenderParams p;
        ReadSettingsFor(&p, c.dirt, c.iris);
        h().faults().failing_callbacks = {{c.call, kCodes[i]}};
        EXPECT_EQ(RunViewSteps(&p), kCodes[i]) << c.call;
        h().faults().failing_callbacks.clear();
        EXPECT_TRUE(p.skip_glowB);
    }
    EXPECT_TRUE(Log().empty());
}

}  // namespace
