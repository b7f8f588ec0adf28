// The three GPU drivers: each renders one frame's glow into the output world on the calling
// render thread's own GL context.
#pragma once

#include "RenderParams.h"

// Exponential glow, every quality preset but Custom.
PF_Err RenderGlowGL(PF_InData* in_data, PF_OutData* out_data, RenderParams* params,
                    PF_SmartRenderExtra* extra);
// Exponential glow of the Custom preset (Extreme arrives here as Custom).
PF_Err RenderGlowGLCustom(PF_InData* in_data, PF_OutData* out_data, RenderParams* params,
                          PF_SmartRenderExtra* extra);
// Lens Iris glow, blurred with the shape of `iris_worldP`.
PF_Err RenderIrisGlowGL(PF_InData* in_data, PF_OutData* out_data, RenderParams* params,
                        PF_SmartRenderExtra* extra);

// Leaves "Error: <library_message>\n" in the out data's message field, cut to 254 characters and
// a terminating zero; the host is not asked to show it.
void WriteIrisCacheMessage(PF_OutData* out_data, const char* library_message);
