// The record that bundles one OpenGL context with what was built in it. It serves both as the
// effect's global data (in a host handle, made at global setup) and as each render thread's own.
#pragma once

#include <memory>
#include <mutex>

#include "ShaderProgram.h"
#include "sdk/HostSDK.h"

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

// Tears a thread's record down on that thread: its context made current, the iris pipeline and
// the programs deleted, the context and window destroyed (under the GL work lock, GLWorkLock.h),
// the record freed.
struct RenderDataTeardown {
    void operator()(RenderData* record) const;
};

// The calling thread's own record; empty until its first GPU render. Each thread tears its record
// down when it exits, with its own context: no thread ever touches another's.
extern thread_local std::unique_ptr<RenderData, RenderDataTeardown> local_render_data;

// Held for the whole of every GetLocalRenderData call and by nothing else.
extern std::mutex render_data_mutex;

// Gets or creates the calling thread's record and makes its context current; a render calls it
// holding the GL work lock (GLWorkLock.h), which is taken before this mutex, never after.
// Afterwards local_render_data is empty (no global context: no GPU rendering), holds a record whose
// context is current, or holds a record without context (its creation failed once; never retried).
// Returns the record only when its context is current now: a context that could not be made
// current must not be drawn in, since another one (or none) is current instead.
RenderData* GetLocalRenderData(PF_InData* in_data, PF_OutData* out_data);

// Tears the calling thread's record down; nothing without one. Runs by itself at thread exit.
void DestroyLocalRenderData();

// Deletes what was built in the record's context (pipeline, programs) with that context current,
// then destroys the context and its window; leaves gl_ctx null. When the context cannot be made
// current its names are left alone rather than deleted in whatever context is current.
void ReleaseRenderDataGL(RenderData* record);

// Deletes the usable programs of a record's array (null does nothing); its context is current.
void DeleteShaderPrograms(ShaderProgram* programs);
