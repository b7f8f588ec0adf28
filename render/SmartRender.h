// The render command: who runs in a frame and in which order, and the two temporary worlds only
// the render makes.
#pragma once

#include "RenderParams.h"

PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);
