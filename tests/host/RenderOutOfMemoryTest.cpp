// A world the host cannot make for want of memory is named, with its size, beside the render's
// code, so that the tool can say which world it was.
#include "support/RenderFixture.h"

namespace {

using testing_support::RenderTest;
using testing_support::SolidLayer;

TEST_F(RenderTest, WorldsOutOfMemoryAreNamed) {
    struct Case {
        const char* callback;
        PF_Err code;
        int depth;
        const char* world;  // empty: the size of the output, or no world named
    };
    const Case kCases[] = {
        {"checkout_output", PF_Err_OUT_OF_MEMORY, 8, "the output world"},
        {"checkout_output", PF_Err_OUT_OF_MEMORY, 32, "the output world"},
        {"checkout_layer_pixels", PF_Err_OUT_OF_MEMORY, 8,
         "the input layer's world of 32x24 (8-bit)"},
        {"PF_NewWorld", PF_Err_OUT_OF_MEMORY, 32, "a world the effect asked for of 32x24 (float)"},
        {"checkout_output", PF_Err_BAD_CALLBACK_PARAM, 8, ""},
        {"PF_NewWorld", PF_Interrupt_CANCEL, 8, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.callback) + " " + std::to_string(c.code));
        Restart();
        // The mask makes the effect ask for a world of its own (the matte).
        h().smart_render().SetLayer(PARAM_MASK_LAYER,
                                    SolidLayer(kWidth, kHeight, {0.5f, 0.5f, 0.5f, 0.5f}));
        h().smart_render().render_depth = c.depth;
        h().faults().failing_callbacks[c.callback] = c.code;
        const host::RenderAnswer answer = Render();
        EXPECT_EQ(answer.err, c.code);
        std::string want = c.world;
        if (want == "the output world") {
            const PF_LRect& r = answer.result_rect;
            want += " of " + std::to_string(r.right - r.left) + "x" +
                    std::to_string(r.bottom - r.top) + (c.depth == 32 ? " (float)" : " (8-bit)");
        }
        EXPECT_EQ(answer.failed_world, want);
        EXPECT_EQ(h().smart_render().failed_world, want);
    }
}

}  // namespace
