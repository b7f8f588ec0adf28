// The steps of InitParams that call the host, shared between the files that build the settings.
#pragma once

#include "RenderParams.h"

// Checks out every parameter the settings read into `param_copies` and checks each in again.
PF_Err CheckoutParamCopies(RenderParams* params, PF_InData* in_data, PF_OutData* out_data);

// The float tint colours, while `err` is 0. Returns the code so far.
PF_Err ReadTintColors(RenderParams* params, PF_InData* in_data, PF_OutData* out_data, PF_Err err);

// The effect layer's flags and its composition's working-space gamma, while `err` is 0.
PF_Err ReadLayerSettings(RenderParams* params, PF_InData* in_data, PF_OutData* out_data,
                         PF_Err err);

// The output world's pixel format, render only (the output world is set), while `err` is 0.
PF_Err ReadOutputPixelFormat(RenderParams* params, PF_InData* in_data, PF_OutData* out_data,
                             PF_Err err);
