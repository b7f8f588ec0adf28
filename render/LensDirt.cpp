/*
 * Lays a dirt texture over the glow, one output pixel at a time. Each pixel reads the dirt at its
 * position minus the refcon's offset, either mirrored past the edges or zero outside them.
 * LensDirtPixel premultiplies that dirt, builds a matte from the glow and, by mode, writes the
 * matte, the matted dirt, or the glow with the dirt added. The 8-bit wrappers go through unit
 * floats; the view functions write the sampled dirt alone.
 */
#include "LensDirt.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Luma weights of BT.709.
constexpr float kLumaRed = 0.2126f;
constexpr float kLumaGreen = 0.7152f;
constexpr float kLumaBlue = 0.0722f;

// The mirror rule keeps two pixels off each edge and needs a strip of at least one pixel.
constexpr int64_t kMirrorMargin = 4;

float Unit(float v) {
    return v > 0 ? std::min(v, 1.0f) : 0.0f;  // a NaN gives 0
}

// Power first, then gain, then the clamp; powf is skipped at the neutral power of 1.
float Shaped(float v, const LensDirtRefcon& r) {
    if (r.matte_powerF != 1.0f) {
        v = powf(v, r.matte_powerF);
    }
    return Unit(v * r.matte_gainF);
}

template <typename Pixel>
Pixel SampleDirt(int64_t x, int64_t y, const PF_EffectWorld* world, bool repeat) {
    // An absent or empty layer reads as an all-zero pixel, whether or not its edges repeat.
    if (world == nullptr || world->data == nullptr || world->width <= 0 || world->height <= 0) {
        return Pixel{};
    }
    if (repeat) {
        x = MirrorIndex(x, world->width);
        y = MirrorIndex(y, world->height);
    } else if (x < 0 || y < 0 || x >= world->width || y >= world->height) {
        return Pixel{};
    }
    const char* row = reinterpret_cast<const char*>(world->data) + y * world->rowbytes;
    return reinterpret_cast<const Pixel*>(row)[x];
}

float UnitFromByte(A_u_char v) {
    return static_cast<float>(std::min(v / 255.0, 1.0));
}

A_u_char ByteFromUnit(float v) {
    return static_cast<A_u_char>(std::clamp(static_cast<double>(v) * 255.0, 0.0, 255.0));
}

}  // namespace

float Lerp(float a, float b, float t) {
    return (1 - t) * a + b * t;
}

// Returns m + 1 - t with t in [0, m - 1], so reads stay within [2, n - 3]. For n = 10 (m = 6,
// period 12), v = 0 to 5 read 2 to 7 and v = 6 to 11 read 7 back down to 2. The double modulo
// keeps a negative v in [0, p), so v = -1 reads 2.
int64_t MirrorIndex(int64_t v, int64_t n) {
    const int64_t m = n - kMirrorMargin;
    if (m < 1) {
        // Too small to mirror: the nearest pixel of the layer.
        return std::clamp<int64_t>(v, 0, std::max<int64_t>(n - 1, 0));
    }
    const int64_t p = 2 * m;
    const int64_t f = ((v % p) + p) % p;
    const int64_t r = f - m;
    const int64_t t = r >= 0 ? r : -r - 1;
    return m + 1 - t;
}

PF_Pixel8 SampleDirt8(int64_t x, int64_t y, const PF_EffectWorld* world, bool repeat) {
    return SampleDirt<PF_Pixel8>(x, y, world, repeat);
}

PF_PixelFloat SampleDirtF(int64_t x, int64_t y, const PF_EffectWorld* world, bool repeat) {
    return SampleDirt<PF_PixelFloat>(x, y, world, repeat);
}

