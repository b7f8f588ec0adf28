// The render command as the host sees it: the order of its calls, the worlds it asks for and
// gives back, and its codes and log lines when a host call fails or the user cancels.
#include <algorithm>
#include <cmath>

#include "host/HostWorlds.h"
#include "sdk/PF_WorldTransform.h"
#include "support/RenderFixture.h"

namespace {

using testing_support::RenderTest;
using testing_support::SolidLayer;

const std::vector<std::string> kHostSteps = {"checkout_layer_pixels",
                                             "checkout_output",
                                             "checkin_layer_pixels",
                                             "abort",
                                             "fill",
                                             "PF_NewWorld",
                                             "PF_DisposeWorld",
                                             "iterate",
                                             "copy"};

std::vector<A_long> CheckoutIds(const std::vector<host::PixelCheckout>& checkouts) {
    std::vector<A_long> ids;
    for (const host::PixelCheckout& c : checkouts) {
        ids.push_back(c.checkout_id);
    }
    return ids;
}

// Exponential, final result, no mask, no lens dirt: three layer check-outs, the output, the
// clear, the abort checks between the larger steps and the driver's upload and read-back;
// nothing made, nothing checked in.
TEST_F(RenderTest, ExponentialFrameCallsInOrder) {
    h().record_calls = true;
    const host::RenderAnswer answer = Render();
    ASSERT_EQ(answer.err, PF_Err_NONE);
    EXPECT_EQ(CheckoutIds(h().smart_render().pixel_checkouts), (std::vector<A_long>{0, 94, 36}));
    std::vector<std::string> calls = RenderCalls(kHostSteps);
    // The driver checks for cancel between its passes as often as the levels need; fold those.
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"checkout_layer_pixels", "checkout_output", "abort", "fill",
                                        "abort", "iterate", "abort", "iterate", "abort"}));
    EXPECT_TRUE(h().smart_render().checkins.empty());
    EXPECT_TRUE(LogMessages().empty());

    // The output covers the pre-render's rectangle; the glow is read back opaque, and the dot
    // glows brighter than the dim field far from it.
    ASSERT_NE(answer.output, nullptr);
    const PF_EffectWorld& out = **answer.output;
    EXPECT_EQ(out.origin_x, answer.result_rect.left);
    EXPECT_EQ(out.origin_y, answer.result_rect.top);
    EXPECT_EQ(out.width, answer.result_rect.right - answer.result_rect.left);
    EXPECT_EQ(out.height, answer.result_rect.bottom - answer.result_rect.top);
    const PF_Pixel8& dot = *host::PixelAt<PF_Pixel8>(out, 16 - out.origin_x, 12 - out.origin_y);
    const PF_Pixel8& corner = *host::PixelAt<PF_Pixel8>(out, 0, 0);
    EXPECT_EQ(dot.alpha, 255);
    EXPECT_GT(dot.red, corner.red);
}

TEST_F(RenderTest, FloatRenderGivesFloatWorlds) {
    h().smart_render().render_depth = 32;
    const host::RenderAnswer answer = Render();
    ASSERT_EQ(answer.err, PF_Err_NONE);
    ASSERT_NE(answer.output, nullptr);
    EXPECT_EQ(host::PixelFormatOf(**answer.output), PF_PixelFormat_ARGB128);
    const PF_PixelFloat& p = *host::PixelAt<PF_PixelFloat>(**answer.output, 0, 0);
    EXPECT_EQ(p.alpha, 1.0f);
    EXPECT_TRUE(std::isfinite(p.red) && std::isfinite(p.green) && std::isfinite(p.blue));
}

// A failing host call ends the render with its code; the dispatcher logs all but 4 and 517.
TEST_F(RenderTest, FailingHostCalls) {
    struct Case {
        const char* callback;
        long call;  // counted from the first call of the render
        PF_Err code;
        std::vector<std::string> log;
        bool output_checked_out;
    };
    const Case cases[] = {
        {"checkout_layer_pixels", 1, PF_Err_OUT_OF_MEMORY, {}, false},
        {"checkout_layer_pixels",
         3,
         PF_Err_INTERNAL_STRUCT_DAMAGED,
         {"PF_Cmd_SMART_RENDER reported err code: PF_Err_INTERNAL_STRUCT_DAMAGED"},
         false},
        {"checkout_output",
         1,
         PF_Err_BAD_CALLBACK_PARAM,
         {"PF_Cmd_SMART_RENDER reported err code: PF_Err_BAD_CALLBACK_PARAM"},
         false},
        {"fill",
         1,
         PF_Err_INVALID_CALLBACK,
         {"PF_Cmd_SMART_RENDER reported err code: PF_Err_INVALID_CALLBACK"},
         true},
        // Reading the output's pixel format is part of reading the settings.
        {"PF_GetPixelFormat",
         1,
         PF_Err_INVALID_CALLBACK,
         {"err on PF_GetPixelFormat: 515",
          "PF_Cmd_SMART_RENDER reported err code: PF_Err_INVALID_CALLBACK"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.callback) + " #" + std::to_string(c.call));
        Restart();
        h().record_calls = true;
        h().faults().failing_calls[c.callback][h().CallCount(c.callback) + c.call] = c.code;
        const host::RenderAnswer answer = Render();
        EXPECT_EQ(answer.err, c.code);
        EXPECT_EQ(h().smart_render().output_checkouts > 0, c.output_checked_out);
        EXPECT_EQ(LogMessages(), c.log);
        // After a failure no abort check runs: every later step waits for success.
        const std::vector<std::string> calls = RenderCalls({"abort", "fill", c.callback});
        const auto failed = std::find(calls.begin(), calls.end(), c.callback);
        if (c.code != PF_Err_NONE && failed != calls.end() &&
            std::string(c.callback) != "checkout_layer_pixels") {
            EXPECT_EQ(std::count(failed, calls.end(), "abort"), 0);
        }
    }
}

