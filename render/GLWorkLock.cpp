#include "GLWorkLock.h"

#include <atomic>

#include "gl/SceneWaits.h"
#include "platform/Wgl.h"

namespace {

// Constant-initialised, so both exist before any thread can take them.
std::mutex gl_work_mutex;
std::atomic<bool> serialised{true};

}  // namespace

bool SerialisesGLWork(const char* renderer) {
    if (renderer == nullptr || renderer[0] == '\0') {
        return true;
    }
    // Also a layer over them, such as zink over lavapipe ("zink ... (llvmpipe ...)").
    return RendererNameContains(renderer, "llvmpipe") || RendererNameContains(renderer, "softpipe");
}

void DecideGLWorkSerialised(const char* renderer) {
    serialised = SerialisesGLWork(renderer);
}

bool GLWorkSerialised() {
    return serialised;
}

GLWorkGuard::GLWorkGuard() {
    if (serialised) {
        lock_ = std::unique_lock<std::mutex>(gl_work_mutex);
    }
}

GLWorkGuard::~GLWorkGuard() {
    // A context of ours current: the one the work was done in (a context the caller made
    // current otherwise is not ours to wait for).
    if (lock_.owns_lock() && wglGetCurrentContext() != nullptr) {
        glFinish();
    }
}
