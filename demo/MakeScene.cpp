// Makes the demo's pictures: a night street with bright lights, an iris (a soft-edged
// hexagonal aperture) and a lens-dirt texture (smudges, rings and specks on black). Written by us
// for the demo; nothing in it is copied.
//
//   orvane_make_scene scene OUT WIDTH HEIGHT
//   orvane_make_scene iris OUT SIZE
//   orvane_make_scene dirt OUT WIDTH HEIGHT
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A float RGB picture that starts black, with three values per pixel in row order. Drawing only
// blends into it, so later shapes cover earlier ones by their coverage.
struct Canvas {
    int width, height;
    std::vector<float> rgb;

    Canvas(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0.0f) {}

    // Moves the pixel toward the colour by a: 1 replaces it, 0 leaves it and 0.5 meets halfway.
    // Points off the canvas are dropped, so shapes may hang over any edge.
    void Blend(int x, int y, float r, float g, float b, float a) {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return;
        }
        float* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] += (r - p[0]) * a;
        p[1] += (g - p[1]) * a;
        p[2] += (b - p[2]) * a;
    }

    // Fills whole pixels from the truncated x0,y0 up to, but not including, the truncated x1,y1;
    // x0 2.7 and x1 5.2 cover columns 2, 3 and 4.
    void Rect(float x0, float y0, float x1, float y1, float r, float g, float b) {
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
                Blend(x, y, r, g, b, 1.0f);
            }
        }
    }

    // A round light with a soft edge.
    void Light(float cx, float cy, float radius, float r, float g, float b) {
        // The box reaches one pixel past the radius, so the half-pixel soft edge is never cut off.
        const int reach = static_cast<int>(std::ceil(radius + 1));
        for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y) {
            for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                // Coverage falls from 1 at distance radius-0.5 to 0 at radius+0.5; with radius 4,
                // a pixel centre 4.2 away gets 0.3.
                Blend(x, y, r, g, b, std::clamp(radius + 0.5f - d, 0.0f, 1.0f));
            }
        }
    }
};

// A small repeatable generator, so the scene is the same on every machine.
unsigned Next(unsigned& state) {
    // A linear congruential step, wrapping modulo 2^32 through unsigned overflow. The low bits of
    // such a generator repeat quickly, so only the top 24 are returned.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

float Unit(unsigned& state) {
    // Gives 0 to 0.9999 in steps of 0.0001.
    return static_cast<float>(Next(state) % 10000) / 10000.0f;
}

Canvas Scene(int w, int h) {
    Canvas c(w, h);
    const float s = static_cast<float>(h) / 240.0f;  // the layout is drawn for 240 rows
    for (int y = 0; y < h; ++y) {
        const float t = static_cast<float>(y) / static_cast<float>(h);
        for (int x = 0; x < w; ++x) {
            // t grows with y, so the sky runs from 0.01, 0.02, 0.08 in the top row toward 0.04,
            // 0.06, 0.14 at the bottom.
            c.Blend(x, y, 0.01f + 0.03f * t, 0.02f + 0.04f * t, 0.08f + 0.06f * t, 1.0f);
        }
    }
    // With the seed fixed, every run draws the same stars, buildings and windows, as long as the
    // calls to Unit keep this order.
    unsigned state = 12345;
    // One star per 900 pixels, in the top 40 percent; 640x480 gives 341.
    for (int i = 0; i < w * h / 900; ++i) {  // stars
        c.Light(Unit(state) * w, Unit(state) * h * 0.4f, 0.4f * s, 0.8f, 0.85f, 1.0f);
    }
    c.Light(w * 0.82f, h * 0.14f, 9 * s, 0.95f, 0.93f, 0.8f);  // the moon
    float x = 0;
    // Buildings are laid left to right until one passes the right edge; the last may hang over,
    // and Blend clips it.
    while (x < w) {  // buildings with lit windows
        const float bw = (30 + 40 * Unit(state)) * s;
        const float top = h * (0.3f + 0.3f * Unit(state));
        // Each building stops 2*s short of the next, which leaves a gap between them.
        c.Rect(x, top, x + bw - 2 * s, h * 0.8f, 0.03f, 0.03f, 0.05f);
        for (float wy = top + 6 * s; wy < h * 0.78f; wy += 10 * s) {
            for (float wx = x + 4 * s; wx < x + bw - 8 * s; wx += 8 * s) {
                // About 35 percent of the windows are lit.
                if (Unit(state) < 0.35f) {
                    c.Rect(wx, wy, wx + 4 * s, wy + 5 * s, 1.0f, 0.8f, 0.45f);
                }
            }
        }
        x += bw;
    }
    c.Rect(0, h * 0.8f, static_cast<float>(w), static_cast<float>(h), 0.04f, 0.04f, 0.05f);
    // Lamps stand at 10, 35, 60 and 85 percent of the width.
    for (float lx = w * 0.1f; lx < w; lx += w * 0.25f) {  // street lamps
        c.Rect(lx - 1 * s, h * 0.62f, lx + 1 * s, h * 0.8f, 0.1f, 0.1f, 0.12f);
        c.Light(lx, h * 0.62f, 4 * s, 1.0f, 0.95f, 0.75f);
    }
    // Each car gets two white lights 10*s apart and a red light 40*s to the right, a little
    // higher.
    for (int i = 0; i < 4; ++i) {  // car lights on the road
        const float cx = w * (0.15f + 0.22f * i);
        c.Light(cx, h * 0.9f, 2.5f * s, 1.0f, 1.0f, 0.95f);
        c.Light(cx + 10 * s, h * 0.9f, 2.5f * s, 1.0f, 1.0f, 0.95f);
        c.Light(cx + 40 * s, h * 0.86f, 2 * s, 1.0f, 0.1f, 0.05f);
    }
    return c;
}

// A white hexagon on black, its edge softened over one pixel.
Canvas Iris(int size) {
    Canvas c(size, size);
    const float r = size * 0.45f;
    const float m = size * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = x + 0.5f - m;
            const float dy = y + 0.5f - m;
            float d = 0;
            for (int k = 0; k < 6; ++k) {
                const float a = static_cast<float>(k) * 3.14159265f / 3.0f;
                // d is the largest projection onto six directions 60 degrees apart. On each edge
                // it equals the hexagon's apothem, r*0.866.
                d = std::max(d, dx * std::cos(a) + dy * std::sin(a));
            }
            // The value ramps from 1 at d = apothem-0.5 to 0 at apothem+0.5; size 100 gives an
            // apothem of 38.97.
            const float v = std::clamp(r * 0.866f - d + 0.5f, 0.0f, 1.0f);
            c.Blend(x, y, v, v, v, 1.0f);
        }
    }
    return c;
}

