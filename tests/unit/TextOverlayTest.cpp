// Warning text: the row copies from cairo's premultiplied words, the placement of a line read
// from the yellow rows it leaves, the backdrop of a message's first line, and the failures.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render/TextOverlay.h"
#include "support/CpuRenderFixture.h"

namespace {

using host::PixelAt;
using host::ScopedWorld;
using testing_support::CpuRenderTest;
using testing_support::FillPixels;

uint32_t CairoWord(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// One surface row of words copied into row 1 of a world; other rows stay as they were.
template <typename Pixel>
std::vector<Pixel> CopyRow(const std::vector<uint32_t>& words, PF_PixelFormat format,
                           PF_Err (*copier)(void*, A_long, A_long, A_long), const Pixel& fill) {
    const A_long width = static_cast<A_long>(words.size());
    const int32_t stride = 4 * width + 8;
    std::vector<unsigned char> surface(static_cast<size_t>(stride) * 2, 0xEE);
    std::memcpy(surface.data() + stride, words.data(), 4 * words.size());
    ScopedWorld world(width, 2, format);
    FillPixels(*world, fill);
    TextCopyRefcon refcon = {world.get(), surface.data(), stride};
    EXPECT_EQ(copier(&refcon, 0, 1, 2), PF_Err_NONE);
    std::vector<Pixel> row;
    for (A_long x = 0; x < width; ++x) {
        row.push_back(*PixelAt<Pixel>(*world, x, 1));
        EXPECT_EQ(std::memcmp(PixelAt<Pixel>(*world, x, 0), &fill, sizeof(Pixel)), 0);
    }
    return row;
}

TEST(TextRowCopy, EightBitUnpremultipliesWithIntegerDivision) {
    const std::vector<PF_Pixel8> row =
        CopyRow<PF_Pixel8>({CairoWord(191, 191, 191, 0), CairoWord(100, 60, 100, 1),
                            CairoWord(0, 0, 0, 0), CairoWord(1, 1, 0, 0)},
                           PF_PixelFormat_ARGB32, CopyTextRow8, PF_Pixel8{0, 0, 0, 0});
    const PF_Pixel8 kExpected[] = {
        {191, 255, 255, 0}, {100, 153, 255, 2}, {0, 0, 0, 0}, {1, 255, 0, 0}};
    for (size_t i = 0; i < row.size(); ++i) {
        EXPECT_EQ(row[i].alpha, kExpected[i].alpha) << i;
        EXPECT_EQ(row[i].red, kExpected[i].red) << i;
        EXPECT_EQ(row[i].green, kExpected[i].green) << i;
        EXPECT_EQ(row[i].blue, kExpected[i].blue) << i;
    }
}

TEST(TextRowCopy, FloatDividesByAlphaAndSkipsTransparentPixels) {
    const PF_PixelFloat untouched = {0.25f, 0.5f, 0.75f, 1};
    const std::vector<PF_PixelFloat> row =
        CopyRow<PF_PixelFloat>({CairoWord(191, 191, 95, 0), CairoWord(0, 0, 0, 0)},
                               PF_PixelFormat_ARGB128, CopyTextRowF, untouched);
    EXPECT_NEAR(row[0].alpha, 0.74902f, 1e-5);
    EXPECT_FLOAT_EQ(row[0].red, 1.0f);
    EXPECT_NEAR(row[0].green, 95.0 / 191.0, 1e-6);
    EXPECT_EQ(row[0].blue, 0.0f);
    EXPECT_EQ(std::memcmp(&row[1], &untouched, sizeof(untouched)), 0);
}

// Rows and columns of strong yellow: text pixels, not the black backdrop or the grey image.
struct YellowBounds {
    A_long left = -1, top = -1, right = -1, bottom = -1;  // inclusive; -1 when there is none
};

YellowBounds FindYellow(const PF_EffectWorld& world) {
    YellowBounds b;
    for (A_long y = 0; y < world.height; ++y) {
        for (A_long x = 0; x < world.width; ++x) {
            const PF_Pixel8 p = *PixelAt<PF_Pixel8>(world, x, y);
            if (p.red >= 100 && p.green >= 100 && p.blue <= 40) {
                b.left = b.left < 0 ? x : std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = b.top < 0 ? y : b.top;
                b.bottom = y;
            }
        }
    }
    return b;
}

class TextOverlayTest : public CpuRenderTest {
  protected:
    // Draws `text` onto a fresh output of this size and format, filled with `fill`.
    template <typename Pixel>
    PF_Err Draw(ScopedWorld& output, const Pixel& fill, const std::string& text,
                double line_offset) {
        FillPixels(*output, fill);
        RenderParams p;
        EXPECT_EQ(ReadRenderSettings(&p, output.get()), PF_Err_NONE);
        return DrawString(&p, &in(), &out(), text, output.get(), line_offset, 1);
    }
};

// Capitals only, so that the lowest yellow row is the baseline's.
TEST_F(TextOverlayTest, PlacementScalesWithTheDownsampleAndAuxExpansion) {
    const struct {
        A_u_long den;
        int aux;
        float x, y;  // the baseline's start
        double font_size;
    } kCases[] = {
        {1, 0, 50, 80, 35},  {2, 0, 25, 40, 17.5},  {4, 0, 13, 20.5f, 8.75},
        {1, 10, 60, 90, 35}, {2, 10, 30, 45, 17.5}, {4, 10, 16, 23.5f, 8.75},
    };
    const double kLineOffsets[] = {0, 40, 80, 120};
    for (const auto& c : kCases) {
        SetDownsample(c.den);
        params().SetValue(PARAM_AUX_BUFFER_EXPANSION, c.aux);
        const double ds = 1.0 / c.den;
        YellowBounds first;
        for (const double offset : kLineOffsets) {
            ScopedWorld output(128, 224, PF_PixelFormat_ARGB32);
            ASSERT_EQ(Draw(output, PF_Pixel8{255, 0, 0, 0}, "HEH", offset), PF_Err_NONE);
            const YellowBounds b = FindYellow(*output);
            ASSERT_GE(b.bottom, 0) << "1/" << c.den << " offset " << offset;
            if (offset == 0) {
                first = b;
                // The glyphs sit on the baseline and start just right of its start.
                EXPECT_NEAR(b.bottom, std::ceil(c.y) - 1, 1) << "1/" << c.den << " aux " << c.aux;
                EXPECT_GE(b.left, static_cast<A_long>(c.x)) << "1/" << c.den;
                EXPECT_LE(b.left, c.x + 0.15 * c.font_size + 1) << "1/" << c.den;
                // Capitals are about 0.72 of the font size tall.
                const double cap_height = b.bottom - b.top + 1;
                EXPECT_NEAR(cap_height, 0.72 * c.font_size, 0.06 * c.font_size + 1.5)
                    << "1/" << c.den;
                continue;
            }
            // A later line is the same text moved down by ceil(ds x offset).
            const A_long shift = static_cast<A_long>(std::ceil(ds * offset));
            EXPECT_EQ(b.bottom, first.bottom + shift) << "1/" << c.den << " offset " << offset;
            EXPECT_EQ(b.top, first.top + shift) << "1/" << c.den << " offset " << offset;
            EXPECT_EQ(b.left, first.left);
        }
    }
}

// Far from the text the first line of a message darkens the image by the backdrop (black at
// cairo's alpha byte for 0.75, 191) composited in front; later lines leave it as it was.
TEST_F(TextOverlayTest, BackdropFarFromTheText) {
    const double keep = 1 - 191 / 255.0;
    // The text lies in rows 50 to 90 from column 50 on; the corners are far from it.
    ScopedWorld out8(96, 96, PF_PixelFormat_ARGB32);
    ASSERT_EQ(Draw(out8, PF_Pixel8{255, 200, 100, 0}, "Orvane warning:", 0), PF_Err_NONE);
    EXPECT_EQ(PixelAt<PF_Pixel8>(*out8, 95, 0)->red, std::lround(200 * keep));
    const PF_Pixel8 far8 = *PixelAt<PF_Pixel8>(*out8, 0, 95);
    EXPECT_EQ(far8.alpha, 255);
    EXPECT_EQ(far8.red, std::lround(200 * keep));  // 50
    EXPECT_EQ(far8.green, std::lround(100 * keep));
    EXPECT_EQ(far8.blue, 0);

    ScopedWorld out_f(96, 96, PF_PixelFormat_ARGB128);
    ASSERT_EQ(Draw(out_f, PF_PixelFloat{1, 0.2f, 2, 0}, "Orvane warning:", 0), PF_Err_NONE);
    const PF_PixelFloat far_f = *PixelAt<PF_PixelFloat>(*out_f, 0, 95);
    EXPECT_NEAR(far_f.alpha, 1, 1e-6);
    EXPECT_NEAR(far_f.red, 0.2 * keep, 1e-6);
    EXPECT_NEAR(far_f.green, 2 * keep, 1e-5);

    // A cleared output, as the render hands it over, becomes black at alpha 191.
    ASSERT_EQ(Draw(out8, PF_Pixel8{0, 0, 0, 0}, "Orvane warning:", 0), PF_Err_NONE);
    EXPECT_EQ(PixelAt<PF_Pixel8>(*out8, 0, 95)->alpha, 191);

    for (const double offset : {40.0, 80.0, 120.0}) {
        ASSERT_EQ(Draw(out_f, PF_PixelFloat{1, 0.2f, 2, 0}, "but no iris layer supplied.", offset),
                  PF_Err_NONE);
        const PF_PixelFloat p = *PixelAt<PF_PixelFloat>(*out_f, 95, 0);
        EXPECT_FLOAT_EQ(p.red, 0.2f) << offset;
        EXPECT_FLOAT_EQ(p.alpha, 1) << offset;
    }
}

TEST_F(TextOverlayTest, HostFailuresAreLoggedAndReturned) {
    const struct {
        std::map<std::string, PF_Err> faults;
        PF_Err result;
        const char* log;  // null: no line
        bool drawn;
    } kCases[] = {
        {{{"PF_NewWorld", PF_Err_OUT_OF_MEMORY}},
         PF_Err_OUT_OF_MEMORY,
         "err DrawString: PF_NewWorld: 4",
         false},
        {{{"transfer_rect", PF_Err_INTERNAL_STRUCT_DAMAGED}},
         PF_Err_INTERNAL_STRUCT_DAMAGED,
         "err DrawString: transfer_rect: 512",
         false},
        {{{"PF_NewWorld", PF_Interrupt_CANCEL}}, PF_Interrupt_CANCEL, nullptr, false},
        // The row copy's result is not what decides the line (nothing was copied: the clear
        // text world changes nothing).
        {{{"AEGP_IterateGeneric", PF_Err_OUT_OF_MEMORY}}, PF_Err_NONE, nullptr, false},
        // A failed disposal is the result only when nothing failed before; it is not logged.
        {{{"PF_DisposeWorld", PF_Err_OUT_OF_MEMORY}}, PF_Err_OUT_OF_MEMORY, nullptr, true},
        {{{"transfer_rect", PF_Err_INTERNAL_STRUCT_DAMAGED},
          {"PF_DisposeWorld", PF_Err_OUT_OF_MEMORY}},
         PF_Err_INTERNAL_STRUCT_DAMAGED,
         "err DrawString: transfer_rect: 512",
         false},
    };
    for (const auto& c : kCases) {
        const std::string label = c.faults.rbegin()->first;
        h().faults().failing_callbacks = c.faults;
        ScopedWorld output(64, 48, PF_PixelFormat_ARGB32);
        const size_t lines_before = Log().size();
        const long disposals_before = h().CallCount("PF_DisposeWorld");
        EXPECT_EQ(Draw(output, PF_Pixel8{255, 10, 20, 30}, "Orvane warning:", 0), c.result)
            << label;
        const std::vector<std::string> log = Log();
        if (c.log != nullptr) {
            ASSERT_EQ(log.size(), lines_before + 1) << label;
            EXPECT_EQ(log.back(), c.log);
        } else {
            EXPECT_EQ(log.size(), lines_before) << label;
        }
        // The backdrop darkens the far corner only when the text world was composited.
        EXPECT_EQ(PixelAt<PF_Pixel8>(*output, 63, 47)->red == 10, !c.drawn) << label;
        // A text world that was made is always given back.
        const bool made = c.faults.count("PF_NewWorld") == 0;
        EXPECT_EQ(h().CallCount("PF_DisposeWorld") - disposals_before, made ? 1 : 0) << label;
    }
    h().faults().failing_callbacks.clear();
    EXPECT_EQ(h().outstanding_suites(), 0);
}

TEST_F(TextOverlayTest, MissingSuitesThrowTheirUtilityCodes) {
    const struct {
        const char* suite;
        PF_Err thrown;
        const char* message;
    } kCases[] = {{kPFWorldSuite, 13, "Not able to acquire AEFX Suite."},
                  {kAEGPIterateSuite, PF_Err_BAD_CALLBACK_PARAM, ""},
                  {kPFWorldTransformSuite, PF_Err_BAD_CALLBACK_PARAM, ""}};
    for (const auto& c : kCases) {
        ScopedWorld output(32, 24, PF_PixelFormat_ARGB32);
        RenderParams p;
        ASSERT_EQ(ReadRenderSettings(&p, output.get()), PF_Err_NONE);
        h().faults().missing_suites = {c.suite};
        out() = PF_OutData{};
        PF_Err thrown = PF_Err_NONE;
        try {
            DrawString(&p, &in(), &out(), "Orvane warning:", output.get(), 0, 1);
        } catch (PF_Err err) {
            thrown = err;
        }
        EXPECT_EQ(thrown, c.thrown) << c.suite;
        EXPECT_STREQ(out().return_msg, c.message) << c.suite;
        EXPECT_EQ(h().outstanding_suites(), 0) << c.suite;
        h().faults().missing_suites.clear();
    }
}

// cairo cannot make an image surface wider than 32767 pixels: the line fails with 4 and says so
// instead of reading pixels that were never made.
TEST_F(TextOverlayTest, SurfaceThatCannotBeMadeFailsTheLine) {
    ScopedWorld output(32768, 1, PF_PixelFormat_ARGB32);
    ASSERT_EQ(output.err(), PF_Err_NONE);
    EXPECT_EQ(Draw(output, PF_Pixel8{255, 10, 10, 10}, "Orvane warning:", 0), PF_Err_OUT_OF_MEMORY);
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("err DrawString: cairo_image_surface_create: ", 0), 0u) << log[0];
    EXPECT_EQ(PixelAt<PF_Pixel8>(*output, 100, 0)->red, 10);
    EXPECT_EQ(h().CallCount("transfer_rect"), 0);
}

}  // namespace
