// IrisBlurSDK: blurs an OpenGL image with the shape of an iris layer. A shared library of its own
// that exports exactly these five functions; the effect loads it by path and binds them by name.
//
// Every call runs on the thread whose OpenGL context is current, and a pipeline is only ever
// used with the context that was current when it was made: a call made with another context
// current fails and touches no GL object. The functions leave the caller's GL state (bindings,
// viewport, program, enables, pixel-store settings) as they found it, no GL error pending and the
// caller's context current.
#pragma once

#include <cstdint>

#include "sdk/PF_Core.h"
#include "sdk/PF_World.h"

struct GLContext;

#if defined(_WIN32)
#define IRIS_BLUR_API extern "C" __declspec(dllexport)
#else
#define IRIS_BLUR_API extern "C" __attribute__((visibility("default")))
#endif

// Results of the calls that return an int.
enum : int {
    IRIS_BLUR_OK = 0,
    IRIS_BLUR_BAD_ARGUMENT = 1,     // null handle, bad size, or sizes that do not match
    IRIS_BLUR_WRONG_CONTEXT = 2,    // the pipeline's context is not the current one
    IRIS_BLUR_BAD_FRAMEBUFFER = 3,  // the destination is no complete framebuffer of that size
    IRIS_BLUR_GL_ERROR = 4,         // a GL call failed
};

// A pipeline for the context current on the calling thread (`gl_context` names the caller's
// record of it and must not be null): the blur program and its objects. Null when no context is
// current or the program cannot be built.
IRIS_BLUR_API void* CreateIrisPipelineOBJ(GLContext* gl_context);

// A cache of one source level: a copy of the colour of framebuffer `source_fbo` (width x height
// pixels from its lower left) and the shape of `iris_world`. The shape is the layer's luminance
// times alpha reduced to at most `shape_cells` (1..256) cells along its longer side, each cell
// rounded to `weight_bits` (1..16) bits of the strongest. With `normalize` the blur keeps a flat
// image flat; without it an opaque white layer does, and a darker or sparser one darkens. A layer
// without visible pixels (black, transparent, nothing finite and positive) is a shape with no
// light: its cache is made and blurs to transparent black. `in_data` reaches the host's world
// suite, which tells the layer's pixel format. On failure the result is null and `message` holds
// why, at most `message_max` characters and a NUL.
IRIS_BLUR_API void* CreateIrisBlurImageCacheGL(PF_InData* in_data, void* pipeline, int weight_bits,
                                               PF_EffectWorld* iris_world, int shape_cells,
                                               bool normalize, uint32_t source_fbo, int width,
                                               int height, char* message, int message_max);

// Draws the cached level blurred with the iris shape into the colour of framebuffer
// `destination_fbo` (width x height, the cached level's size). The layer's longer side spans
// 2 x `radius` pixels and a point of light spreads into the layer's shape, upright. The cost is
// fixed by `sampling_level` (1..5, the finest first): at most (4 x (6 - level) + 1)^2 samples per
// pixel at any radius.
IRIS_BLUR_API int IrisBlurGL(void* cache, int sampling_level, float radius,
                             uint32_t destination_fbo, int width, int height);

// Frees a cache and its copy of the level. Null does nothing.
IRIS_BLUR_API int IrisBlurDisposeBlurCacheGL(void* cache);

// Frees a pipeline and its GL objects; its context must be current. Null does nothing.
IRIS_BLUR_API int DeletePipelineCtx(void* pipeline);
