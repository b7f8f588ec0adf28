// Pixels of the host's worlds in any format, and the fill and copy utilities.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Host.h"
#include "HostWorlds.h"

namespace host {

namespace {

// 16-bit channels run from 0 to 32768, so 32768 is full scale.
constexpr float kMax16 = 32768.0f;

A_u_char To8(float v) {
    // The value is clamped, then rounded: 0.5 becomes 127.5, which rounds to 128, and values
    // outside 0 to 1 saturate.
    return static_cast<A_u_char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

A_u_short To16(float v) {
    return static_cast<A_u_short>(std::lround(std::clamp(v, 0.0f, 1.0f) * kMax16));
}

bool Within(const PF_Rect& r, const PF_EffectWorld& world) {
    // Empty rectangles, such as one with left equal to right, count as within.
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
           r.right <= world.width && r.bottom <= world.height;
}

bool Usable(const PF_EffectWorld* world) {
    // A world whose format has no known pixel size is not usable.
    return world != nullptr && world->data != nullptr && PixelBytes(PixelFormatOf(*world)) != 0;
}

}  // namespace

PF_PixelFloat ReadPixel(const PF_EffectWorld& world, PF_PixelFormat format, A_long x, A_long y) {
    switch (format) {
        case PF_PixelFormat_ARGB32: {
            const PF_Pixel8& p = *PixelAt<PF_Pixel8>(world, x, y);
            return {p.alpha / 255.0f, p.red / 255.0f, p.green / 255.0f, p.blue / 255.0f};
        }
        case PF_PixelFormat_ARGB64: {
            const PF_Pixel16& p = *PixelAt<PF_Pixel16>(world, x, y);
            return {p.alpha / kMax16, p.red / kMax16, p.green / kMax16, p.blue / kMax16};
        }
        case PF_PixelFormat_ARGB128:
            return *PixelAt<PF_PixelFloat>(world, x, y);
        default:
            // An unknown format reads as an all-zero pixel.
            return {};
    }
}

void WritePixel(const PF_EffectWorld& world, PF_PixelFormat format, A_long x, A_long y,
                const PF_PixelFloat& p) {
    switch (format) {
        case PF_PixelFormat_ARGB32:
            *PixelAt<PF_Pixel8>(world, x, y) = {To8(p.alpha), To8(p.red), To8(p.green),
                                                To8(p.blue)};
            break;
        case PF_PixelFormat_ARGB64:
            *PixelAt<PF_Pixel16>(world, x, y) = {To16(p.alpha), To16(p.red), To16(p.green),
                                                 To16(p.blue)};
            break;
        case PF_PixelFormat_ARGB128:
            *PixelAt<PF_PixelFloat>(world, x, y) = p;
            break;
        default:
            break;
    }
}

PF_Err Fill(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect,
            PF_EffectWorld* world) {
    auto* host = static_cast<Host*>(effect_ref);
    const ScopedPhase phase(host, "fill");
    // A null effect reference skips the failure check.
    if (const PF_Err err = host != nullptr ? host->CallbackResult("fill") : PF_Err_NONE) {
        return err;
    }
    if (!Usable(world)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Part of the rectangle may lie outside the world; only the part inside is filled.
    PF_Rect r = dst_rect != nullptr ? *dst_rect : PF_Rect{0, 0, world->width, world->height};
    r = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, world->width),
         std::min(r.bottom, world->height)};
    // A null colour fills with transparent black.
    const PF_Pixel c = color != nullptr ? *color : PF_Pixel{0, 0, 0, 0};
    // Converted once to float so one write path serves 8-bit, 16-bit and float worlds; 8-bit
    // values round-trip exactly.
    const PF_PixelFloat value = {c.alpha / 255.0f, c.red / 255.0f, c.green / 255.0f,
                                 c.blue / 255.0f};
    const PF_PixelFormat format = PixelFormatOf(*world);
    for (A_long y = r.top; y < r.bottom; ++y) {
        for (A_long x = r.left; x < r.right; ++x) {
            WritePixel(*world, format, x, y, value);
        }
    }
    return PF_Err_NONE;
}

PF_Err Copy(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
            PF_Rect* dst_r) {
    auto* host = static_cast<Host*>(effect_ref);
    const ScopedPhase phase(host, "copy");
    if (const PF_Err err = host != nullptr ? host->CallbackResult("copy") : PF_Err_NONE) {
        return err;
    }
    if (!Usable(src) || !Usable(dst) || PixelFormatOf(*src) != PixelFormatOf(*dst)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const PF_Rect s = src_r != nullptr ? *src_r : PF_Rect{0, 0, src->width, src->height};
    const PF_Rect d = dst_r != nullptr ? *dst_r : PF_Rect{0, 0, dst->width, dst->height};
    // A rectangle reaching outside its world would read or write memory that is not the
    // world's: refused, never clipped silently.
    if (!Within(s, *src) || !Within(d, *dst)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const A_long sw = s.right - s.left;
    const A_long sh = s.bottom - s.top;
    const A_long dw = d.right - d.left;
    const A_long dh = d.bottom - d.top;
    // An empty source or destination copies nothing and still succeeds.
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0) {
        return PF_Err_NONE;
    }
    // Read everything first, so a copy within one world sees the pixels as they were.
    const PF_PixelFormat format = PixelFormatOf(*src);
    std::vector<PF_PixelFloat> pixels(static_cast<size_t>(dw) * static_cast<size_t>(dh));
    for (A_long y = 0; y < dh; ++y) {
        // This is nearest-neighbour scaling. With sw 4 and dw 2, the destination columns read
        // source columns 0 and 2; with sw 2 and dw 4, they read 0, 0, 1 and 1.
        const A_long sy = s.top + static_cast<A_long>(static_cast<int64_t>(y) * sh / dh);
        for (A_long x = 0; x < dw; ++x) {
            const A_long sx = s.left + static_cast<A_long>(static_cast<int64_t>(x) * sw / dw);
            // Passing through float clamps 16-bit values above 32768 to 32768; float pixels are
            // copied unchanged.
            pixels[static_cast<size_t>(y) * dw + x] = ReadPixel(*src, format, sx, sy);
        }
    }
    for (A_long y = 0; y < dh; ++y) {
        for (A_long x = 0; x < dw; ++x) {
            WritePixel(*dst, format, d.left + x, d.top + y,
                       pixels[static_cast<size_t>(y) * dw + x]);
        }
    }
    return PF_Err_NONE;
}

}  // namespace host
