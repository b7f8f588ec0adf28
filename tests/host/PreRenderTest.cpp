// What smart pre-render asks of the host: layer check-outs, the render-cache key, and its codes
// and messages when the host fails or the user cancels.
#include <cstring>

#include "support/PreRenderFixture.h"

namespace {

using testing_support::PreRenderTest;
using testing_support::RectText;

// One expected layer check-out: the parameter it is for, the check-out id passed to the host, and
// the requested rectangle as RectText prints it.
struct ExpectedCheckout {
    PF_ParamIndex index;
    A_long id;
    const char* request;
};

// Compares the check-outs in the order they were made; the size is asserted first so that the loop
// never indexes past either list, and every request must be for the whole frame, not a single
// field.
void ExpectCheckouts(const std::vector<host::LayerCheckout>& made,
                     const std::vector<ExpectedCheckout>& expected) {
    ASSERT_EQ(made.size(), expected.size());
    for (size_t i = 0; i < made.size(); ++i) {
        // Names the failing check-out by position so that a mismatch in a long list can be found.
        SCOPED_TRACE("check-out " + std::to_string(i));
        EXPECT_EQ(made[i].index, expected[i].index);
        EXPECT_EQ(made[i].checkout_id, expected[i].id);
        EXPECT_EQ(RectText(made[i].request.rect), expected[i].request);
        EXPECT_EQ(made[i].request.field, PF_Field_FRAME);
    }
}

// The input is probed, then asked for with room for the glow; the lens dirt is probed for its
// extent; the mask is asked for where the input has pixels.
TEST_F(PreRenderTest, ExponentialCheckouts) {
    // Time 48 is checked below: each check-out must ask for the same time, with step 1 and scale
    // 24.
    h().in_data().current_time = 48;
    // A 300 x 200 dirt layer makes the second dirt request its full extent; with no dirt layer, as
    // in LensIrisChecksOutTheIris, that request is (0, 0, 0, 0).
    h().smart_render().SetLayer(PARAM_LENS_DIRT_TEXTURE, host::LayerImage{300, 200, {}});
    ASSERT_EQ(Run().err, PF_Err_NONE);
    // The input is first probed at the frame, 1920 x 1080, then asked for with 50 pixels more on
    // each side, giving (-50, -50, 1970, 1130).
    ExpectCheckouts(Checkouts(), {{PARAM_INPUT, 555, "(0, 0, 1920, 1080)"},
                                  {PARAM_INPUT, 0, "(-50, -50, 1970, 1130)"},
                                  {PARAM_LENS_DIRT_TEXTURE, 557, "(0, 0, 0, 0)"},
                                  {PARAM_LENS_DIRT_TEXTURE, 94, "(0, 0, 300, 200)"},
                                  {PARAM_MASK_LAYER, 36, "(0, 0, 1920, 1080)"}});
    for (const host::LayerCheckout& c : Checkouts()) {
        EXPECT_EQ(c.what_time, 48);
        EXPECT_EQ(c.time_step, 1);
        EXPECT_EQ(c.time_scale, 24u);
    }
}

TEST_F(PreRenderTest, LensIrisChecksOutTheIris) {
    Set(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    h().smart_render().SetLayer(PARAM_IRIS_LAYER, host::LayerImage{64, 32, {}});
    SetDownsample(2);
    Set(PARAM_AUX_BUFFER_EXPANSION, 100);
    ASSERT_EQ(Run().err, PF_Err_NONE);
    // At half resolution the frame is 960 x 540, the iris of 64 x 32 becomes 32 x 16, and the
    // input margin is 100 / 2 of aux expansion plus 25, so 75: (-75, -75, 1035, 615).
    ExpectCheckouts(Checkouts(), {{PARAM_INPUT, 555, "(0, 0, 960, 540)"},
                                  {PARAM_INPUT, 0, "(-75, -75, 1035, 615)"},
                                  {PARAM_IRIS_LAYER, 556, "(0, 0, 0, 0)"},
                                  {PARAM_IRIS_LAYER, 43, "(0, 0, 32, 16)"},
                                  {PARAM_LENS_DIRT_TEXTURE, 557, "(0, 0, 0, 0)"},
                                  {PARAM_LENS_DIRT_TEXTURE, 94, "(0, 0, 0, 0)"},
                                  {PARAM_MASK_LAYER, 36, "(0, 0, 960, 540)"}});
}

// The input request of a collapsed layer keeps to the layer, plus the margin.
TEST_F(PreRenderTest, CollapsedLayerRequestsItsOwnBounds) {
    h().effect_layer().flags = AEGP_LayerFlag_COLLAPSE;
    // The layer reaches well past the frame; the probe hands back exactly that rectangle, yet the
    // real request still keeps to the frame plus 50.
    h().smart_render().SetOwnLayer({1920, 1080, PF_LRect{-300, -300, 2500, 1500}});
    ASSERT_EQ(Run().err, PF_Err_NONE);
    ASSERT_GE(Checkouts().size(), 2u);
    EXPECT_EQ(RectText(Checkouts()[0].result.max_result_rect), "(-300, -300, 2500, 1500)");
    EXPECT_EQ(RectText(Checkouts()[1].request.rect), "(-50, -50, 1970, 1130)");
}

// Bytes of the key: the layer-to-world matrix, both downsample factors and the request.
TEST_F(PreRenderTest, MixesTheLayerIntoTheCacheKey) {
    A_Matrix4& m = h().effect_layer().layer_to_world;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Each entry is its row-major index plus 0.5, so double i of the key must read back as
            // i + 0.5.
            m.mat[r][c] = r * 4 + c + 0.5;
        }
    }
    // A start of 2 / 1 seconds, added to 48 at scale 24 (2 s), gives 96, the time checked against
    // the layer-to-world call below.
    h().effect_layer().start = {2, 1};
    h().in_data().current_time = 48;
    h().in_data().downsample_x = {1, 2};
    h().in_data().downsample_y = {1, 3};
    ASSERT_EQ(Run().err, PF_Err_NONE);

