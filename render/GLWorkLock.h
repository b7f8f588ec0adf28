// One render thread's GL work at a time, where the driver's contexts are not independent.
//
// Mesa's software rasterisers keep each context's pending drawing in scenes that other contexts
// read: llvmpipe, when a context flushes or binds a resource, looks through the scenes every
// other context of the screen still has pending, while those contexts' threads reset and free
// them. Render threads each on a context of their own then crash the driver now and then. There,
// every render takes one process-wide lock around all its GL work and finishes that work before
// letting the lock go; a GPU driver's contexts are independent and keep the overlap.
#pragma once

#include <mutex>

// Whether GL work must be serialised on the renderer called `renderer` (GL_RENDERER): true for
// Mesa's software rasterisers (llvmpipe, softpipe, and a layer drawing through one), and when
// the name is missing.
bool SerialisesGLWork(const char* renderer);

// Records the answer for `renderer` for the whole process; global setup calls it once it knows the
// renderer. Until then GL work is serialised.
void DecideGLWorkSerialised(const char* renderer);

// Whether GL work is serialised now.
bool GLWorkSerialised();

// Held around a piece of GL work (a render's driver call, a thread's teardown, global setup and
// setdown): takes the process-wide lock when GL work is serialised and, before letting it go,
// waits with glFinish for the work of the effect's context then current, so that no drawing of
// this thread is left pending when another thread's work starts. Work that ends in no context
// current has flushed its last one in releasing it. Does nothing when not serialised. Never held
// around another GL work guard on the same thread.
class GLWorkGuard {
  public:
    GLWorkGuard();
    ~GLWorkGuard();
    GLWorkGuard(const GLWorkGuard&) = delete;
    GLWorkGuard& operator=(const GLWorkGuard&) = delete;

  private:
    std::unique_lock<std::mutex> lock_;
};
