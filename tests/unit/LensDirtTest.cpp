// The lens-dirt matte and composite, the dirt sampling with mirrored edges, and CompLensDirt on
// host worlds.
#include <algorithm>

#include "render/CpuComposite.h"
#include "render/LensDirt.h"
#include "support/CpuRenderFixture.h"

namespace {

using host::PixelAt;
using host::ScopedWorld;
using testing_support::CpuRenderTest;
using testing_support::FillPixels;

// Fixture for the lens-dirt tests; RefconFor sets the panel values, lets ReadRenderSettings fill a
// refcon, and hands back a copy, so each case starts from the settings alone.
class LensDirtTest : public CpuRenderTest {
  protected:
    // The refcon InitParams fills for these settings, with a dirt world present.
    LensDirtRefcon RefconFor(int view, double opacity, double gamma, double exposure,
                             double inherit) {
        // The view popup stores VIEW_FINAL_RESULT as 1 and every other view as its constant minus
        // 2; the check on view_modeE below confirms ReadRenderSettings maps that value back to the
        // view asked for.
        params().SetValue(PARAM_VIEW_EXPONENTIAL, view == VIEW_FINAL_RESULT ? 1 : view - 2);
        params().SetValue(PARAM_LENS_DIRT_OPACITY, opacity);
        params().SetValue(PARAM_MATTE_GAMMA, gamma);
        params().SetValue(PARAM_MATTE_EXPOSURE, exposure);
        params().SetValue(PARAM_INHERIT_GLOW_COLOR, inherit);
        ScopedWorld output(2, 2, PF_PixelFormat_ARGB128);
        ScopedWorld dirt(2, 2, PF_PixelFormat_ARGB128);
        RenderParams p;
        // The refcon is only filled when a dirt world is present, so a throwaway 2x2 float world
        // is attached here.
        p.lens_dirt_worldP = dirt.get();
        EXPECT_EQ(ReadRenderSettings(&p, output.get()), PF_Err_NONE);
        EXPECT_EQ(p.view_modeE, view);
        LensDirtRefcon r = p.lens_dirt_refcon;
        // The dirt world lives only in this function, so the copy keeps no pointer to it; the
        // tests pass the dirt pixel to LensDirtPixel directly.
        r.dirt_worldP = nullptr;
        return r;
    }
};

// Each row is traced by hand. The composite adds matte × dirt × (1 − channel), so a 0.5 glow under
// white dirt gives 0.5 + 0.5 × 0.5 = 0.75. Exposure scales the matte by 1 + exposure: −1 gives 0
// and 1 gives 2 (0.3 becomes 0.6). The matte is luma raised to 1 / gamma, so 0.25 at gamma 2
// becomes 0.5.
TEST_F(LensDirtTest, WorkedValuesOfTheMatteAndComposite) {
    const struct {
        const char* what;
        int view;
        double opacity, gamma, exposure, inherit;
        // All three pixels are in PF_PixelFloat order: alpha, red, green, blue.
        PF_PixelFloat glow, dirt, expected;
    } kCases[] = {
        {"composite of a half glow",
         VIEW_FINAL_RESULT,
         100,
         1,
         0,
         0,
         {1, 0.5f, 0.5f, 0.5f},
         {1, 1, 1, 1},
         {1, 0.75f, 0.75f, 0.75f}},
        // luma 0.2126 * 1.5 + 0.7152 * 0.5 + 0.0722 * 0.2 = 0.690944
        {"a channel at 1 or more gets no dirt",
         VIEW_FINAL_RESULT,
         100,
         1,
         0,
         0,
         {1, 1.5f, 0.5f, 0.2f},
         {1, 1, 1, 1},
         {1, 1.5f, 0.5f + 0.690944f * 0.5f, 0.2f + 0.690944f * 0.8f}},
        {"half opacity",
         VIEW_FINAL_RESULT,
         50,
         1,
         0,
         0,
         {1, 0.5f, 0.5f, 0.5f},
         {1, 1, 1, 1},
         {1, 0.625f, 0.625f, 0.625f}},
        {"exposure -1 adds nothing",
         VIEW_FINAL_RESULT,
         100,
         1,
         -1,
         0,
         {1, 0.5f, 0.5f, 0.5f},
         {1, 1, 1, 1},
         {1, 0.5f, 0.5f, 0.5f}},
        {"exposure -1 matte is black",
         VIEW_LENS_DIRT_MATTE,
         100,
         1,
         -1,
         0,
         {0.3f, 0.5f, 0.5f, 0.5f},
         {1, 1, 1, 1},
         {1, 0, 0, 0}},
        {"gamma 2 raises the luma to 0.5",
         VIEW_LENS_DIRT_MATTE,
         100,
         2,
         0,
         0,
         {1, 0.25f, 0.25f, 0.25f},
         {1, 1, 1, 1},
         {1, 0.5f, 0.5f, 0.5f}},
        {"gamma 0 is a power of 100000",
         VIEW_LENS_DIRT_MATTE,
         100,
         0,
         0,
         0,
         {1, 0.9f, 0.9f, 0.9f},
         {1, 1, 1, 1},
         {1, 0, 0, 0}},
        {"exposure 1 doubles, clamped",
         VIEW_LENS_DIRT_MATTE,
         100,
         1,
         1,
         0,
         {1, 0.3f, 0.3f, 0.3f},
         {1, 1, 1, 1},
         {1, 0.6f, 0.6f, 0.6f}},
        {"inherit 100 % follows each channel",
         VIEW_LENS_DIRT_MATTE,
         100,
         1,
         0,
         100,
         {1, 1, 0.5f, 0},
         {1, 1, 1, 1},
         {1, 1, 0.5f, 0}},
        {"dirt alpha premultiplies",
         VIEW_LENS_DIRT_MATTED,
         100,
         1,
         0,
         0,
         {1, 1, 1, 1},
         {0.5f, 1, 1, 1},
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"matted dirt times matte",
         VIEW_LENS_DIRT_MATTED,
         100,
         1,
         0,
         0,
         {1, 0.5f, 0.5f, 0.5f},
         {1, 1, 0.5f, 0},
         {1, 0.5f, 0.25f, 0}},
    };
    // A fresh refcon per case keeps one row's settings from leaking into the next; the 1e-5
    // tolerance covers float rounding in the luma sums.
    for (const auto& c : kCases) {
        const LensDirtRefcon r = RefconFor(c.view, c.opacity, c.gamma, c.exposure, c.inherit);
        PF_PixelFloat glow = c.glow;
        LensDirtPixel(&r, c.dirt, &glow);
        EXPECT_NEAR(glow.alpha, c.expected.alpha, 1e-5) << c.what;
        EXPECT_NEAR(glow.red, c.expected.red, 1e-5) << c.what;
        EXPECT_NEAR(glow.green, c.expected.green, 1e-5) << c.what;
        EXPECT_NEAR(glow.blue, c.expected.blue, 1e-5) << c.what;
    }
}

// With 100 columns, the mirror runs over the inner strip 2..97 (96 columns). It goes forward for v
// 0..95, back for 96..191, and repeats every 192, so 191 and 192 both land on 2 and −1 reflects to
// 2.
TEST(LensDirtSampling, MirrorIndicesOfAHundredPixelLayer) {
    const struct {
        int64_t v, index;
    } kCases[] = {{0, 2},   {1, 3},   {95, 97}, {96, 97}, {97, 96},
                  {191, 2}, {192, 2}, {193, 3}, {-1, 2},  {-2, 3}};
    // Each column's red byte holds its own x, so the red value of a sample shows which column was
    // read.
    ScopedWorld dirt(100, 1, PF_PixelFormat_ARGB32);
    for (A_long x = 0; x < 100; ++x) {
        *PixelAt<PF_Pixel8>(*dirt, x, 0) = {255, static_cast<A_u_char>(x), 0, 0};
    }
    for (const auto& c : kCases) {
        EXPECT_EQ(MirrorIndex(c.v, 100), c.index) << c.v;
        // SampleDirt8 with repeat on must agree with MirrorIndex column for column.
        EXPECT_EQ(SampleDirt8(c.v, 0, dirt.get(), true).red, c.index) << c.v;
    }
    // Every coordinate reads the inner strip, columns 2 to 97.
    for (int64_t v = -500; v < 500; ++v) {
        const int64_t i = MirrorIndex(v, 100);
        ASSERT_GE(i, 2) << v;
        ASSERT_LE(i, 97) << v;
    }
}

// The mirror needs five pixels; a smaller layer with Repeat Edges reads its nearest edge pixel
// instead of dividing by zero or reading outside the layer.
TEST(LensDirtSampling, LayersOfFourPixelsOrFewerClampToTheEdge) {
    // n = 5 is the smallest mirrored layer, and its inner strip is the single column 2. Below
    // that, coordinates clamp: for n = 3, v = −7 reads 0 and v = 9 reads 2.
    for (A_long n = 1; n <= 5; ++n) {
        ScopedWorld dirt(n, n, PF_PixelFormat_ARGB128);
        for (A_long y = 0; y < n; ++y) {
            for (A_long x = 0; x < n; ++x) {
                *PixelAt<PF_PixelFloat>(*dirt, x, y) = {1, static_cast<float>(x),
                                                        static_cast<float>(y), 0};
            }
        }
        for (int64_t v = -7; v <= 9; ++v) {
            const int64_t expected = n == 5 ? 2 : std::clamp<int64_t>(v, 0, n - 1);
            const PF_PixelFloat p = SampleDirtF(v, v, dirt.get(), true);
            EXPECT_EQ(p.red, static_cast<float>(expected)) << "n " << n << " v " << v;
            EXPECT_EQ(p.green, static_cast<float>(expected)) << "n " << n << " v " << v;
        }
    }
}

// With repeat off, anything outside the 3x2 layer comes back as a zero pixel, alpha included, so
// it adds no dirt.
TEST(LensDirtSampling, WithoutRepeatOutsideIsTransparent) {
    ScopedWorld dirt(3, 2, PF_PixelFormat_ARGB32);
    FillPixels(*dirt, PF_Pixel8{255, 9, 9, 9});
    const struct {
        int64_t x, y;
        bool inside;
    } kCases[] = {{0, 0, true},  {2, 1, true},  {-1, 0, false},
                  {3, 0, false}, {0, 2, false}, {0, -1, false}};
    for (const auto& c : kCases) {
        const PF_Pixel8 p = SampleDirt8(c.x, c.y, dirt.get(), false);
        EXPECT_EQ(p.alpha, c.inside ? 255 : 0) << c.x << "," << c.y;
        EXPECT_EQ(p.red, c.inside ? 9 : 0) << c.x << "," << c.y;
    }
}

// A half glow with white dirt covering columns 2 to 5 of an 8-pixel-wide output.
TEST_F(LensDirtTest, CompositeOnHostWorldsInBothDepths) {
    // Repeat Edges is off so that dirt only covers its own four columns; the columns outside them
    // read transparent and keep the plain glow.
    params().SetValue(PARAM_REPEAT_EDGES, 0);
    for (const bool deep : {false, true}) {
        const PF_PixelFormat format = deep ? PF_PixelFormat_ARGB128 : PF_PixelFormat_ARGB32;
        ScopedWorld output(8, 3, format);
        ScopedWorld dirt(4, 3, format);
        // origin_x shifts the dirt so its columns 0..3 land on output columns 2..5.
        dirt->origin_x = 2;
        if (deep) {
            FillPixels(*output, PF_PixelFloat{1, 0.5f, 0.5f, 0.5f});
            FillPixels(*dirt, PF_PixelFloat{1, 1, 1, 1});
        } else {
            FillPixels(*output, PF_Pixel8{255, 128, 128, 128});
            FillPixels(*dirt, PF_Pixel8{255, 255, 255, 255});
        }
        RenderParams p;
        p.lens_dirt_worldP = dirt.get();
        ASSERT_EQ(ReadRenderSettings(&p, output.get()), PF_Err_NONE);
        ASSERT_EQ(CompLensDirt(&in(), &out(), &p), PF_Err_NONE);
        for (A_long x = 0; x < 8; ++x) {
            const bool dirty = x >= 2 && x < 6;
            if (deep) {
                const PF_PixelFloat px = *PixelAt<PF_PixelFloat>(*output, x, 1);
                // 0.5 + luma 0.5 × (1 − 0.5) = 0.75 under the dirt; 0.5 elsewhere.
                EXPECT_NEAR(px.green, dirty ? 0.75f : 0.5f, 1e-6) << x;
                EXPECT_EQ(px.alpha, 1.0f);
            } else {
                // 128 / 255 + (128 / 255) (127 / 255) = 0.75196, 191.75 truncated.
                const PF_Pixel8 px = *PixelAt<PF_Pixel8>(*output, x, 1);
                EXPECT_EQ(px.green, dirty ? 191 : 128) << x;
                EXPECT_EQ(px.alpha, 255);
            }
        }
    }
}

// The matted view writes the dirt's alpha into float pixels but leaves 8-bit alpha alone.
TEST_F(LensDirtTest, MattedViewKeepsEightBitAlpha) {
    params().SetValue(PARAM_VIEW_EXPONENTIAL, 6);
    ScopedWorld output(4, 2, PF_PixelFormat_ARGB32);
    ScopedWorld dirt(4, 2, PF_PixelFormat_ARGB32);
    FillPixels(*output, PF_Pixel8{255, 255, 255, 255});
    // The dirt is half-transparent: alpha 128, red and blue 255, green 0.
    FillPixels(*dirt, PF_Pixel8{128, 255, 0, 255});
    RenderParams p;
    p.lens_dirt_worldP = dirt.get();
    ASSERT_EQ(ReadRenderSettings(&p, output.get()), PF_Err_NONE);
    ASSERT_EQ(CompLensDirt(&in(), &out(), &p), PF_Err_NONE);
    // An interior pixel is read, away from any edge.
    const PF_Pixel8 px = *PixelAt<PF_Pixel8>(*output, 1, 1);
    EXPECT_EQ(px.alpha, 255);
    EXPECT_EQ(px.red, 128);  // 1 x 128 / 255, times a full matte
    EXPECT_EQ(px.green, 0);
}

TEST_F(LensDirtTest, FailuresAreLoggedExceptCancel) {
    ScopedWorld output(4, 2, PF_PixelFormat_ARGB32);
    ScopedWorld dirt(4, 2, PF_PixelFormat_ARGB32);
    RenderParams p;
    p.lens_dirt_worldP = dirt.get();
    ASSERT_EQ(ReadRenderSettings(&p, output.get()), PF_Err_NONE);

    // The first failing iterate returns out-of-memory, and CompLensDirt passes that code back.
    h().faults().failing_callbacks["iterate"] = PF_Err_OUT_OF_MEMORY;
    EXPECT_EQ(CompLensDirt(&in(), &out(), &p), PF_Err_OUT_OF_MEMORY);
    h().faults().failing_callbacks["iterate"] = PF_Interrupt_CANCEL;
    EXPECT_EQ(CompLensDirt(&in(), &out(), &p), PF_Interrupt_CANCEL);
    // Only the out-of-memory failure reaches the log; the cancel returns its code but writes no
    // entry.
    EXPECT_EQ(Log(), std::vector<std::string>{"Error on CompLensDirt: 4"});

    // The other views have no lens-dirt step.
    const long iterations = h().CallCount("iterate");
    for (const int view : {VIEW_INPUT, VIEW_IRIS, VIEW_LENS_DIRT_INPUT}) {
        p.view_modeE = view;
        EXPECT_EQ(CompLensDirt(&in(), &out(), &p), PF_Err_NONE);
    }
    EXPECT_EQ(h().CallCount("iterate"), iterations);
}

}  // namespace
