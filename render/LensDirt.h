// The lens-dirt pixel functions: the dirt texture sampled at an output pixel, modulated by a matte
// made from the glow. The host's iterate suites call them with a LensDirtRefcon.
#pragma once

#include <cstdint>

#include "RenderParams.h"

float Lerp(float a, float b, float t);

// The dirt texture's column (or row) read for coordinate `v` of a layer `n` pixels long when its
// edges repeat: mirrored back and forth over the strip that leaves out the two outermost pixels.
int64_t MirrorIndex(int64_t v, int64_t n);

// The dirt pixel at (x, y) as stored; all zero outside the layer unless `repeat`.
PF_Pixel8 SampleDirt8(int64_t x, int64_t y, const PF_EffectWorld* world, bool repeat);
PF_PixelFloat SampleDirtF(int64_t x, int64_t y, const PF_EffectWorld* world, bool repeat);

// The core of both depths: rewrites the glow pixel `glow` from the dirt pixel `dirt`.
void LensDirtPixel(const LensDirtRefcon* refcon, PF_PixelFloat dirt, PF_PixelFloat* glow);

PF_Err LensDirtPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err LensDirtPixelF(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);
PF_Err DirtViewPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err DirtViewPixelF(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);
