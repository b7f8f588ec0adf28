// The render command: who runs in a frame and in which order, and the two temporary worlds only
// the render makes.
#pragma once

#include "RenderParams.h"

PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);

// The glow source masked by the mask layer, at the input's origin. Checks the mask layer back in
// whatever happens.
PF_Err CreateMatteWorld(PF_InData* in_data, PF_OutData* out_data, RenderParams* params,
                        PF_SmartRenderExtra* extra);

// The iris layer raised to the scene gamma; `iris_worldP` then points at it. Checks the iris
// layer back in whatever happens.
PF_Err CreateIrisGammaWorld(PF_InData* in_data, PF_OutData* out_data, RenderParams* params,
                            PF_SmartRenderExtra* extra);

// Pixel functions of the iris gamma world; the refcon points at the float exponent.
PF_Err IrisGammaPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err IrisGammaPixelF(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);

// Disposes the temporary worlds the render made; the first failure is returned and logged.
PF_Err ReleaseCPU(RenderParams* params, PF_InData* in_data, PF_OutData* out_data);
