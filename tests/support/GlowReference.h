// What the two Exponential drivers compose, worked out on the CPU from the pass references with
// the same settings the drivers hand their passes. Images are (red, green, blue) as the host
// world holds them, premultiplied; the glow source is placed where the output is.
#pragma once

#include "render/RenderParams.h"
#include "support/ShaderReference.h"

namespace testing_support {

shader_reference::PreProcessSettings PreProcessSettingsOf(const RenderParams& p);
shader_reference::PostProcessSettings PostProcessSettingsOf(const RenderParams& p);
shader_reference::BlurSettings BlurSettingsOf(const RenderParams& p, bool width_pass, int level);

// The level blend: Screen src + dst * (1 - src), Add src + dst.
shader_reference::Image Blend(const shader_reference::Image& src,
                              const shader_reference::Image& dst, int blend_mode);

// The output of the standard driver and of the custom-quality driver for `source`, which has the
// output world's size and place.
shader_reference::Image ExpectedStandardGlow(const RenderParams& p,
                                             const shader_reference::Image& source);
shader_reference::Image ExpectedCustomGlow(const RenderParams& p,
                                           const shader_reference::Image& source);

}  // namespace testing_support
