// The CPU steps after the GPU: lens dirt, unmultiply and the source composite, all on the output
// world.
#pragma once

#include "RenderParams.h"

PF_Err CompLensDirt(PF_InData* in_data, PF_OutData* out_data, RenderParams* params);
PF_Err DoUnmult(PF_InData* in_data, PF_OutData* out_data, RenderParams* params);
PF_Err CompSource(PF_InData* in_data, PF_OutData* out_data, RenderParams* params);
