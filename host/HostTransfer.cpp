// transfer_rect: composites a rectangle of one world into another with straight colour, as the
// host SDK's worlds hold it. The formulas are written down in CONVENTIONS.md.
#include "HostTransfer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "Host.h"
#include "HostWorlds.h"
#include "IteratePool.h"

namespace host {

namespace {

// One pixel in 0..1 units (float worlds keep what they hold), straight colour.
struct Px {
    // Float worlds load their values unscaled, so a channel may lie outside 0..1 until Store
    // clamps it for 8-bit worlds.
    double a, r, g, b;
};

Px Load(const PF_Pixel8& p) {
    return {p.alpha / 255.0, p.red / 255.0, p.green / 255.0, p.blue / 255.0};
}
Px Load(const PF_PixelFloat& p) {
    return {p.alpha, p.red, p.green, p.blue};
}

// Clamps, then rounds to the nearest byte: 0.5 gives 127.5, which lround makes 128.
A_u_char Byte(double v) {
    return static_cast<A_u_char>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}
void Store(const Px& p, PF_Pixel8* out) {
    *out = {Byte(p.a), Byte(p.r), Byte(p.g), Byte(p.b)};
}
void Store(const Px& p, PF_PixelFloat* out) {
    *out = {static_cast<float>(p.a), static_cast<float>(p.r), static_cast<float>(p.g),
            static_cast<float>(p.b)};
}

// A weight from a channel: 0..1, a NaN counts as 0.
double Unit(double v) {
    return v > 0 ? std::min(v, 1.0) : 0.0;
}

double Blend(PF_TransferMode mode, double s, double d) {
    // ADD sums the two channels; every other mode that reaches this blends as screen, for example
    // 0.5 and 0.5 give 0.75.
    return mode == PF_Xfer_ADD ? s + d : s + d - s * d;
}

// Composites s over d with the weight t (opacity times mask). See CONVENTIONS.md.
Px Composite(const PF_CompositeMode& mode, const Px& s, const Px& d, double t) {
    const double da = Unit(d.a);
    const double sa = Unit(s.a);
    double channels[3][2] = {{s.r, d.r}, {s.g, d.g}, {s.b, d.b}};
    double out_a = 0;
    double premul[3] = {};
    // COPY mixes the two pixels by t. With source a=1 r=1, destination a=1 r=0 and t=0.5, out_a is
    // 1 and premultiplied red is 0.5, so red is 0.5.
    if (mode.xfer == PF_Xfer_COPY) {
        out_a = da * (1 - t) + sa * t;
        for (int c = 0; c < 3; ++c) {
            premul[c] = channels[c][1] * da * (1 - t) + channels[c][0] * sa * t;
        }
    } else {
        // Source over destination. Where the destination is transparent, ADD and SCREEN reduce to
        // plain source colour, as IN_FRONT gives everywhere.
        const double a = sa * t;
        out_a = a + da * (1 - a);
        for (int c = 0; c < 3; ++c) {
            const double sc = channels[c][0];
            const double dc = channels[c][1];
            const double over = mode.xfer == PF_Xfer_IN_FRONT
                                    ? sc * a
                                    : a * (1 - da) * sc + a * da * Blend(mode.xfer, sc, dc);
            premul[c] = over + (1 - a) * da * dc;
        }
    }
    Px out = {out_a, 0, 0, 0};
    // A result alpha of 0 (or NaN) has no colour to recover from premultiplied values, so the
    // channels stay 0.
    if (out_a > 0) {
        out.r = premul[0] / out_a;
        out.g = premul[1] / out_a;
        out.b = premul[2] / out_a;
    }
    // Keeps the destination's alpha. Where the composite left no alpha, it also keeps the
    // destination's colour.
    if (mode.rgb_only) {
        out.a = d.a;
        if (!(out_a > 0)) {
            out.r = d.r;
            out.g = d.g;
            out.b = d.b;
        }
    }
    return out;
}

template <typename Pixel>
double MaskValue(const PF_MaskWorld& m, A_long x, A_long y) {
    // Widened to 64 bits so that subtracting a large offset cannot overflow A_long.
    const int64_t mx = static_cast<int64_t>(x) - m.offset.h;
    const int64_t my = static_cast<int64_t>(y) - m.offset.v;
    double k = 0;
    if (mx >= 0 && my >= 0 && mx < m.mask.width && my < m.mask.height) {
        const Px p =
            Load(*PixelAt<Pixel>(m.mask, static_cast<A_long>(mx), static_cast<A_long>(my)));
        // Luminance masks use the Rec. 709 weights times the mask's alpha, so a white pixel at
        // half alpha gives 0.5.
        k = (m.what_is_mask & PF_MaskFlag_LUMINANCE) != 0
                ? Unit(0.2126 * Unit(p.r) + 0.7152 * Unit(p.g) + 0.0722 * Unit(p.b)) * Unit(p.a)
                : Unit(p.a);
    }
    // Pixels outside the mask count as 0 before inversion, so an inverted mask lets them through
    // fully.
    return (m.what_is_mask & PF_MaskFlag_INVERTED) != 0 ? 1 - k : k;
}

struct Placement {
    PF_Rect src;  // clipped to the source; maps to dst_left, dst_top onwards
    A_long dst_left, dst_top;
};

// Clips the source rectangle to the source and to the destination, keeping the pixels paired.
bool Place(const PF_Rect* src_rec, const PF_EffectWorld& src, const PF_EffectWorld& dst,
           A_long dest_x, A_long dest_y, Placement* out) {
    // A null rectangle means the whole source world.
    const PF_Rect asked = src_rec != nullptr ? *src_rec : PF_Rect{0, 0, src.width, src.height};
    int64_t left = std::max<int64_t>(asked.left, 0);
    int64_t top = std::max<int64_t>(asked.top, 0);
    int64_t right = std::min<int64_t>(asked.right, src.width);
    int64_t bottom = std::min<int64_t>(asked.bottom, src.height);
    // Where the clipped rectangle's corner lands in the destination.
    int64_t dl = static_cast<int64_t>(dest_x) + (left - asked.left);
    int64_t dt = static_cast<int64_t>(dest_y) + (top - asked.top);
    // A corner left of the destination trims the source instead: with dl -10, left gains 10 and dl
    // becomes 0.
    if (dl < 0) {
        left -= dl;
        dl = 0;
    }
    if (dt < 0) {
        top -= dt;
        dt = 0;
    }
    // Keeps the width no larger than the space left in the destination from dl onwards.
    right = std::min<int64_t>(right, left + (dst.width - dl));
    bottom = std::min<int64_t>(bottom, top + (dst.height - dt));
    if (left >= right || top >= bottom) {
        return false;
    }
    *out = {{static_cast<A_long>(left), static_cast<A_long>(top), static_cast<A_long>(right),
             static_cast<A_long>(bottom)},
            static_cast<A_long>(dl),
            static_cast<A_long>(dt)};
    return true;
}

constexpr A_long kRowsPerBand = 8;

template <typename Pixel>
void TransferPixels(const Placement& at, const PF_EffectWorld& src, const PF_CompositeMode& mode,
                    const PF_MaskWorld* mask, PF_EffectWorld* dst) {
    // A nonzero 16-bit opacity takes precedence over the 8-bit one: opacitySu 65535 gives 1, while
    // opacitySu 0 with opacity 128 gives about 0.5.
    const double opacity = mode.opacitySu != 0 ? mode.opacitySu / 65535.0 : mode.opacity / 255.0;
    const A_long rows = at.src.bottom - at.src.top;
    // Each band covers its own rows of kRowsPerBand, so bands running on different threads never
    // write the same destination pixel.
    const auto band = [&](int b) {
        const A_long first = b * kRowsPerBand;
        const A_long last = std::min(first + kRowsPerBand, rows);
        for (A_long row = first; row < last; ++row) {
            const A_long sy = at.src.top + row;
            const A_long dy = at.dst_top + row;
            for (A_long sx = at.src.left; sx < at.src.right; ++sx) {
                const A_long dx = at.dst_left + (sx - at.src.left);
                Pixel* out = PixelAt<Pixel>(*dst, dx, dy);
                // The mask is sampled at destination coordinates, not source ones.
                const double t = opacity * (mask != nullptr ? MaskValue<Pixel>(*mask, dx, dy) : 1);
                Store(Composite(mode, Load(*PixelAt<Pixel>(src, sx, sy)), Load(*out), t), out);
            }
        }
    };
    // The band count rounds up: 20 rows give 3 bands of 8, 8 and 4 rows.
    Host::Current()->iterate_pool().Run(static_cast<int>((rows + kRowsPerBand - 1) / kRowsPerBand),
                                        band);
}

bool Composites(PF_TransferMode mode) {
    return mode == PF_Xfer_COPY || mode == PF_Xfer_IN_FRONT || mode == PF_Xfer_ADD ||
           mode == PF_Xfer_SCREEN;
}

PF_Err TransferRect(PF_ProgPtr /*effect_ref*/, PF_Quality /*quality*/, PF_ModeFlags /*m_flags*/,
                    PF_Field /*field*/, const PF_Rect* src_rec, const PF_EffectWorld* src_world,
                    const PF_CompositeMode* comp_mode, const PF_MaskWorld* mask_world0,
                    A_long dest_x, A_long dest_y, PF_EffectWorld* dst_world) {
    if (PF_Err err = Host::Current()->CallbackResult("transfer_rect")) {
        return err;
    }
    // Only COPY, IN_FRONT, ADD and SCREEN are composited; any other mode is refused.
    if (src_world == nullptr || dst_world == nullptr || comp_mode == nullptr ||
        src_world->data == nullptr || dst_world->data == nullptr || !Composites(comp_mode->xfer)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const PF_PixelFormat format = PixelFormatOf(*dst_world);
    // Source, destination and mask must share one format, and only 8-bit and float worlds are
    // handled.
    if ((format != PF_PixelFormat_ARGB32 && format != PF_PixelFormat_ARGB128) ||
        PixelFormatOf(*src_world) != format ||
        (mask_world0 != nullptr &&
         (mask_world0->mask.data == nullptr || PixelFormatOf(mask_world0->mask) != format))) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    Placement at{};
    if (!Place(src_rec, *src_world, *dst_world, dest_x, dest_y, &at)) {
        // A rectangle that clips away entirely is a success that leaves the destination untouched.
        return PF_Err_NONE;
    }
    if (format == PF_PixelFormat_ARGB32) {
        TransferPixels<PF_Pixel8>(at, *src_world, *comp_mode, mask_world0, dst_world);
    } else {
        TransferPixels<PF_PixelFloat>(at, *src_world, *comp_mode, mask_world0, dst_world);
    }
    return PF_Err_NONE;
}

A_long GetNumThreads() {
    Host* host = Host::Current();
    // The callback result is asked for but ignored, since this call returns a count and has no
    // error to report.
    host->CallbackResult("AEGP_GetNumThreads");
    return host->iterate_pool().threads();
}

PF_Err IterateGeneric(A_long iterationsL, void* refconPV,
                      PF_Err (*fn_func)(void*, A_long, A_long, A_long)) {
    Host* host = Host::Current();
    if (PF_Err err = host->CallbackResult("AEGP_IterateGeneric")) {
        return err;
    }
    if (fn_func == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (iterationsL <= 0) {
        return PF_Err_NONE;
    }
    // The function is told which of the pool's threads runs it, numbered from 0 in the order the
    // threads joined this call.
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<PF_Err> errors(static_cast<size_t>(iterationsL), PF_Err_NONE);
    std::atomic<bool> failed{false};
    host->iterate_pool().Run(static_cast<int>(iterationsL), [&](int i) {
        // Once any iteration fails, iterations that start later return at once; ones already
        // running finish.
        if (failed) {
            return;
        }
        A_long thread_index = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A thread's index is its position in the join list; a thread seen for the first time
            // is appended, so its index equals the list's old size.
            const auto it = std::find(threads.begin(), threads.end(), std::this_thread::get_id());
            thread_index = static_cast<A_long>(it - threads.begin());
            if (it == threads.end()) {
                threads.push_back(std::this_thread::get_id());
            }
        }
        const PF_Err err = fn_func(refconPV, thread_index, i, iterationsL);
        if (err) {
            errors[static_cast<size_t>(i)] = err;
            failed = true;
        }
    });
    // Returns the error of the lowest failed iteration index, not the error that happened first in
    // time.
    for (PF_Err err : errors) {
        if (err) {
            return err;
        }
    }
    return PF_Err_NONE;
}

const PF_WorldTransformSuite1 kWorldTransformSuite = {TransferRect};
const AEGP_IterateSuite1 kAegpIterateSuite = {GetNumThreads, IterateGeneric};

}  // namespace

const PF_WorldTransformSuite1& WorldTransformSuite() {
    return kWorldTransformSuite;
}

const AEGP_IterateSuite1& AegpIterateSuite() {
    return kAegpIterateSuite;
}

}  // namespace host
