// Views that need no glow and the warnings for a missing layer; a handler that completes the
// output sets `skip_glowB`.
#pragma once

#include "RenderParams.h"

PF_Err HandleLensDirtViews(RenderParams* params, PF_InData* in_data, PF_OutData* out_data);
PF_Err HandleIrisViews(RenderParams* params, PF_InData* in_data, PF_OutData* out_data);
