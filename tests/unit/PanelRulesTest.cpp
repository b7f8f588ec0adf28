// The Effect Controls panel's rules, as the host's panel shows them after UPDATE_PARAMS_UI.
#include <gtest/gtest.h>

#include "support/PanelFixture.h"

namespace {

using testing_support::Range;
using testing_support::Union;

// Panel fixture: UpdateUI runs UPDATE_PARAMS_UI, and Hidden, Disabled and State read back what the
// host's panel shows.
class PanelRules : public testing_support::PanelTest {};

// Hidden in Exponential mode with every default, whatever else is set.
std::set<int> ExponentialDefaultsHidden() {
    // Every row here is hidden in Exponential mode with default values; SingleValueRules and
    // FreshInstanceInExponentialMode compare against this set.
    return Union({Range(PARAM_DEBUG_GROUP, PARAM_DEBUG_GROUP_END),
                  Range(PARAM_IRIS_GROUP, PARAM_IRIS_GROUP_END),
                  Range(PARAM_RESOLUTION, PARAM_GLOW_ITERATIONS),
                  {PARAM_RESERVED_GROUP_A, PARAM_RESERVED_GROUP_B, PARAM_QUALITY_PRESET_IRIS,
                   PARAM_VIEW_LENS_IRIS, PARAM_ASPECT_ANGLE, PARAM_GAMMA_CORRECTION,
                   PARAM_CONT_RASTER_WARNING_GROUP, PARAM_CONT_RASTER_WARNING_LINE2_GROUP,
                   PARAM_BUFFER_EXPANSION_MODE}});
}

TEST_F(PanelRules, FreshInstanceInExponentialMode) {
    ASSERT_EQ(UpdateUI(), PF_Err_NONE);
    EXPECT_EQ(Hidden(), ExponentialDefaultsHidden());
    EXPECT_EQ(Disabled(), Union({Range(PARAM_MULTIPLY_RED, PARAM_SHUFFLE_CHANNELS),
                                 Range(PARAM_TINT_BLEND_MODE, PARAM_TINT_STRENGTH),
                                 Range(PARAM_LENS_DIRT_OPACITY, PARAM_REPEAT_EDGES),
                                 {PARAM_ENABLE_ANGLE, PARAM_ABERRATION_CHANNELS, PARAM_PIXEL_OFFSET,
                                  PARAM_THRESHOLD_SMOOTH, PARAM_SATURATION_BIAS,
                                  PARAM_TONE_MAPPING_MIX, PARAM_MASK_MODE, PARAM_MASK_INVERT}}));
    // Default tint mode is not Single, so the colour keeps its "Inner" name.
    EXPECT_EQ(State(PARAM_COLOR).name, "Color Inner");
    EXPECT_EQ(State(PARAM_SCENE_GAMMA_GROUP).name, "Scene Gamma: 2.20");
    // Updating the panel records no undoable flag change on the host's streams.
    EXPECT_EQ(h().streams().undoable_flag_changes, 0);
    // Every effect, stream and value obtained during the update must be released again.
    ExpectAllDisposed();
}

TEST_F(PanelRules, LensIrisMode) {
    Set(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    ASSERT_EQ(UpdateUI(), PF_Err_NONE);
    const std::set<int> hidden = Hidden();
    // Lens Iris hides the Exponential-only rows: aspect, glow aberration, quality sliders, the
    // Exponential view and preset, and the iris warnings while an iris layer is set.
    for (int i : Union({Range(PARAM_ASPECT_RATIO_GROUP, PARAM_RESET_ASPECT_RATIO),
                        Range(PARAM_ENABLE_GLOW_ABERRATION, PARAM_SHUFFLE_CHANNELS),
                        Range(PARAM_RESOLUTION, PARAM_GLOW_ITERATIONS),
                        {PARAM_QUALITY_PRESET, PARAM_VIEW_EXPONENTIAL, PARAM_IRIS_WARNING_GROUP,
                         PARAM_IRIS_WARNING_LINE2_GROUP}})) {
        EXPECT_EQ(hidden.count(i), 1u) << i;
    }
    // The iris controls, the Lens Iris preset and view, the aspect group's end and pixel
    // aberration stay visible.
    for (int i : {PARAM_IRIS_GROUP, PARAM_IRIS_LAYER, PARAM_IRIS_ITERATIONS, PARAM_RESET_IRIS,
                  PARAM_IRIS_GROUP_END, PARAM_QUALITY_PRESET_IRIS, PARAM_VIEW_LENS_IRIS,
                  PARAM_ASPECT_RATIO_GROUP_END, PARAM_ENABLE_PIXEL_ABERRATION}) {
        EXPECT_EQ(hidden.count(i), 0u) << i;
    }
    // The angle row is pushed folded instead of being hidden by its checkbox.
    bool angle_folded = false;
    // The search scans every pushed definition for the angle row carrying the collapse-twirly
    // flag.
    for (const host::PushedDef& push : h().utility().pushes) {
        angle_folded |=
            push.index == PARAM_ASPECT_ANGLE && (push.flags & PF_ParamFlag_COLLAPSE_TWIRLY) != 0;
    }
    EXPECT_TRUE(angle_folded);

    // Without an iris layer the two warning lines show.
    h().smart_render().SetLayer(PARAM_IRIS_LAYER, std::nullopt);
    ASSERT_EQ(UpdateUI(), PF_Err_NONE);
    EXPECT_FALSE(State(PARAM_IRIS_WARNING_GROUP).hidden);
    EXPECT_FALSE(State(PARAM_IRIS_WARNING_LINE2_GROUP).hidden);
    ExpectAllDisposed();
}

// One value changed from the defaults in Exponential mode, and what it does to the panel.
struct ValueCase {
    const char* what;
    int index;
    double value;
    std::set<int> shown;     // hidden by default, shown now
    std::set<int> enabled;   // disabled by default, enabled now
    std::set<int> hidden;    // shown by default, hidden now
    std::set<int> disabled;  // enabled by default, disabled now
};

// The defaults are read once; each case applies its single value, compares the panel against the
// defaults plus its four changes, and puts the value back. That keeps the cases independent of
// their order.
TEST_F(PanelRules, SingleValueRules) {
    const ValueCase cases[] = {
        {"aspect just above 1", PARAM_ASPECT_RATIO, 1.0001, {}, {PARAM_ENABLE_ANGLE}, {}, {}},
        {"angle enabled", PARAM_ENABLE_ANGLE, 1, {PARAM_ASPECT_ANGLE}, {}, {}, {}},
        {"threshold above 0",
         PARAM_THRESHOLD,
         0.5,
         {},
         {PARAM_THRESHOLD_SMOOTH, PARAM_SATURATION_BIAS},
         {},
         {}},
        {"threshold below 0",
         PARAM_THRESHOLD,
         -0.25,
         {},
         {PARAM_THRESHOLD_SMOOTH, PARAM_SATURATION_BIAS},
         {},
         {}},
        {"tint monocolor",
         PARAM_TINT_MODE,
         TINT_MODE_SINGLE,
         {},
         Range(PARAM_TINT_BLEND_MODE, PARAM_TINT_STRENGTH),
         {PARAM_COLOR_OUTER, PARAM_SWAP_COLORS},
         {}},
        {"tint duocolor",
         PARAM_TINT_MODE,
         TINT_MODE_MULTI,
         {},
         Range(PARAM_TINT_BLEND_MODE, PARAM_TINT_STRENGTH),
         {},
         {}},
        {"quality custom",
         PARAM_QUALITY_PRESET,
         QUALITY_PRESET_CUSTOM,
         Range(PARAM_RESOLUTION, PARAM_GLOW_ITERATIONS),
         {},
         {},
         {}},
        {"quality high", PARAM_QUALITY_PRESET, QUALITY_PRESET_HIGH, {}, {}, {}, {}},
        {"gamma by hand",
         PARAM_AUTO_DETECT_GAMMA,
         0,
         {PARAM_GAMMA_CORRECTION},
         {},
         {PARAM_GAMMA_INFO},
         {}},
        {"pixel aberration",
         PARAM_ENABLE_PIXEL_ABERRATION,
         1,
         {},
         {PARAM_ABERRATION_CHANNELS, PARAM_PIXEL_OFFSET},
         {},
         {}},
        {"glow aberration",
         PARAM_ENABLE_GLOW_ABERRATION,
         1,
         {},
         Range(PARAM_MULTIPLY_RED, PARAM_SHUFFLE_CHANNELS),
         {},
         {}},
        {"tone mapping", PARAM_TONE_MAPPING_OPERATION, 3, {}, {PARAM_TONE_MAPPING_MIX}, {}, {}},
    };
    ASSERT_EQ(UpdateUI(), PF_Err_NONE);
    const std::set<int> default_hidden = Hidden();
    const std::set<int> default_disabled = Disabled();
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Aspect ratio and threshold are read through Float; the other parameters are read from
        // the popup value field.
        const double before = c.index == PARAM_ASPECT_RATIO || c.index == PARAM_THRESHOLD
                                  ? Float(c.index)
                                  : params().at(c.index).u.pd.value;
        Set(c.index, c.value);
        ASSERT_EQ(UpdateUI(), PF_Err_NONE);
        std::set<int> hidden = default_hidden;
        std::set<int> disabled = default_disabled;
        for (int i : c.shown) {
            hidden.erase(i);
        }
        for (int i : c.enabled) {
            disabled.erase(i);
        }
        hidden.insert(c.hidden.begin(), c.hidden.end());
        disabled.insert(c.disabled.begin(), c.disabled.end());
        EXPECT_EQ(Hidden(), hidden);
        EXPECT_EQ(Disabled(), disabled);
        // The earlier value is restored before the next case runs.
        Set(c.index, before);
    }
    ExpectAllDisposed();
}

// Single tint drops the "Inner" from the colour name; no tint disables the colour row.
TEST_F(PanelRules, ColorNameFollowsTintMode) {
    const std::pair<A_long, const char*> cases[] = {{TINT_MODE_SINGLE, "Color"},
                                                    {TINT_MODE_MULTI, "Color Inner"},
                                                    {TINT_MODE_NONE, "Color Inner"}};
    for (const auto& [mode, name] : cases) {
        Set(PARAM_TINT_MODE, mode);
        ASSERT_EQ(UpdateUI(), PF_Err_NONE);
        EXPECT_EQ(State(PARAM_COLOR).name, name);
        EXPECT_EQ(State(PARAM_COLOR).disabled, mode == TINT_MODE_NONE);
    }
}

// Lens Iris keeps the quality sliders hidden even when the Custom preset would show them in
// Exponential mode.
TEST_F(PanelRules, QualitySlidersStayHiddenInLensIris) {
    Set(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    Set(PARAM_QUALITY_PRESET, QUALITY_PRESET_CUSTOM);
    ASSERT_EQ(UpdateUI(), PF_Err_NONE);
    for (int i = PARAM_RESOLUTION; i <= PARAM_GLOW_ITERATIONS; ++i) {
        EXPECT_TRUE(State(i).hidden) << i;
    }
}

// The dirt controls start disabled; a 32x24 dirt layer enables every one of them.
TEST_F(PanelRules, LensDirtLayerEnablesItsControls) {
    h().smart_render().SetLayer(PARAM_LENS_DIRT_TEXTURE, host::LayerImage{32, 24, std::nullopt});
    ASSERT_EQ(UpdateUI(), PF_Err_NONE);
    for (int i = PARAM_LENS_DIRT_OPACITY; i <= PARAM_REPEAT_EDGES; ++i) {
        EXPECT_FALSE(State(i).disabled) << i;
    }
}

// The masking warnings ask for the collapse switch on both the mask layer and the effect's own.
TEST_F(PanelRules, MaskLayerAndCollapse) {
    struct Case {
        bool mask, mask_collapsed, own_collapsed;
        bool warnings_hidden, controls_disabled, buffer_expansion_hidden;
    };
    // Both warnings hide only when a mask is present and both layers are collapsed, or when there
    // is no mask. Mask mode and invert are disabled only without a mask. Buffer expansion hides
    // while a mask is set and the effect's own layer is not collapsed.
    const Case cases[] = {
        {true, false, false, false, false, true}, {true, true, false, false, false, true},
        {true, false, true, false, false, false}, {true, true, true, true, false, false},
        {false, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mask) + std::to_string(c.mask_collapsed) +
                     std::to_string(c.own_collapsed));
        if (c.mask) {
            h().smart_render().SetLayer(PARAM_MASK_LAYER, host::LayerImage{32, 24, std::nullopt});
        } else {
            h().smart_render().SetLayer(PARAM_MASK_LAYER, std::nullopt);
        }
        h().streams().SetLayerFlags(PARAM_MASK_LAYER,
                                    c.mask_collapsed ? AEGP_LayerFlag_COLLAPSE : 0);
        // The effect's own layer gets its collapse flag directly on the host's effect layer.
        h().effect_layer().flags = c.own_collapsed ? AEGP_LayerFlag_COLLAPSE : 0;
        ASSERT_EQ(UpdateUI(), PF_Err_NONE);
        EXPECT_EQ(State(PARAM_CONT_RASTER_WARNING_GROUP).hidden, c.warnings_hidden);
        EXPECT_EQ(State(PARAM_CONT_RASTER_WARNING_LINE2_GROUP).hidden, c.warnings_hidden);
        EXPECT_EQ(State(PARAM_MASK_MODE).disabled, c.controls_disabled);
        EXPECT_EQ(State(PARAM_MASK_INVERT).disabled, c.controls_disabled);
        EXPECT_EQ(State(PARAM_BUFFER_EXPANSION_MODE).hidden, c.buffer_expansion_hidden);
    }
    ExpectAllDisposed();
}

TEST_F(PanelRules, SceneGammaGroupName) {
    // The gamma is printed as four characters, so 123456 shows as 1234 and 3.0e38 as 3000.
    const std::pair<float, const char*> cases[] = {
        {2.2f, "Scene Gamma: 2.20"},      {1.0f, "Scene Gamma: 1.00"},
        {0.0f, "Scene Gamma: 0.00"},      {10.0f, "Scene Gamma: 10.0"},
        {123456.0f, "Scene Gamma: 1234"}, {3.0e38f, "Scene Gamma: 3000"},
    };
    for (const auto& [gamma, name] : cases) {
        h().color().working_space_gamma = gamma;
        ASSERT_EQ(UpdateUI(), PF_Err_NONE);
        EXPECT_EQ(State(PARAM_SCENE_GAMMA_GROUP).name, name);
    }
    ExpectAllDisposed();
}

// Without a profile or a composition the gamma cannot be read: that is the result, and the
// group keeps its name.
TEST_F(PanelRules, SceneGammaUnreadable) {
    // With no working-space gamma the update fails, and the group name gets nothing after the
    // colon.
    h().color().working_space_gamma.reset();
    EXPECT_NE(UpdateUI(), PF_Err_NONE);
    EXPECT_EQ(State(PARAM_SCENE_GAMMA_GROUP).name, "Scene Gamma: ");
    ExpectAllDisposed();

    h().color().working_space_gamma = 2.2f;
    // A layer outside a composition also fails the update, even with a gamma of 2.2 available.
    h().effect_layer().in_comp = false;
    EXPECT_NE(UpdateUI(), PF_Err_NONE);
    EXPECT_EQ(State(PARAM_SCENE_GAMMA_GROUP).name, "Scene Gamma: ");
    ExpectAllDisposed();
}

TEST_F(PanelRules, FailingPushStopsEveryLaterRule) {
    // One PF_UpdateParamUI call is made to fail.
    h().faults().failing_calls["PF_UpdateParamUI"][1] = PF_Err_INVALID_CALLBACK;
    EXPECT_EQ(UpdateUI(), PF_Err_INVALID_CALLBACK);
    // The first hide reached the stream before its push failed; nothing after it ran.
    EXPECT_EQ(Hidden(), std::set<int>{PARAM_DEBUG_GROUP});
    // No definition was pushed because the run stopped at the failure.
    EXPECT_TRUE(h().utility().pushes.empty());
    ExpectAllDisposed();
}

TEST_F(PanelRules, NoEffectReferenceChangesNothing) {
    // Without an effect reference the update returns the error before hiding or pushing anything.
    h().faults().failing_callbacks["AEGP_GetNewEffectForEffect"] = PF_Err_BAD_CALLBACK_PARAM;
    EXPECT_EQ(UpdateUI(), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(Hidden().empty());
    EXPECT_TRUE(h().utility().pushes.empty());
}

// A suite missing half-way through leaves nothing behind that the effect obtained.
TEST_F(PanelRules, MissingSuiteMidWayDisposesEverything) {
    h().smart_render().SetLayer(PARAM_MASK_LAYER, host::LayerImage{32, 24, std::nullopt});
    // Registering the layer suite as null makes acquiring it fail mid-way; the live counters then
    // show nothing the update obtained is left.
    h().AddSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion11, nullptr);
    EXPECT_EQ(UpdateUI(), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(h().streams().live_effects, 0);
    EXPECT_EQ(h().streams().live_streams, 0);
    EXPECT_EQ(h().streams().live_stream_values, 0);

    // A missing colour-settings suite also fails the update without leaving an effect behind.
    h().faults().missing_suites.insert(kPFColorSettingsSuite);
    EXPECT_EQ(UpdateUI(), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(h().streams().live_effects, 0);
}

// The layer parameters' streams are read at the current time before expressions, the mask
// layer's at time 0 after them.
TEST_F(PanelRules, StreamTimes) {
    // 48 at a scale of 24 puts the current time at two seconds.
    in().current_time = 48;
    in().time_scale = 24;
    ASSERT_EQ(UpdateUI(), PF_Err_NONE);
    std::map<int, host::StreamRead> reads;
    // Reads are keyed by parameter index, so a later read of the same index replaces an earlier
    // one.
    for (const host::StreamRead& r : h().streams().reads) {
        reads[r.index] = r;
    }
    ASSERT_EQ(reads.count(PARAM_IRIS_LAYER), 1u);
    // The iris layer is read at the current time with pre_expression false.
    EXPECT_EQ(reads[PARAM_IRIS_LAYER].time.value, 48);
    EXPECT_EQ(reads[PARAM_IRIS_LAYER].time.scale, 24u);
    EXPECT_FALSE(reads[PARAM_IRIS_LAYER].pre_expression);
    ASSERT_EQ(reads.count(PARAM_MASK_LAYER), 1u);
    // The mask layer is read at time 0 with pre_expression true.
    EXPECT_EQ(reads[PARAM_MASK_LAYER].time.value, 0);
    EXPECT_TRUE(reads[PARAM_MASK_LAYER].pre_expression);
}

}  // namespace
