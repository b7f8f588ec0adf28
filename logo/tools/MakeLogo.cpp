// Draws the Effect Controls logo, logo/OrvaneLogo.png: 384 x 200, straight alpha. The PNG is
// committed; run this only to change the artwork (target orvane_make_logo, not built by default).
#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace {

// The embedding tool refuses a PNG whose size differs from the WIDTH and HEIGHT it is given, so a
// change here must be matched wherever those are passed.
constexpr int kWidth = 384;
constexpr int kHeight = 200;

// Four quarter arcs of radius r, each centred r in from two edges, traced clockwise from the top
// right; cairo_arc joins them with straight edges, so r must not exceed half of w or h.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The halo, an 8-wide stroke centred on a rectangle inset 6, covers 2 to 10 pixels from the edge;
// the fill, inset 8, covers its inner part, leaving a 6-pixel visible band.
void DrawCard(cairo_t* cr) {
    // A faint halo around the card leaves a band of half-transparent pixels at the edge.
    RoundedRect(cr, 6, 6, kWidth - 12, kHeight - 12, 26);
    cairo_set_source_rgba(cr, 0.30, 0.75, 1.0, 0.35);
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);

    RoundedRect(cr, 8, 8, kWidth - 16, kHeight - 16, 24);
    // The gradient runs from the card's top edge at y 8 to its bottom at y 192.
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 8, 0, kHeight - 8);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.05, 0.11, 0.22);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.03, 0.06, 0.13);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
}

// A disc of radius 74 about (92, 100) spans x 18 to 166, left of the text column at 176; its last
// stop has alpha 0, so the edge fades into the card.
void DrawGlowOrb(cairo_t* cr) {
    const double cx = 92, cy = 100;
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 74);
    cairo_pattern_add_color_stop_rgba(glow, 0.00, 1.00, 0.98, 0.90, 1.0);
    cairo_pattern_add_color_stop_rgba(glow, 0.22, 1.00, 0.80, 0.35, 1.0);
    cairo_pattern_add_color_stop_rgba(glow, 0.50, 1.00, 0.45, 0.10, 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 1.00, 0.90, 0.20, 0.05, 0.0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, cx, cy, 74, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);

    // Eight short rays, as a lens would spread a bright point.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 3);
    cairo_set_source_rgba(cr, 1.0, 0.93, 0.75, 0.8);
    for (int i = 0; i < 8; ++i) {
        // The pi/8 offset places the rays between the axes, at 22.5, 67.5 degrees and so on, each
        // from radius 24 to 44; one stroke draws all eight.
        const double a = i * M_PI / 4 + M_PI / 8;
        cairo_move_to(cr, cx + 24 * std::cos(a), cy + 24 * std::sin(a));
        cairo_line_to(cr, cx + 44 * std::cos(a), cy + 44 * std::sin(a));
    }
    cairo_stroke(cr);
}

void DrawName(cairo_t* cr) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 46);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, "Orvane", &ext);
    const double left = 176, right = kWidth - 24;
    // Subtracting x_bearing centres the ink rather than the origin in the 184-wide column: ink
    // width 160 and bearing 2 give x = 176 + 12 - 2 = 186.
    const double x = left + (right - left - ext.width) / 2 - ext.x_bearing;
    cairo_move_to(cr, x, 112);
    cairo_set_source_rgb(cr, 0.96, 0.97, 1.0);
    cairo_show_text(cr, "Orvane");

    cairo_set_font_size(cr, 17);
    cairo_text_extents(cr, "GPU GLOW", &ext);
    cairo_move_to(cr, left + (right - left - ext.width) / 2 - ext.x_bearing, 146);
    cairo_set_source_rgb(cr, 0.35, 0.85, 0.55);
    cairo_show_text(cr, "GPU GLOW");

    cairo_set_source_rgba(cr, 0.35, 0.85, 0.55, 0.5);
    // A 3-high rule at y 124, between the name's baseline at 112 and the subtitle, inset 10 from
    // each side of the column.
    cairo_rectangle(cr, left + 10, 124, right - left - 20, 3);
    cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    // The surface starts fully transparent, so pixels outside the card keep alpha 0; cairo
    // converts its premultiplied pixels to straight alpha when it writes the PNG.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    DrawCard(cr);
    DrawGlowOrb(cr);
    DrawName(cr);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
    cairo_surface_destroy(surface);
    // A failed write exits with 1, apart from the usage error's 2.
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", argv[1], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
