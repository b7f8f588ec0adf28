#include "IrisBlurSDK.h"

#include <cstdio>
#include <mutex>

#include "platform/Win32.h"

namespace {

using CreatePipelineFn = void* (*)(GLContext*);
using CreateCacheFn = void* (*)(PF_InData*, void*, int, PF_EffectWorld*, int, bool, uint32_t, int,
                                int, char*, int);
using BlurFn = int (*)(void*, int, float, uint32_t, int, int);
using DisposeCacheFn = int (*)(void*);
using DeletePipelineFn = int (*)(void*);

struct IrisFunctions {
    CreatePipelineFn create_pipeline = nullptr;
    CreateCacheFn create_cache = nullptr;
    BlurFn blur = nullptr;
    DisposeCacheFn dispose_cache = nullptr;
    DeletePipelineFn delete_pipeline = nullptr;
};

constexpr int kNotBound = -1;

std::mutex bind_mutex;
IrisFunctions bound;  // written once, all five, under bind_mutex
bool is_bound = false;

template <typename Fn>
bool Find(HMODULE library, const char* name, Fn* fn) {
    // Through the untyped function type: Windows' FARPROC has a return type of its own, and a
    // direct cast between the two function types is what compilers warn about.
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
    return *fn != nullptr;
}

// The bound functions, binding them first if the library is loaded by now; null when it is not.
// Render threads call through here concurrently, so the table is only ever read under the lock
// that wrote it, and it is written whole or not at all.
const IrisFunctions* Functions() {
    std::lock_guard<std::mutex> lock(bind_mutex);
    if (!is_bound) {
        const HMODULE library = GetModuleHandleA(kIrisLibraryName);
        IrisFunctions found;
        if (library != nullptr && Find(library, "CreateIrisPipelineOBJ", &found.create_pipeline) &&
            Find(library, "CreateIrisBlurImageCacheGL", &found.create_cache) &&
            Find(library, "IrisBlurGL", &found.blur) &&
            Find(library, "IrisBlurDisposeBlurCacheGL", &found.dispose_cache) &&
            Find(library, "DeletePipelineCtx", &found.delete_pipeline)) {
            bound = found;
            is_bound = true;
        }
    }
    return is_bound ? &bound : nullptr;
}

}  // namespace

bool BindIrisBlurFunctions() {
    return Functions() != nullptr;
}

void* CreateIrisPipelineOBJ(GLContext* gl_context) {
    const IrisFunctions* f = Functions();
    return f != nullptr ? f->create_pipeline(gl_context) : nullptr;
}

void* CreateIrisBlurImageCacheGL(PF_InData* in_data, void* pipeline, int weight_bits,
                                 PF_EffectWorld* iris_world, int shape_cells, bool normalize,
                                 uint32_t source_fbo, int width, int height, char* message,
                                 int message_max) {
    const IrisFunctions* f = Functions();
    if (f == nullptr) {
        if (message != nullptr && message_max >= 0) {
            std::snprintf(message, static_cast<size_t>(message_max) + 1, "%s is not loaded.",
                          kIrisLibraryName);
        }
        return nullptr;
    }
    return f->create_cache(in_data, pipeline, weight_bits, iris_world, shape_cells, normalize,
                           source_fbo, width, height, message, message_max);
}

int IrisBlurGL(void* cache, int sampling_level, float radius, uint32_t destination_fbo, int width,
               int height) {
    const IrisFunctions* f = Functions();
    return f != nullptr ? f->blur(cache, sampling_level, radius, destination_fbo, width, height)
                        : kNotBound;
}

int IrisBlurDisposeBlurCacheGL(void* cache) {
    const IrisFunctions* f = Functions();
    return f != nullptr ? f->dispose_cache(cache) : kNotBound;
}

int DeletePipelineCtx(void* pipeline) {
    const IrisFunctions* f = Functions();
    return f != nullptr ? f->delete_pipeline(pipeline) : kNotBound;
}
