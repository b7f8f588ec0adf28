// The GL side of the iris blur: the pipeline (program and objects of one context), the cache of
// one level, and the two GL steps, copying a level and drawing the blur.
#pragma once

#if defined(_WIN32)
// Windows' own OpenGL library stops at version 1.1: the rest is loaded through GLEW for the
// context current when a pipeline is made. A context is known by its WGL handle.
#include <GL/glew.h>

#include "platform/Win32.h"
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <EGL/egl.h>
#include <GL/glcorearb.h>
#endif

#include <array>
#include <string>
#include <vector>

#include "IrisShape.h"

namespace iris {

#if defined(_WIN32)
using NativeContext = HGLRC;
#else
using NativeContext = EGLContext;
#endif
constexpr NativeContext kNoNativeContext = nullptr;  // EGL_NO_CONTEXT too

// The context current on the calling thread, or kNoNativeContext.
NativeContext CurrentNativeContext();

struct Pipeline {
    const void* owner = nullptr;               // the caller's record of its context, as given
    NativeContext context = kNoNativeContext;  // the context every object below lives in
    GLuint program = 0;
    GLuint vertex_array = 0;  // empty: the full-screen triangle comes from the vertex index
    GLuint tap_texture = 0;   // one RGB texel per tap: offset x, offset y, weight
    GLint source_location = -1;
    GLint taps_location = -1;
    GLint tap_count_location = -1;
    GLint radius_location = -1;
    GLint texel_size_location = -1;
    // llvmpipe's rasteriser threads can still hold a scene's fence when the drawing thread sees
    // it complete and frees it: there each copy and draw is waited for (glFinish) as soon as it is
    // made, under the fence's lock, so that none is left for the driver to free under them.
    bool waits_for_scenes = true;
};

struct Cache {
    Pipeline* pipeline = nullptr;
    GLuint image = 0;  // the copied level, RGBA32F, filtered linearly, clamped to its edges
    int width = 0;
    int height = 0;
    Shape shape;
    bool normalize = true;
    std::array<std::vector<Tap>, kMaxSamplingLevel> taps;  // per level, made on first use
};

// Makes the GL entry points callable in the current context; empty text, or why not.
std::string LoadEntryPoints();

// True when the pipeline's context is the one current on the calling thread.
bool IsCurrent(const Pipeline& pipeline);

// Builds the program and objects in the current context. Empty text, or why not.
std::string BuildPipeline(Pipeline* pipeline);

// Deletes the pipeline's GL objects; its context must be current.
void ReleasePipeline(Pipeline* pipeline);

// Copies width x height pixels of the colour of `source_fbo` into a new texture, in the
// pipeline's context. Empty text, or why not (nothing is left behind then).
std::string CopyLevel(const Pipeline& pipeline, GLuint source_fbo, int width, int height,
                      GLuint* image);

// Draws the blur of the cache into `destination_fbo`; one of the IRIS_BLUR_ results.
int DrawBlur(Cache* cache, int sampling_level, float radius, GLuint destination_fbo);

// Reads and discards the pending GL errors; true when there were none.
bool DrainErrors();

}  // namespace iris
