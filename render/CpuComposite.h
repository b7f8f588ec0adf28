// The CPU steps after the GPU: lens dirt, unmultiply and the source composite, all on the output
// world.
#pragma once

#include "RenderParams.h"

PF_Err CompLensDirt(PF_InData* in_data, PF_OutData* out_data, RenderParams* params);
PF_Err DoUnmult(PF_InData* in_data, PF_OutData* out_data, RenderParams* params);
PF_Err CompSource(PF_InData* in_data, PF_OutData* out_data, RenderParams* params);

// Runs the pixel function of the render's bit depth over the whole output world, with `src` as
// the input world (null: each pixel reads its own output pixel).
PF_Err IterateOutput(PF_InData* in_data, RenderParams* params, PF_EffectWorld* src, void* refcon,
                     PF_IteratePixel8Func fn8, PF_IteratePixelFloatFunc fn_float);

// The pixel functions of DoUnmult: the opaque glow becomes a glow with alpha, divided by its
// brightest channel.
PF_Err UnmultPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err UnmultPixelF(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);
