// The record that bundles one OpenGL context with what was built in it. It serves both as the
// effect's global data (in a host handle, made at global setup) and as each render thread's own.
#pragma once

#include "ShaderProgram.h"

struct GLContext;

constexpr int kGLTextSize = 100;

// All zero is the empty record. The global record keeps the GL version and renderer texts the
// parameter set-up shows; they hold at most kGLTextSize - 1 characters and a NUL.
struct RenderData {
    GLContext* gl_ctx;
    void* blur_ctx;
    ShaderProgram programs[kProgramCount];
    char gl_version[kGLTextSize];
    char gl_renderer[kGLTextSize];
};
