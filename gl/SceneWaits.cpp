#include "SceneWaits.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

#include "platform/Wgl.h"

namespace {

std::atomic<bool> waits{true};

// The last scene this thread waited for, held by a sync object made in the context that drew it.
// glFinish reads a fence's count without its lock when the count is already complete, so the
// last rasteriser to signal may still be inside the fence's lock when glFinish returns; the
// driver frees that fence at the next scene's flush. The sync object keeps a reference to it
// until the next scene is complete: each rasteriser thread finishes a scene, unlock included,
// before it starts the next, so by then every one has let go.
struct HeldScene {
    HGLRC context = nullptr;
    GLsync sync = nullptr;
};
thread_local HeldScene held;

}  // namespace

bool RendererNameContains(const char* renderer, const char* word) {
    if (renderer == nullptr) {
        return false;
    }
    std::string name(renderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find(word) != std::string::npos;
}

bool WaitsForEachScene(const char* renderer) {
    // Also a layer over it, such as zink over lavapipe ("zink ... (llvmpipe ...)").
    return renderer == nullptr || renderer[0] == '\0' || RendererNameContains(renderer, "llvmpipe");
}

void DecideSceneWaits(const char* renderer) {
    waits = WaitsForEachScene(renderer);
}

bool ScenesAreWaitedFor() {
    return waits;
}

void EndScene() {
    if (!waits) {
        return;
    }
    glFinish();
    const HGLRC context = wglGetCurrentContext();
    // A sync of a context since destroyed is gone with it (or with its share group).
    if (held.sync != nullptr && held.context == context && glIsSync(held.sync)) {
        glDeleteSync(held.sync);
    }
    held = {context, glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)};
}
