// How far the glow reaches beyond the pixels it is made from.
#pragma once

#include <glm/vec2.hpp>

#include "RenderParams.h"

// The output rectangle of the Exponential glow around `base`.
PF_LRect ComputeGlowBounds(const RenderParams& params, const PF_LRect& base);

// One corner of a rectangle pushed outward by the glow's reach; `corner` 0 to 3 is top-left,
// top-right, bottom-right, bottom-left.
glm::dvec2 ExtendCorner(const RenderParams& params, const glm::dvec2& point, int corner);

// The output rectangle of the Lens Iris glow: `input_max` grown by the radius along the longer
// side of the iris (`iris_max`) and less along the shorter, plus the preset's padding and the
// pixel aberration.
PF_LRect ComputeIrisBounds(const RenderParams& params, const PF_LRect& input_max,
                           const PF_LRect& iris_max);
