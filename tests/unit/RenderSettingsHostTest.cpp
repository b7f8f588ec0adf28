// The render settings that come from host services, and what InitParams does when the host
// fails or the user cancels.
#include "host/HostWorlds.h"
#include "support/InProcessHost.h"
#include "support/Worlds.h"

namespace {

using testing_support::InProcessHostTest;
using testing_support::SizedWorld;

// Message returns the text written into the host's out data, and Log returns the private log file,
// which stays empty unless something was logged.
class RenderSettingsHostTest : public InProcessHostTest {
  protected:
    std::string Message() { return out().return_msg; }
    std::string Log() const { return testing_support::ReadFile(data_home_.LogFile()); }
};

// Each flag sets only its own field. With both flags plus the extra bit 0x1 both fields are set,
// so other bits change nothing.
TEST_F(RenderSettingsHostTest, LayerFlags) {
    const struct {
        AEGP_LayerFlags flags;
        bool collapsed, adjustment;
    } kCases[] = {{AEGP_LayerFlag_NONE, false, false},
                  {AEGP_LayerFlag_COLLAPSE, true, false},
                  {AEGP_LayerFlag_ADJUSTMENT_LAYER, false, true},
                  {AEGP_LayerFlag_COLLAPSE | AEGP_LayerFlag_ADJUSTMENT_LAYER | 0x1, true, true}};
    for (const auto& c : kCases) {
        h().effect_layer().flags = c.flags;
        RenderParams p;
        ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
        EXPECT_EQ(p.layer_collapsedB, c.collapsed) << c.flags;
        EXPECT_EQ(p.adjustment_layerB, c.adjustment) << c.flags;
    }
}

// The iris and lens-dirt views render at the layer's own size, which only a collapsed layer has.
TEST_F(RenderSettingsHostTest, BufferExpansionForcing) {
    // With a collapsed layer, the iris and lens-dirt input views force comp size even when the
    // popup says auto. Without a collapsed layer, comp size falls back to auto for any view. On
    // the final result with a collapsed layer, the popup's choice stands.
    const struct {
        int view;
        int param;
        bool collapsed;
        int expected;
    } kCases[] = {
        {VIEW_IRIS, BUFFER_EXPANSION_AUTO, true, BUFFER_EXPANSION_COMP_SIZE},
        {VIEW_LENS_DIRT_INPUT, BUFFER_EXPANSION_AUTO, true, BUFFER_EXPANSION_COMP_SIZE},
        {VIEW_IRIS, BUFFER_EXPANSION_COMP_SIZE, false, BUFFER_EXPANSION_AUTO},
        {VIEW_FINAL_RESULT, BUFFER_EXPANSION_COMP_SIZE, false, BUFFER_EXPANSION_AUTO},
        {VIEW_FINAL_RESULT, BUFFER_EXPANSION_COMP_SIZE, true, BUFFER_EXPANSION_COMP_SIZE},
        {VIEW_FINAL_RESULT, BUFFER_EXPANSION_AUTO, true, BUFFER_EXPANSION_AUTO},
    };
    // Lens Iris glow mode makes PARAM_VIEW_LENS_IRIS the view popup that is read.
    params().SetValue(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    for (const auto& c : kCases) {
        params().SetValue(PARAM_VIEW_LENS_IRIS, c.view);
        params().SetValue(PARAM_BUFFER_EXPANSION_MODE, c.param);
        h().effect_layer().flags = c.collapsed ? AEGP_LayerFlag_COLLAPSE : AEGP_LayerFlag_NONE;
        RenderParams p;
        ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
        EXPECT_EQ(p.buffer_expansion_modeE, c.expected)
            << "view " << c.view << ", mode " << c.param << ", collapsed " << c.collapsed;
    }
}

// PARAM_VIEW_EXPONENTIAL has no iris view; its separator keeps the Lens Iris popup's view.
TEST_F(RenderSettingsHostTest, ExponentialViewsMapIntoTheViewNumbering) {
    const int kViews[] = {VIEW_FINAL_RESULT,    VIEW_INPUT,           VIEW_IRIS,
                          VIEW_LENS_DIRT_INPUT, VIEW_LENS_DIRT_MATTE, VIEW_LENS_DIRT_MATTED};
    // Set to the iris view so the test can see that the exponential separator, value 3, carries it
    // over.
    params().SetValue(PARAM_VIEW_LENS_IRIS, VIEW_IRIS);
    // Values 1..6 are checked against kViews: 1 gives the final result, 3 the iris view taken from
    // the other popup, and 6 the matted lens-dirt view.
    for (int value = 1; value <= 6; ++value) {
        params().SetValue(PARAM_VIEW_EXPONENTIAL, value);
        RenderParams p;
        ASSERT_EQ(ReadViewParams(&p, &in()), PF_Err_NONE);
        EXPECT_EQ(p.view_modeE, kViews[value - 1]) << value;
    }
    // In Lens Iris glow mode the view comes straight from the Lens Iris popup.
    params().SetValue(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    params().SetValue(PARAM_VIEW_LENS_IRIS, VIEW_LENS_DIRT_MATTED);
    RenderParams iris;
    ASSERT_EQ(ReadViewParams(&iris, &in()), PF_Err_NONE);
    EXPECT_EQ(iris.glow_modeE, GLOW_MODE_LENS_IRIS);
    EXPECT_EQ(iris.view_modeE, VIEW_LENS_DIRT_MATTED);
}

// Without an output world, as in the pre-render read, only the matte view changes the mode. With
// output and dirt worlds, the final result composites and the matted view mattes.
TEST_F(RenderSettingsHostTest, LensDirtModes) {
    const struct {
        int view;
        int without_world, with_world;
    } kCases[] = {
        {VIEW_FINAL_RESULT, LENS_DIRT_MODE_INPUT, LENS_DIRT_MODE_COMPOSITE},
        {VIEW_INPUT, LENS_DIRT_MODE_INPUT, LENS_DIRT_MODE_INPUT},
        {VIEW_LENS_DIRT_INPUT, LENS_DIRT_MODE_INPUT, LENS_DIRT_MODE_INPUT},
        {VIEW_LENS_DIRT_MATTE, LENS_DIRT_MODE_MATTE, LENS_DIRT_MODE_MATTE},
        {VIEW_LENS_DIRT_MATTED, LENS_DIRT_MODE_INPUT, LENS_DIRT_MODE_MATTED},
    };
    // The expected offsets are dirt minus output in the trailing arguments: 5 - (-10) = 15 and 1 -
    // 4 = -3.
    PF_EffectWorld output = SizedWorld(16, 16, -10, 4);
    PF_EffectWorld dirt = SizedWorld(8, 8, 5, 1);
    params().SetValue(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    // The test expects gamma 0.5 as matte power 2 and exposure -0.25 as gain 0.75. Opacity 40 and
    // inherit 30 come out as 0.4 and 0.3.
    params().SetValue(PARAM_MATTE_GAMMA, 0.5);
    params().SetValue(PARAM_MATTE_EXPOSURE, -0.25);
    params().SetValue(PARAM_LENS_DIRT_OPACITY, 40);
    params().SetValue(PARAM_INHERIT_GLOW_COLOR, 30);
    for (const auto& c : kCases) {
        params().SetValue(PARAM_VIEW_LENS_IRIS, c.view);
        RenderParams pre_render;
        ASSERT_EQ(ReadSettings(&pre_render), PF_Err_NONE);
        EXPECT_EQ(pre_render.lens_dirt_modeE, c.without_world) << c.view;
        // The pre-render read never links a dirt world.
        EXPECT_EQ(pre_render.lens_dirt_refcon.dirt_worldP, nullptr);

        RenderParams render;
        render.output_worldP = &output;
        render.lens_dirt_worldP = &dirt;
        ASSERT_EQ(ReadSettings(&render), PF_Err_NONE);
        const LensDirtRefcon& r = render.lens_dirt_refcon;
        EXPECT_EQ(render.lens_dirt_modeE, c.with_world) << c.view;
        EXPECT_EQ(r.modeE, c.with_world);
        EXPECT_EQ(r.dirt_worldP, &dirt);
        EXPECT_EQ(r.offset_xL, 15);
        EXPECT_EQ(r.offset_yL, -3);
        EXPECT_TRUE(r.repeat_edgesB);
        EXPECT_FLOAT_EQ(r.opacityF, 0.4f);
        EXPECT_FLOAT_EQ(r.matte_powerF, 2);
        EXPECT_FLOAT_EQ(r.matte_gainF, 0.75f);
        EXPECT_FLOAT_EQ(r.inherit_glow_colorF, 0.3f);
    }
}

// Float colours beyond white are cut to white, a NaN counts as white; alpha and the lower end
// are left as they are.
TEST_F(RenderSettingsHostTest, TintColoursAreClampedToWhite) {
    params().SetValue(PARAM_TINT_MODE, TINT_MODE_MULTI);
    // Inner colour: alpha 3 is kept, red 2 clamps to 1, the NaN green becomes 1, and blue 0.5
    // stays.
    h().color().float_colors[PARAM_COLOR] = {3, 2, NAN, 0.5f};
    // Outer colour: the negative red -0.5 is kept and blue 1.0001 clamps to 1.
    h().color().float_colors[PARAM_COLOR_OUTER] = {0.25f, -0.5f, 1, 1.0001f};
    RenderParams p;
    ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
    EXPECT_EQ(p.tint_color_inner.alpha, 3);
    EXPECT_EQ(p.tint_color_inner.red, 1);
    EXPECT_EQ(p.tint_color_inner.green, 1);
    EXPECT_EQ(p.tint_color_inner.blue, 0.5f);
    EXPECT_EQ(p.tint_color_outer.alpha, 0.25f);
    EXPECT_EQ(p.tint_color_outer.red, -0.5f);
    EXPECT_EQ(p.tint_color_outer.blue, 1);
}

// The working-space gamma is used only when the effect layer exists, is in a composition and a
// profile gamma is available; otherwise it is 0.
TEST_F(RenderSettingsHostTest, WorkingSpaceGammaNeedsLayerCompositionAndProfile) {
    const struct {
        bool layer, comp;
        std::optional<float> profile;
        float gamma;
    } kCases[] = {{true, true, 1.8f, 1.8f},
                  {true, true, 1.0f, 1.0f},
                  {false, true, 2.2f, 0},
                  {true, false, 2.2f, 0},
                  {true, true, std::nullopt, 0}};
    for (const auto& c : kCases) {
        h().effect_layer().exists = c.layer;
        h().effect_layer().in_comp = c.comp;
        h().color().working_space_gamma = c.profile;
        RenderParams p;
        ASSERT_EQ(ReadSettings(&p), PF_Err_NONE);
        EXPECT_EQ(p.scene_gammaF, c.gamma);
        // Correction turns on only above 1.01, so a profile gamma of 1.0 counts as linear.
        EXPECT_EQ(p.gamma_correctB, c.gamma > 1.01f);
        // Every profile handed out during the read has been disposed.
        EXPECT_EQ(h().color().live_profiles, 0);
    }
}

TEST_F(RenderSettingsHostTest, FailedCheckoutIsLoggedAndReported) {
    // The three view parameters come first; the tenth check-out is index 7 of the settings.
    h().faults().failing_calls["checkout_param"][10] = PF_Err_INVALID_CALLBACK;
    RenderParams p;
    // The failing call's code is returned unchanged.
    EXPECT_EQ(ReadSettings(&p), PF_Err_INVALID_CALLBACK);
    EXPECT_NE(Log().find("err on param checkout: 515"), std::string::npos);
    // The message carries the failing code and a second code of 0, and the display-error flag is
    // set.
    EXPECT_EQ(Message(),
              "Orvane 1.0.2: err on param checkout err 515 err2 0\n"
              "Check About & Support -> Open Error Log");
    EXPECT_NE(out().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    // Nothing after the failed index is checked out or in.
    EXPECT_EQ(params().checkouts(), 10);
    // Three view check-ins plus the seven settings checked out before the failing one make ten;
    // the failed check-out is not checked in.
    EXPECT_EQ(params().checkins(), 10);
    // Later fields keep their defaults: copy 8 has id 0 and the downsample scale is 0.
    EXPECT_EQ(p.param_copies[8].uu.id, 0);
    EXPECT_EQ(p.downsample_scaleF, 0);
}

TEST_F(RenderSettingsHostTest, FailedCheckinIsTheSecondCode) {
    // The fifth check-in fails, and its code is what ReadSettings returns.
    h().faults().failing_calls["checkin_param"][5] = PF_Err_BAD_CALLBACK_PARAM;
    RenderParams p;
    EXPECT_EQ(ReadSettings(&p), PF_Err_BAD_CALLBACK_PARAM);
    // Both codes in the message are the check-in's code.
    EXPECT_NE(Message().find("err on param checkout err 516 err2 516"), std::string::npos);
}

// A cancel stops the check-outs, not the check-ins, and is neither logged nor reported.
TEST_F(RenderSettingsHostTest, CancelDuringCheckout) {
    // The twentieth check-out returns a cancel. The effect-layer failure is injected as well, but
    // neither it nor the cancel appears in the return code's place, the log or the message.
    h().faults().failing_calls["checkout_param"][20] = PF_Interrupt_CANCEL;
    h().faults().failing_callbacks["AEGP_GetEffectLayer"] = PF_Err_INTERNAL_STRUCT_DAMAGED;
    RenderParams p;
    EXPECT_EQ(ReadSettings(&p), PF_Interrupt_CANCEL);
    EXPECT_EQ(params().checkouts(), 20);
    // Check-ins reach 3 + 156, the same count a full read makes, even though only 20 check-outs
    // happened.
    EXPECT_EQ(params().checkins(), 3 + 156);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Message(), "");
    // Some fields are still filled after the cancel: simplified exposure is on and the downsample
    // scale is 1.
    EXPECT_TRUE(p.simplified_exposureB);
    EXPECT_EQ(p.downsample_scaleF, 1);
}

TEST_F(RenderSettingsHostTest, FailedHostCallSkipsTheLaterOnes) {
    params().SetValue(PARAM_TINT_MODE, TINT_MODE_SINGLE);
    // The single tint's colour callback fails, and the values read by later host calls keep their
    // defaults: collapsed stays false despite COLLAPSE, gamma stays 0 and expansion stays auto.
    // Unlike a check-out failure, this is neither logged nor reported.
    h().faults().failing_callbacks["PF_GetFloatingPointColorFromColorDef"] =
        PF_Err_INVALID_CALLBACK;
    h().effect_layer().flags = AEGP_LayerFlag_COLLAPSE;
    RenderParams p;
    EXPECT_EQ(ReadSettings(&p), PF_Err_INVALID_CALLBACK);
    EXPECT_FALSE(p.layer_collapsedB);
    EXPECT_EQ(p.scene_gammaF, 0);
    EXPECT_EQ(p.buffer_expansion_modeE, BUFFER_EXPANSION_AUTO);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Message(), "");
}

TEST_F(RenderSettingsHostTest, ProfileIsDisposedWhenItsGammaFails) {
    h().faults().failing_callbacks["AEGP_GetColorProfileApproximateGamma"] =
        PF_Err_INVALID_CALLBACK;
    // Disposal fails too, but the first read returns the gamma failure, which came first.
    h().faults().failing_callbacks["AEGP_DisposeColorProfile"] = PF_Err_OUT_OF_MEMORY;
    RenderParams first;
    EXPECT_EQ(ReadSettings(&first), PF_Err_INVALID_CALLBACK);

    h().faults().failing_callbacks.erase("AEGP_GetColorProfileApproximateGamma");
    RenderParams second;
    // With gamma working, the disposal failure is returned, yet the gamma of 2.2 is kept.
    EXPECT_EQ(ReadSettings(&second), PF_Err_OUT_OF_MEMORY);
    EXPECT_FLOAT_EQ(second.scene_gammaF, 2.2f);
    // The host reported the failed disposal and still freed both profiles.
    EXPECT_EQ(h().color().live_profiles, 0);
}

TEST_F(RenderSettingsHostTest, ReadViewParamsChecksInAllThree) {
    // The second check-out fails. The glow mode, checked out first, has already been read but the
    // view has not, and all three parameters are still checked in.
    h().faults().failing_calls["checkout_param"][2] = PF_Err_INVALID_INDEX;
    params().SetValue(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    RenderParams p;
    EXPECT_EQ(ReadViewParams(&p, &in()), PF_Err_INVALID_INDEX);
    EXPECT_EQ(p.glow_modeE, GLOW_MODE_LENS_IRIS);
    EXPECT_EQ(p.view_modeE, 0);
    EXPECT_EQ(params().checkouts(), 2);
    EXPECT_EQ(params().checkins(), 3);
}

}  // namespace

namespace {

// Only the render reads the output's pixel format; the temporary worlds are made in it.
TEST_F(RenderSettingsHostTest, RenderReadsTheOutputPixelFormat) {
    // The format is read from each output world, both 8-bit and float.
    for (const PF_PixelFormat format : {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB128}) {
        host::ScopedWorld output(8, 8, format);
        RenderParams render;
        render.output_worldP = output.get();
        ASSERT_EQ(ReadSettings(&render), PF_Err_NONE);
        EXPECT_EQ(render.pixel_format, format);
    }
    // With no output world, the format callback's fault has no effect: no error and no log.
    h().faults().failing_callbacks["PF_GetPixelFormat"] = PF_Err_INVALID_CALLBACK;
    RenderParams pre_render;
    EXPECT_EQ(ReadSettings(&pre_render), PF_Err_NONE);
    EXPECT_EQ(Log(), "");
}

TEST_F(RenderSettingsHostTest, FailedPixelFormatIsLoggedReportedAndReturned) {
    host::ScopedWorld output(8, 8, PF_PixelFormat_ARGB32);
    h().faults().failing_callbacks["PF_GetPixelFormat"] = PF_Err_INVALID_CALLBACK;
    RenderParams render;
    render.output_worldP = output.get();
    EXPECT_EQ(ReadSettings(&render), PF_Err_INVALID_CALLBACK);
    EXPECT_NE(Log().find("err on PF_GetPixelFormat: 515"), std::string::npos);
    EXPECT_EQ(Message(),
              "Orvane 1.0.2: err on PF_GetPixelFormat err 515 err2 0\n"
              "Check About & Support -> Open Error Log");
    // Every suite acquired during the read was released despite the failure.
    EXPECT_EQ(h().outstanding_suites(), 0);
}

}  // namespace
