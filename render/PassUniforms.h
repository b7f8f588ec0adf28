// The uniform values of the pre-process, blur and post-process passes, computed from the render
// settings. Each adds its entries to the caller's map (replacing entries of the same name) and
// leaves the sampler, and the pre-process pass's matrix, to the driver.
#pragma once

#include "RenderParams.h"
#include "gl/RenderPod.h"

// `params` must hold the output world: the aberration offset is measured in its texels.
void SetPreProcUniforms(UniformMap& uniforms, const RenderParams& params);
void SetPostProcUniforms(UniformMap& uniforms, const RenderParams& params);
// `width_pass` is the first blur pass of a level; `level` indexes `params.levels`.
void SetBlurUniforms(UniformMap& uniforms, const RenderParams& params, bool width_pass, int level);
