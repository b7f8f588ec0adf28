#include "GLWorkLock.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

#include "platform/Wgl.h"

namespace {

// Constant-initialised, so both exist before any thread can take them.
std::mutex gl_work_mutex;
std::atomic<bool> serialised{true};

bool ContainsWord(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

}  // namespace

bool SerialisesGLWork(const char* renderer) {
    if (renderer == nullptr || renderer[0] == '\0') {
        return true;
    }
    std::string name(renderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Also a layer over them, such as zink over lavapipe ("zink ... (llvmpipe ...)").
    return ContainsWord(name, "llvmpipe") || ContainsWord(name, "softpipe");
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
