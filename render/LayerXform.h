// Places the glow source's pixels at their own position inside the output-sized render target.
#pragma once

#include "RenderParams.h"

// Fills `xform_matrix` from `glow_source_worldP` and `output_worldP`, which must both be set.
void ComputeLayerXform(RenderParams* params);
