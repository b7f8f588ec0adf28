// What the logo control looks like in the host: the logo's pixels, at half size, over the panel
// at the control's frame, and nothing anywhere else.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "host/HostEvents.h"
#include "support/HostFixture.h"

namespace {

// Premultiplied ARGB channels, alpha first.
struct Rgba {
    double c[4];
};

Rgba Channels(uint32_t argb) {
    return {{static_cast<double>(argb >> 24), static_cast<double>(argb >> 16 & 0xFF),
             static_cast<double>(argb >> 8 & 0xFF), static_cast<double>(argb & 0xFF)}};
}

// The logo artwork as committed, read independently of the module's embedded copy.
class LogoArtwork {
  public:
    LogoArtwork() : surface_(cairo_image_surface_create_from_png(ORVANE_LOGO_PNG)) {}
    ~LogoArtwork() { cairo_surface_destroy(surface_); }
    bool ok() const {
        return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
               cairo_image_surface_get_width(surface_) == 384 &&
               cairo_image_surface_get_height(surface_) == 200;
    }
    Rgba At(int x, int y) const {
        const auto* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        return Channels(reinterpret_cast<const uint32_t*>(data + y * stride)[x]);
    }
    // The control pixel (x, y): the 2 x 2 block of the logo it covers, over the background.
    Rgba Expected(int x, int y, Rgba background) const {
        Rgba sum{};
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                const Rgba p = At(2 * x + dx, 2 * y + dy);
                for (int i = 0; i < 4; ++i) {
                    sum.c[i] += p.c[i] / 4;
                }
            }
        }
        Rgba out;
        for (int i = 0; i < 4; ++i) {
            out.c[i] = sum.c[i] + background.c[i] * (1 - sum.c[0] / 255);
        }
        return out;
    }

  private:
    cairo_surface_t* surface_;
};

using LogoDrawingTest = testing_support::HostTest;

TEST_F(LogoDrawingTest, LogoFillsTheControlAtItsFrameAtHalfSize) {
    const LogoArtwork logo;
    ASSERT_TRUE(logo.ok());
    for (const auto& [left, top] : std::vector<std::pair<int, int>>{{10, 30}, {0, 0}, {37, 41}}) {
        host::EventWindow window;
        const uint32_t background = window.canvas().Pixel(0, 159);
        host::ControlEvent event;
        event.frame = {left, top, left + 192, top + 100};
        ASSERT_EQ(window.Send(h(), event).err, PF_Err_NONE);

        const host::DrawbotCanvas& canvas = window.canvas();
        double worst = 0, total = 0;
        int outside_changed = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                const bool inside = x >= left && x < left + 192 && y >= top && y < top + 100;
                if (!inside) {
                    outside_changed += canvas.Pixel(x, y) != background;
                    continue;
                }
                const Rgba want = logo.Expected(x - left, y - top, Channels(background));
                const Rgba got = Channels(canvas.Pixel(x, y));
                for (int i = 0; i < 4; ++i) {
                    const double d = std::fabs(want.c[i] - got.c[i]);
                    worst = std::max(worst, d);
                    total += d;
                }
            }
        }
        EXPECT_EQ(outside_changed, 0) << left << "," << top;
        // Rounding of the premultiplication and of the filter: a few levels at most.
        EXPECT_LE(worst, 3.0) << left << "," << top;
        EXPECT_LE(total / (192 * 100 * 4), 0.75) << left << "," << top;
    }
}

}  // namespace