    ASSERT_EQ(h().smart_render().mix_ins.size(), 1u);
    const std::vector<uint8_t>& bytes = h().smart_render().mix_ins[0];
    // 160 bytes: sixteen 8-byte doubles of the matrix (128) and eight 32-bit words (32).
    ASSERT_EQ(bytes.size(), 160u);
    for (int i = 0; i < 16; ++i) {
        double v = 0;
        std::memcpy(&v, &bytes[static_cast<size_t>(i) * 8], 8);
        EXPECT_EQ(v, i + 0.5);
    }
    int32_t words[8] = {};
    std::memcpy(words, &bytes[128], sizeof(words));
    // Downsample 1/2 and 1/3 first, then the request: 1920 / 2 = 960 and 1080 / 3 = 360.
    const int32_t expected[8] = {1, 2, 1, 3, 0, 0, 960, 360};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(words[i], expected[i]) << "word " << i;
    }
    // The layer's time 2 s in (48 / 24) is 4 s into the composition.
    ASSERT_EQ(h().effect_layer().xform_times.size(), 1u);
    EXPECT_EQ(h().effect_layer().xform_times[0].value, 96);
    EXPECT_EQ(h().effect_layer().xform_times[0].scale, 24u);
}

TEST_F(PreRenderTest, MixInNeedsEffectApi13_9AndTheCallback) {
    const struct {
        A_short major, minor;
        bool offered;
        size_t mixed;
    } kCases[] = {{13, 8, true, 0},
                  {12, 30, true, 0},
                  {13, 9, true, 1},
                  {14, 0, true, 1},
                  {13, 28, false, 0}};
    for (const auto& c : kCases) {
        h().in_data().version = {c.major, c.minor};
        h().smart_render().offer_guid_mix_in = c.offered;
        const host::PreRenderAnswer answer = Run();
        EXPECT_EQ(answer.err, PF_Err_NONE);
        EXPECT_EQ(h().smart_render().mix_ins.size(), c.mixed) << c.major << "." << c.minor;
        EXPECT_EQ(RectText(answer.output.result_rect), "(-543, -543, 2463, 1623)");
    }
}

TEST_F(PreRenderTest, NoEffectLayerMixesNothing) {
    // Without an effect layer nothing is mixed in, but all five check-outs are still made.
    h().effect_layer().exists = false;
    EXPECT_EQ(Run().err, PF_Err_NONE);
    EXPECT_TRUE(h().smart_render().mix_ins.empty());
    EXPECT_EQ(Checkouts().size(), 5u);
}

TEST_F(PreRenderTest, FailedMixInIsReported) {
    // The mix-in fails before any settings are read: no parameter is checked out and no layer is
    // asked for.
    h().faults().failing_callbacks["GuidMixInPtr"] = PF_Err_INVALID_CALLBACK;
    EXPECT_EQ(Run().err, PF_Err_INVALID_CALLBACK);
    EXPECT_EQ(Message(),
              "Orvane 1.0.2: Error on GuidMixInPtr! err 515 err2 0\n"
              "Check About & Support -> Open Error Log");
    EXPECT_NE(h().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"PF_Cmd_SMART_PRE_RENDER reported err code: "
                                                      "PF_Err_INVALID_CALLBACK"});
    EXPECT_TRUE(Checkouts().empty());
    EXPECT_EQ(h().params().checkouts(), 0);
}

