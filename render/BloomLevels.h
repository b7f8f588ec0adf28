// The level table of the Exponential glow's pyramid.
#pragma once

#include "RenderParams.h"

// Builds `levels` from the radius, the quality settings, the aspect and the output world's size:
// trims `level_countL`, halves `radiusF` in place to the base radius of level 0 and turns the
// Extreme preset into Custom. Needs `output_worldP`; called once per record. Returns 0.
PF_Err ComputeBloomLevels(RenderParams* params);