void LensDirtPixel(const LensDirtRefcon* refcon, PF_PixelFloat dirt, PF_PixelFloat* glow) {
    const LensDirtRefcon& r = *refcon;
    PF_PixelFloat& g = *glow;
    // The dirt is premultiplied by its own alpha before it is matted or added.
    dirt.red *= dirt.alpha;
    dirt.green *= dirt.alpha;
    dirt.blue *= dirt.alpha;

    float luma = kLumaRed * g.red + kLumaGreen * g.green + kLumaBlue * g.blue;
    PF_PixelFloat matte = {1.0f, g.red, g.green, g.blue};
    const float m = Shaped(luma, r);
    // Above 0.01, each channel's matte moves from the luma matte toward that channel's own shaped
    // value; at 1 it is fully the glow's colour.
    if (static_cast<double>(r.inherit_glow_colorF) > 0.01) {
        matte.red = Lerp(m, Shaped(g.red, r), r.inherit_glow_colorF);
        matte.green = Lerp(m, Shaped(g.green, r), r.inherit_glow_colorF);
        matte.blue = Lerp(m, Shaped(g.blue, r), r.inherit_glow_colorF);
    } else {
        matte.red = matte.green = matte.blue = m;
    }
    if (r.modeE == LENS_DIRT_MODE_MATTE) {
        // Matte mode shows the matte as an opaque pixel: its alpha was set to 1 above.
        g = matte;
        return;
    }
    dirt.red *= matte.red;
    dirt.green *= matte.green;
    dirt.blue *= matte.blue;
    if (r.modeE == LENS_DIRT_MODE_MATTED) {
        // The alpha becomes the dirt's own alpha.
        g = dirt;
        return;
    }
    // A channel already at full brightness has no room for dirt.
    for (auto [glow_c, dirt_c] : {std::pair{&g.red, dirt.red}, std::pair{&g.green, dirt.green},
                                  std::pair{&g.blue, dirt.blue}}) {
        // Glow 0.6 with dirt 0.5 at opacity 1 gives 0.6 + 0.5 × 0.4 = 0.8. A float channel already
        // over 1 is left unchanged.
        const float added = dirt_c * r.opacityF;
        *glow_c = static_cast<float>(*glow_c +
                                     static_cast<double>(added) * (1.0 - std::min(*glow_c, 1.0f)));
    }
}

PF_Err LensDirtPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* /*in*/, PF_Pixel8* out) {
    const auto* r = static_cast<const LensDirtRefcon*>(refcon);
    // The glow is read from out itself, not from in. The subtraction is done in 64 bits so that an
    // offset far from x cannot overflow.
    const PF_Pixel8 d = SampleDirt8(int64_t{x} - r->offset_xL, int64_t{y} - r->offset_yL,
                                    r->dirt_worldP, r->repeat_edgesB);
    PF_PixelFloat glow = {UnitFromByte(out->alpha), UnitFromByte(out->red),
                          UnitFromByte(out->green), UnitFromByte(out->blue)};
    LensDirtPixel(
        r,
        {UnitFromByte(d.alpha), UnitFromByte(d.red), UnitFromByte(d.green), UnitFromByte(d.blue)},
        &glow);
    // The alpha byte stays as the driver wrote it.
    out->red = ByteFromUnit(glow.red);
    out->green = ByteFromUnit(glow.green);
    out->blue = ByteFromUnit(glow.blue);
    return PF_Err_NONE;
}

PF_Err LensDirtPixelF(void* refcon, A_long x, A_long y, PF_PixelFloat* /*in*/, PF_PixelFloat* out) {
    const auto* r = static_cast<const LensDirtRefcon*>(refcon);
    // Works on out in place, so unlike the 8-bit path the alpha changes with the mode: 1 for the
    // matte and the dirt's alpha for the matted dirt.
    LensDirtPixel(r,
                  SampleDirtF(int64_t{x} - r->offset_xL, int64_t{y} - r->offset_yL, r->dirt_worldP,
                              r->repeat_edgesB),
                  out);
    return PF_Err_NONE;
}

// Shows the dirt as stored: not premultiplied and without any matte.
PF_Err DirtViewPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* /*in*/, PF_Pixel8* out) {
    const auto* r = static_cast<const LensDirtRefcon*>(refcon);
    *out = SampleDirt8(int64_t{x} - r->offset_xL, int64_t{y} - r->offset_yL, r->dirt_worldP,
                       r->repeat_edgesB);
    return PF_Err_NONE;
}

PF_Err DirtViewPixelF(void* refcon, A_long x, A_long y, PF_PixelFloat* /*in*/, PF_PixelFloat* out) {
    const auto* r = static_cast<const LensDirtRefcon*>(refcon);
    *out = SampleDirtF(int64_t{x} - r->offset_xL, int64_t{y} - r->offset_yL, r->dirt_worldP,
                       r->repeat_edgesB);
    return PF_Err_NONE;
}
