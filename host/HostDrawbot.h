// The host's DRAWBOT: the drawing suites of custom controls, drawing onto a cairo image surface.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "sdk/HostSDK.h"

namespace host {

class Host;

// A window area the effect may draw on through a drawing reference. Every DRAWBOT call made on
// it is recorded, so a test can read back what the effect asked for.
class DrawbotCanvas {
  public:
    DrawbotCanvas(int width, int height, double grey);
    ~DrawbotCanvas();
    DrawbotCanvas(const DrawbotCanvas&) = delete;
    DrawbotCanvas& operator=(const DrawbotCanvas&) = delete;

    DRAWBOT_DrawRef draw_ref();

    int width() const { return width_; }
    int height() const { return height_; }
    // A pixel as cairo keeps it: premultiplied ARGB in one native word.
    uint32_t Pixel(int x, int y) const;
    // The surface's current transform, as (xx, yx, xy, yy, x0, y0).
    std::vector<double> Transform() const;
    // "Name args", one entry per DRAWBOT call, in order.
    const std::vector<std::string>& calls() const { return calls_; }
    // Images made on this canvas and not yet released.
    int live_images() const { return live_images_; }
    // The canvas as the bytes of a PNG file; returns the failure text, or an empty text.
    std::string EncodePng(std::vector<unsigned char>* bytes) const;

    // For the suites.
    void Record(std::string call) { calls_.push_back(std::move(call)); }
    void CountImage(int delta) { live_images_ += delta; }
    cairo_t* cr() { return cr_; }

  private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::vector<std::string> calls_;
    int live_images_ = 0;
};

// Serves the custom-UI suite and the three DRAWBOT suites through the host's basic suite.
void AddDrawingSuites(Host& host);

}  // namespace host