// Dirt shows only where the glow lights it, so it is drawn faint over black: large soft smudges,
// a few rings like dried drops and many small specks.
Canvas Dirt(int w, int h) {
    Canvas c(w, h);
    const float s = static_cast<float>(std::min(w, h)) / 240.0f;
    unsigned state = 777;
    const auto add = [&](float cx, float cy, float radius, float strength, bool ring) {
        const int reach = static_cast<int>(std::ceil(radius)) + 1;
        for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y) {
            for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
                // Pixels at or past the radius are skipped.
                if (d >= 1.0f) {
                    continue;
                }
                // A smudge fades as (1-d)^2 from its centre. A ring peaks near 0.85 of its radius,
                // over a faint fill that falls toward the rim.
                const float shape =
                    ring ? std::exp(-40.0f * (d - 0.85f) * (d - 0.85f)) * 0.7f + 0.3f * (1.0f - d)
                         : (1.0f - d) * (1.0f - d);
                c.Blend(x, y, 1.0f, 0.97f, 0.9f, std::clamp(strength * shape, 0.0f, 1.0f));
            }
        }
    };
    for (int i = 0; i < 14; ++i) {
        add(Unit(state) * w, Unit(state) * h, (25 + 45 * Unit(state)) * s,
            0.15f + 0.2f * Unit(state), false);
    }
    for (int i = 0; i < 10; ++i) {
        add(Unit(state) * w, Unit(state) * h, (8 + 14 * Unit(state)) * s, 0.5f, true);
    }
    // One speck per 400 pixels.
    for (int i = 0; i < w * h / 400; ++i) {
        add(Unit(state) * w, Unit(state) * h, (0.8f + 2.0f * Unit(state)) * s,
            0.4f + 0.5f * Unit(state), false);
    }
    return c;
}

bool Save(const Canvas& c, const std::string& path) {
    // OpenImageIO picks the writer from the file's extension and returns null for one it does not
    // know; the check below reports that case.
    auto out = OIIO::ImageOutput::create(path);
    // The file holds 8-bit RGB, and write_image converts the float samples to it.
    const OIIO::ImageSpec layout(c.width, c.height, 3, OIIO::TypeDesc::UINT8);
    if (!out || !out->open(path, layout) ||
        !out->write_image(OIIO::TypeDesc::FLOAT, c.rgb.data()) || !out->close()) {
        std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(),
                     out ? out->geterror().c_str() : OIIO::geterror().c_str());
        return false;
    }
    return true;
}

// Anything outside 1..30000, including text atoi cannot read, becomes 0, so 0 doubles as the
// failure.
int Positive(const char* text) {
    const int v = std::atoi(text);
    return v >= 1 && v <= 30000 ? v : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "scene" && argc == 5 && Positive(argv[3]) && Positive(argv[4])) {
        return Save(Scene(Positive(argv[3]), Positive(argv[4])), argv[2]) ? 0 : 1;
    }
    if (what == "iris" && argc == 4 && Positive(argv[3])) {
        return Save(Iris(Positive(argv[3])), argv[2]) ? 0 : 1;
    }
    if (what == "dirt" && argc == 5 && Positive(argv[3]) && Positive(argv[4])) {
        return Save(Dirt(Positive(argv[3]), Positive(argv[4])), argv[2]) ? 0 : 1;
    }
    std::fprintf(stderr,
                 "usage: %s scene OUT WIDTH HEIGHT | iris OUT SIZE | dirt OUT WIDTH HEIGHT\n",
                 argv[0]);
    // 2 means wrong usage; 1 means writing failed.
    return 2;
}