// A cancel at any abort check ends the render with 517, which nobody logs.
TEST_F(RenderTest, CancelAtEachAbortCheck) {
    for (long check = 1; check <= 6; ++check) {
        SCOPED_TRACE("abort check " + std::to_string(check));
        h().faults().failing_calls["abort"] = {
            {h().CallCount("abort") + check, PF_Interrupt_CANCEL}};
        EXPECT_EQ(Render().err, PF_Interrupt_CANCEL);
    }
    EXPECT_TRUE(LogMessages().empty());
}

// A mask that does not reach the input leaves nothing to show: no output world, no clear.
TEST_F(RenderTest, NoOutputWorldEndsTheRenderAtOnce) {
    h().smart_render().SetLayer(PARAM_MASK_LAYER,
                                host::LayerImage(8, 8, PF_LRect{-100, -100, -90, -90}));
    h().record_calls = true;
    const host::RenderAnswer answer = Render();
    EXPECT_EQ(answer.err, PF_Err_NONE);
    EXPECT_EQ(answer.output, nullptr);
    EXPECT_EQ(h().smart_render().output_checkouts, 1);
    EXPECT_EQ(RenderCalls({"fill", "abort", "PF_NewWorld"}), std::vector<std::string>{});
}

// With a mask layer the matte world is made and the mask checked back in, also when making it
// fails; the world is released whatever happened.
TEST_F(RenderTest, MatteWorldFailuresCheckTheMaskBackIn) {
    struct Case {
        const char* name;
        const char* failing_callback;
        PF_Err code;
        bool transform_suite_missing;
        PF_Err expected;
        std::vector<std::string> log;
        long disposals;
    };
    const Case cases[] = {
        {"matte made", "", PF_Err_NONE, false, PF_Err_NONE, {}, 1},
        {"world not made",
         "PF_NewWorld",
         PF_Err_OUT_OF_MEMORY,
         false,
         PF_Err_OUT_OF_MEMORY,
         {"error on allocating matte_world of dims 32, 24, err code of 4"},
         0},
        {"cancel while making it",
         "PF_NewWorld",
         PF_Interrupt_CANCEL,
         false,
         PF_Interrupt_CANCEL,
         {},
         0},
        {"transform suite missing",
         "",
         PF_Err_NONE,
         true,
         PF_Err_BAD_CALLBACK_PARAM,
         {"PF_Cmd_SMART_RENDER reported err code: PF_Err_BAD_CALLBACK_PARAM"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        h().smart_render().SetLayer(PARAM_MASK_LAYER,
                                    SolidLayer(kWidth, kHeight, {0.5f, 0.5f, 0.5f, 0.5f}));
        if (*c.failing_callback != '\0') {
            h().faults().failing_callbacks[c.failing_callback] = c.code;
        }
        if (c.transform_suite_missing) {
            h().faults().missing_suites.insert(kPFWorldTransformSuite);
        }
        EXPECT_EQ(Render().err, c.expected);
        EXPECT_EQ(h().smart_render().checkins, std::vector<A_long>{36});
        EXPECT_EQ(h().CallCount("PF_DisposeWorld"), c.disposals);
        EXPECT_EQ(LogMessages(), c.log);
    }
}

// Lens Iris with the scene gamma above 1: the iris gamma world is made from the iris and
// released; a failure to make it is logged and stops the render.
TEST_F(RenderTest, IrisGammaWorld) {
    Set(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    h().smart_render().SetLayer(PARAM_IRIS_LAYER, SolidLayer(12, 10, {1, 0.5f, 0.5f, 0.5f}));
    ASSERT_EQ(Render().err, PF_Err_NONE);
    EXPECT_EQ(CheckoutIds(h().smart_render().pixel_checkouts),
              (std::vector<A_long>{0, 94, 36, 43}));
    EXPECT_EQ(h().smart_render().checkins, std::vector<A_long>{43});
    EXPECT_EQ(h().CallCount("PF_NewWorld"), 1);
    EXPECT_EQ(h().CallCount("PF_DisposeWorld"), 1);

    h().faults().failing_callbacks["PF_NewWorld"] = PF_Err_OUT_OF_MEMORY;
    EXPECT_EQ(Render().err, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(h().smart_render().checkins, std::vector<A_long>{43});
    EXPECT_EQ(h().CallCount("PF_DisposeWorld"), 1);
    EXPECT_EQ(LogMessages(),
              std::vector<std::string>{
                  "error on allocating iris_gamma_world of dims 12, 10, err code of 4"});
}

// The glow-input view runs the driver without an iris layer; there is no iris to correct.
TEST_F(RenderTest, GlowInputViewWithoutIrisMakesNoGammaWorld) {
    Set(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    Set(PARAM_VIEW_LENS_IRIS, VIEW_INPUT);
    h().smart_render().SetLayer(PARAM_IRIS_LAYER, std::nullopt);
    EXPECT_EQ(Render().err, PF_Err_NONE);
    EXPECT_EQ(h().CallCount("PF_NewWorld"), 0);
}

// A command without its extra has nothing to work on: refused, never dereferenced.
TEST_F(RenderTest, NullExtraIsRefused) {
    EXPECT_EQ(h().Send(PF_Cmd_SMART_RENDER, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(h().Send(PF_Cmd_EVENT, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
