// Unmultiply and the source composite on host worlds.
#include <cmath>

#include "render/CpuComposite.h"
#include "support/CpuRenderFixture.h"

namespace {

using host::PixelAt;
using host::ScopedWorld;
using testing_support::CpuRenderTest;
using testing_support::FillPixels;

// The largest channel becomes alpha and each channel is scaled by 255 / alpha, with the result
// truncated: from 128, 64, 0 alpha is 128, 64 becomes 127.5 and then 127; from 10, 20, 40 alpha is
// 40 and the channels become 63, 127, 255; black gives alpha 0. Order is alpha, red, green, blue.
TEST(Unmult, EightBitWorkedValues) {
    const struct {
        PF_Pixel8 in, expected;
    } kCases[] = {
        {{255, 128, 64, 0}, {128, 255, 127, 0}},
        {{255, 0, 0, 0}, {0, 0, 0, 0}},
        {{255, 255, 255, 255}, {255, 255, 255, 255}},
        {{255, 10, 20, 40}, {40, 63, 127, 255}},
    };
    for (const auto& c : kCases) {
        PF_Pixel8 in = c.in;
        PF_Pixel8 out = {};
        // Per-pixel callback used directly: the refcon and coordinates are unused, so null and 0
        // will do.
        ASSERT_EQ(UnmultPixel8(nullptr, 0, 0, &in, &out), PF_Err_NONE);
        EXPECT_EQ(out.alpha, c.expected.alpha) << int{c.in.red};
        EXPECT_EQ(out.red, c.expected.red) << int{c.in.red};
        EXPECT_EQ(out.green, c.expected.green) << int{c.in.red};
        EXPECT_EQ(out.blue, c.expected.blue) << int{c.in.red};
    }
}

// The output is written from the input pixel, whatever the output held; negative colours make
// no negative alpha.
TEST(Unmult, FloatWorkedValues) {
    // Alpha is the largest channel capped at 1 and the channels are divided by it: 0.5, 0.25, 0.1
    // give alpha 0.5 and 1, 0.5, 0.2; 2, 1, 0 give alpha 1 with the channels unchanged; -0.5,
    // 0.25, 0 give 0.25 and -2, 1, 0; all channels at or below zero give alpha 0 with the channels
    // copied.
    const struct {
        PF_PixelFloat in, expected;
    } kCases[] = {
        {{1, 0.5f, 0.25f, 0.1f}, {0.5f, 1, 0.5f, 0.2f}},
        {{1, 2, 1, 0}, {1, 2, 1, 0}},
        {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, -0.5f, -0.25f, -1}, {0, -0.5f, -0.25f, -1}},
        {{1, -0.5f, 0.25f, 0}, {0.25f, -2, 1, 0}},
    };
    for (const auto& c : kCases) {
        PF_PixelFloat in = c.in;
        // Prefilled with 9 so that any channel not written would show.
        PF_PixelFloat out = {9, 9, 9, 9};
        ASSERT_EQ(UnmultPixelF(nullptr, 0, 0, &in, &out), PF_Err_NONE);
        EXPECT_FLOAT_EQ(out.alpha, c.expected.alpha) << c.in.red;
        EXPECT_FLOAT_EQ(out.red, c.expected.red) << c.in.red;
        EXPECT_FLOAT_EQ(out.green, c.expected.green) << c.in.red;
        EXPECT_FLOAT_EQ(out.blue, c.expected.blue) << c.in.red;
    }
}

class CpuCompositeTest : public CpuRenderTest {};

// ReadRenderSettings points p at each world in turn and reads its depth, and the unmultiply then
// runs once per depth; the bottom-right pixel (4, 2) shows the whole world was covered, with the
// same numbers as the worked cases.
TEST_F(CpuCompositeTest, UnmultiplyRewritesTheOutputInBothDepths) {
    ScopedWorld out8(5, 3, PF_PixelFormat_ARGB32);
    ScopedWorld out_f(5, 3, PF_PixelFormat_ARGB128);
    FillPixels(*out8, PF_Pixel8{255, 128, 64, 0});
    FillPixels(*out_f, PF_PixelFloat{1, 0.5f, 0.25f, 0.1f});
    for (PF_EffectWorld* world : {out8.get(), out_f.get()}) {
        RenderParams p;
        ASSERT_EQ(ReadRenderSettings(&p, world), PF_Err_NONE);
        ASSERT_EQ(DoUnmult(&in(), &out(), &p), PF_Err_NONE);
    }
    const PF_Pixel8 p8 = *PixelAt<PF_Pixel8>(*out8, 4, 2);
    EXPECT_EQ(p8.alpha, 128);
    EXPECT_EQ(p8.red, 255);
    EXPECT_EQ(p8.green, 127);
    const PF_PixelFloat pf = *PixelAt<PF_PixelFloat>(*out_f, 4, 2);
    EXPECT_FLOAT_EQ(pf.alpha, 0.5f);
    EXPECT_FLOAT_EQ(pf.blue, 0.2f);
}

