#include "SceneWaits.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

#include "platform/Wgl.h"

namespace {

std::atomic<bool> waits{true};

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
    if (waits) {
        glFinish();
    }
}
