// Worlds the stand-in host owns: 8-bit, 16-bit or 32-bit float ARGB pixels in rows padded past
// their pixels, as the real host's are, and the suites that work on them.
#pragma once

#include <cstddef>

#include "sdk/HostSDK.h"

namespace host {

size_t PixelBytes(PF_PixelFormat format);  // 0 for an unknown format

// Fills `world` with a new world of the format, its extent hint the whole world. Pixels start as
// zero when `clear`, otherwise as a pattern nobody should rely on; the padding past each row's
// pixels holds kPaddingByte, so that a write past a row shows. 516 for a bad size or format, 4
// when memory runs out.
constexpr unsigned char kPaddingByte = 0xAB;
PF_Err NewWorld(A_long width, A_long height, PF_PixelFormat format, bool clear,
                PF_EffectWorld* world);
void DisposeWorld(PF_EffectWorld* world);  // empties the record; a disposed world does nothing
PF_PixelFormat PixelFormatOf(const PF_EffectWorld& world);

template <typename Pixel>
Pixel* PixelAt(const PF_EffectWorld& world, A_long x, A_long y) {
    return reinterpret_cast<Pixel*>(reinterpret_cast<char*>(world.data) +
                                    static_cast<ptrdiff_t>(y) * world.rowbytes) +
           x;
}

// A world disposed when it goes out of scope.
class ScopedWorld {
  public:
    ScopedWorld(A_long width, A_long height, PF_PixelFormat format, bool clear = true) {
        err_ = NewWorld(width, height, format, clear, &world_);
    }
    ~ScopedWorld() { DisposeWorld(&world_); }
    ScopedWorld(const ScopedWorld&) = delete;
    ScopedWorld& operator=(const ScopedWorld&) = delete;

    PF_Err err() const { return err_; }
    PF_EffectWorld* get() { return &world_; }
    PF_EffectWorld& operator*() { return world_; }
    PF_EffectWorld* operator->() { return &world_; }

  private:
    PF_EffectWorld world_{};
    PF_Err err_ = PF_Err_NONE;
};

// One pixel as float ARGB (8-bit channels / 255, 16-bit / 32768), and back, rounded and clamped
// to the format's range.
PF_PixelFloat ReadPixel(const PF_EffectWorld& world, PF_PixelFormat format, A_long x, A_long y);
void WritePixel(const PF_EffectWorld& world, PF_PixelFormat format, A_long x, A_long y,
                const PF_PixelFloat& pixel);

// The in data's fill and copy utilities (CONVENTIONS.md says what they accept).
PF_Err Fill(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect,
            PF_EffectWorld* world);
PF_Err Copy(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
            PF_Rect* dst_r);

const PF_WorldSuite2& WorldSuite();
const PF_Iterate8Suite1& Iterate8Suite();
const PF_iterateFloatSuite1& IterateFloatSuite();

}  // namespace host