TEST_F(PreRenderTest, FailedLayerCallOfTheMixIn) {
    // A failing layer call inside the mix-in is reported under the mix-in's name, with that call's
    // code.
    h().faults().failing_callbacks["AEGP_GetLayerToWorldXform"] = PF_Err_BAD_CALLBACK_PARAM;
    EXPECT_EQ(Run().err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_NE(Message().find("Error on GuidMixInPtr! err 516 err2 0"), std::string::npos);
    EXPECT_TRUE(h().smart_render().mix_ins.empty());
    EXPECT_TRUE(Checkouts().empty());
}

TEST_F(PreRenderTest, FailedSettingsAreReported) {
    // The fourth parameter check-out fails; its own log line comes before the dispatcher's.
    h().faults().failing_calls["checkout_param"][4] = PF_Err_INVALID_CALLBACK;
    EXPECT_EQ(Run().err, PF_Err_INVALID_CALLBACK);
    EXPECT_NE(Message().find("Error on PreRender InitParams! err 515 err2 0"), std::string::npos);
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{
                  "err on param checkout: 515",
                  "PF_Cmd_SMART_PRE_RENDER reported err code: PF_Err_INVALID_CALLBACK"}));
    EXPECT_TRUE(Checkouts().empty());
}

// A cancel ends pre-render at once, wherever it comes from, without a word.
TEST_F(PreRenderTest, CancelReturnsAtOnce) {
    const struct {
        const char* callback;
        long call;
        size_t checkouts;
    } kCases[] = {{"GuidMixInPtr", 1, 0}, {"checkout_param", 30, 0}, {"checkout_layer", 2, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.callback);
        // Faults are cleared and the parameters set up again so that each case starts from fresh
        // call counts and default values.
        h().faults().failing_calls.clear();
        h().faults().failing_calls[c.callback][c.call] = PF_Interrupt_CANCEL;
        h().params().Reset();
        ASSERT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
        PF_PreRenderOutput start = {};
        start.result_rect = {1, 2, 3, 4};
        const host::PreRenderAnswer answer = Run(start);
        EXPECT_EQ(answer.err, PF_Interrupt_CANCEL);
        // A cancel leaves the host's output as it was: its rectangle untouched and its flags still
        // 0.
        EXPECT_EQ(RectText(answer.output.result_rect), "(1, 2, 3, 4)");
        EXPECT_EQ(answer.output.flags, 0);
        EXPECT_EQ(Checkouts().size(), c.checkouts);
        EXPECT_EQ(Message(), "");
        EXPECT_TRUE(LogMessages().empty());
    }
}

// A failed check-out skips the later ones; the rectangles are still worked out.
TEST_F(PreRenderTest, FailedCheckoutSkipsTheRest) {
    // The third layer check-out fails; the two after it are skipped, but the rectangles and the
    // flag are still set, and only the dispatcher logs the code.
    h().faults().failing_calls["checkout_layer"][3] = PF_Err_INVALID_INDEX;
    const host::PreRenderAnswer answer = Run();
    EXPECT_EQ(answer.err, PF_Err_INVALID_INDEX);
    EXPECT_EQ(Checkouts().size(), 3u);
    EXPECT_EQ(RectText(answer.output.result_rect), "(-543, -543, 2463, 1623)");
    EXPECT_EQ(answer.output.flags, 1);
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"PF_Cmd_SMART_PRE_RENDER reported err code: "
                                                      "PF_Err_INVALID_INDEX"});
}

TEST_F(PreRenderTest, MissingSuiteEndsTheCommand) {
    // Without the layer suite the command ends with 13 and its message, and every suite already
    // acquired has been released.
    h().faults().missing_suites.insert(kAEGPLayerSuite);
    EXPECT_EQ(Run().err, 13);
    EXPECT_EQ(Message(), "Not able to acquire AEFX Suite.");
    EXPECT_EQ(h().outstanding_suites(), 0);
    EXPECT_TRUE(Checkouts().empty());
}

TEST_F(PreRenderTest, EmptyInputLayerIsNoError) {
    // An own layer with no pixels and no extent is not an error, and every parameter checked out
    // is checked back in.
    h().smart_render().SetOwnLayer({0, 0, std::nullopt});
    const host::PreRenderAnswer answer = Run();
    EXPECT_EQ(answer.err, PF_Err_NONE);
    EXPECT_EQ(answer.output.flags, 1);
    EXPECT_EQ(h().params().checkins(), h().params().checkouts());
}

TEST_F(PreRenderTest, WithoutExtraTheCommandFails) {
    // Without its extra the command is refused with a bad callback parameter.
    EXPECT_EQ(h().Send(PF_Cmd_SMART_PRE_RENDER, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