// The input composited over an opaque glow: Add gives glow + t source, Screen glow + t (source -
// source glow), with t the opacity byte / 255 (CONVENTIONS.md).
TEST_F(CpuCompositeTest, SourceCompositeAddOrScreenAtTheOpacityByte) {
    const struct {
        int blend;
        double opacity;
        uint8_t byte;
    } kCases[] = {{BLEND_MODE_ADD, 50, 128},
                  {BLEND_MODE_SCREEN, 50, 128},
                  {BLEND_MODE_SCREEN, 100, 255},
                  {BLEND_MODE_ADD, 10, 26}};
    const float glow = 0.5f;
    const float source = 0.8f;
    for (const auto& c : kCases) {
        params().SetValue(PARAM_BLEND_MODE, c.blend);
        params().SetValue(PARAM_SOURCE_OPACITY, c.opacity);
        ScopedWorld output(6, 4, PF_PixelFormat_ARGB128);
        ScopedWorld input(2, 2, PF_PixelFormat_ARGB128);
        output->origin_x = -3;
        output->origin_y = -1;
        FillPixels(*output, PF_PixelFloat{1, glow, glow, glow});
        FillPixels(*input, PF_PixelFloat{1, source, source, source});
        RenderParams p;
        p.input_worldP = input.get();
        ASSERT_EQ(ReadRenderSettings(&p, output.get()), PF_Err_NONE);
        // 50 gives byte 128 and 10 gives 26, so halves (127.5 and 25.5) round up.
        EXPECT_EQ(p.source_opacity_u8, c.byte);
        ASSERT_EQ(CompSource(&in(), &out(), &p), PF_Err_NONE);

        // For Add at byte 128, t is 0.50196, giving 0.5 + 0.50196 × 0.8 ≈ 0.9016; Screen gives 0.5
        // + 0.50196 × 0.4 ≈ 0.7008.
        const float t = c.byte / 255.0f;
        const float expected =
            c.blend == BLEND_MODE_ADD ? glow + t * source : glow + t * (source - source * glow);
        for (A_long y = 0; y < 4; ++y) {
            for (A_long x = 0; x < 6; ++x) {
                // The input's pixels lie at its own position: columns 3, 4 and rows 1, 2.
                const bool covered = x >= 3 && x < 5 && y >= 1 && y < 3;
                const PF_PixelFloat px = *PixelAt<PF_PixelFloat>(*output, x, y);
                EXPECT_NEAR(px.red, covered ? expected : glow, 1e-5) << x << "," << y;
                EXPECT_FLOAT_EQ(px.alpha, 1);
            }
        }
    }
}

// Both steps return the failing host code; the logged 4 comes from the out-of-memory round, and
// the cancel round adds no line.
TEST_F(CpuCompositeTest, FailuresAreLoggedExceptCancel) {
    ScopedWorld output(4, 2, PF_PixelFormat_ARGB32);
    ScopedWorld input(4, 2, PF_PixelFormat_ARGB32);
    RenderParams p;
    p.input_worldP = input.get();
    ASSERT_EQ(ReadRenderSettings(&p, output.get()), PF_Err_NONE);
    for (const PF_Err code : {PF_Err_OUT_OF_MEMORY, PF_Interrupt_CANCEL}) {
        h().faults().failing_callbacks["iterate"] = code;
        h().faults().failing_callbacks["transfer_rect"] = code;
        EXPECT_EQ(DoUnmult(&in(), &out(), &p), code);
        EXPECT_EQ(CompSource(&in(), &out(), &p), code);
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"Error on DoUnmult: 4", "Error on CompSource: 4"}));

    // A depth the steps do not know is left alone.
    p.bit_depth = 16;
    // Bit depth 16 matches neither step's branch, so nothing runs and no error is returned.
    EXPECT_EQ(DoUnmult(&in(), &out(), &p), PF_Err_NONE);
}

// Without the transform and 8-bit iterate suites both steps throw PF_Err rather than return it;
// the inner catch checks the code and rethrows so EXPECT_THROW still sees it, and afterwards no
// suite may be left acquired.
TEST_F(CpuCompositeTest, MissingSuitesThrowTheUtilityCode) {
    ScopedWorld output(4, 2, PF_PixelFormat_ARGB32);
    RenderParams p;
    ASSERT_EQ(ReadRenderSettings(&p, output.get()), PF_Err_NONE);
    h().faults().missing_suites = {kPFWorldTransformSuite, kPFIterate8Suite};
    EXPECT_THROW(
        try { CompSource(&in(), &out(), &p); } catch (PF_Err err) {
            EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
            throw;
        },
        PF_Err);
    EXPECT_THROW(DoUnmult(&in(), &out(), &p), PF_Err);
    EXPECT_EQ(h().outstanding_suites(), 0);
}

}  // namespace
