// The library's five exported functions: argument checks, messages and ownership. No exception
// leaves them.
#include "IrisBlurSDK.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "IrisGL.h"
#include "sdk/PF_WorldSuite.h"

namespace {

using iris::Cache;
using iris::Pipeline;
using iris::PixelDepth;

// snprintf's size includes the NUL, so at most `message_max` characters are written: 0 leaves just
// the NUL, a negative size writes nothing, and longer text is cut.
void WriteMessage(char* message, int message_max, const std::string& text) {
    if (message != nullptr && message_max >= 0) {
        std::snprintf(message, static_cast<size_t>(message_max) + 1, "%s", text.c_str());
    }
}

// The depth of the iris layer's pixels, as the host's world suite tells it.
bool IrisDepth(const PF_InData* in_data, const PF_EffectWorld* world, PixelDepth* depth) {
    if (in_data == nullptr || in_data->pica_basicP == nullptr) {
        return false;
    }
    const SPBasicSuite* basic = in_data->pica_basicP;
    const void* suite = nullptr;
    // The suite is held only for the single format query and released before the result is looked
    // at.
    if (basic->AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &suite) != kSPNoError ||
        suite == nullptr) {
        return false;
    }
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    const PF_Err err = static_cast<const PF_WorldSuite2*>(suite)->PF_GetPixelFormat(world, &format);
    basic->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
    if (err != PF_Err_NONE) {
        return false;
    }
    // 8, 16 and 32 bits per channel map to ARGB32, ARGB64 and ARGB128; any other format is refused
    // rather than guessed.
    switch (format) {
        case PF_PixelFormat_ARGB32:
            *depth = PixelDepth::k8;
            return true;
        case PF_PixelFormat_ARGB64:
            *depth = PixelDepth::k16;
            return true;
        case PF_PixelFormat_ARGB128:
            *depth = PixelDepth::k32;
            return true;
        default:
            return false;
    }
}

// Builds the cache; an empty text, or why not.
std::string MakeCache(PF_InData* in_data, Pipeline* pipeline, int weight_bits,
                      PF_EffectWorld* iris_world, int shape_cells, bool normalize,
                      GLuint source_fbo, int width, int height, std::unique_ptr<Cache>* made) {
    // Every argument is checked, and the context with it, before any GL call is made, so a wrong
    // call touches no GL object.
    if (pipeline == nullptr) {
        return "No iris pipeline was given.";
    }
    if (!iris::IsCurrent(*pipeline)) {
        return "The iris pipeline belongs to another OpenGL context than the current one.";
    }
    if (iris_world == nullptr) {
        return "No iris layer was given.";
    }
    if (width <= 0 || height <= 0) {
        return "The source level's size " + std::to_string(width) + "x" + std::to_string(height) +
               " is not valid.";
    }
    PixelDepth depth = PixelDepth::k8;
    if (!IrisDepth(in_data, iris_world, &depth)) {
        return "Cannot tell the iris layer's pixel format from the host.";
    }
    // The cache lives in a unique_ptr until the end, so an early return frees it and the caller's
    // pointer is only set on success.
    auto cache = std::make_unique<Cache>();
    std::string why = iris::ReadShape(*iris_world, depth, shape_cells, weight_bits, &cache->shape);
    if (!why.empty()) {
        return why;
    }
    // The shape is read first, so a bad layer is refused before any texture is made; CopyLevel
    // leaves no texture behind when it fails.
    why = iris::CopyLevel(*pipeline, source_fbo, width, height, &cache->image);
    if (!why.empty()) {
        return why;
    }
    cache->pipeline = pipeline;
    cache->width = width;
    cache->height = height;
    cache->normalize = normalize;
    *made = std::move(cache);
    return std::string();
}

}  // namespace

IRIS_BLUR_API void* CreateIrisPipelineOBJ(GLContext* gl_context) {
    try {
        // The context current now, not `gl_context`, is the one the pipeline is tied to;
        // `gl_context` is only kept as the owner record.
        const iris::NativeContext current = iris::CurrentNativeContext();
        if (gl_context == nullptr || current == iris::kNoNativeContext) {
            return nullptr;
        }
        auto pipeline = std::make_unique<Pipeline>();
        pipeline->owner = gl_context;
        pipeline->context = current;
        std::string why = iris::LoadEntryPoints();
        if (why.empty()) {
            why = iris::BuildPipeline(pipeline.get());
        }
        // On failure the unique_ptr frees the Pipeline; the GL objects have already been released
        // by BuildPipeline or were never made.
        if (!why.empty()) {
            std::fprintf(stderr, "IrisBlurSDK: %s\n", why.c_str());
            return nullptr;
        }
        // Ownership passes to the caller, who frees it with DeletePipelineCtx, after every cache
        // made with it, as each cache keeps a pointer to it.
        return pipeline.release();
    } catch (...) {
        return nullptr;
    }
}

IRIS_BLUR_API void* CreateIrisBlurImageCacheGL(PF_InData* in_data, void* pipeline, int weight_bits,
                                               PF_EffectWorld* iris_world, int shape_cells,
                                               bool normalize, uint32_t source_fbo, int width,
                                               int height, char* message, int message_max) {
    try {
        std::unique_ptr<Cache> cache;
        const std::string why =
            MakeCache(in_data, static_cast<Pipeline*>(pipeline), weight_bits, iris_world,
                      shape_cells, normalize, source_fbo, width, height, &cache);
        if (!why.empty()) {
            WriteMessage(message, message_max, why);
            return nullptr;
        }
        return cache.release();
    } catch (const std::bad_alloc&) {
        WriteMessage(message, message_max, "Not enough memory for the iris cache.");
    } catch (...) {
        WriteMessage(message, message_max, "The iris cache could not be made.");
    }
    return nullptr;
}

IRIS_BLUR_API int IrisBlurGL(void* cache, int sampling_level, float radius,
                             uint32_t destination_fbo, int width, int height) {
    auto* c = static_cast<Cache*>(cache);
    // The size must equal the cached level's exactly; no scaling is done.
    if (c == nullptr || width != c->width || height != c->height) {
        return IRIS_BLUR_BAD_ARGUMENT;
    }
    // Checked before the try, so a wrong context returns without any GL call.
    if (!iris::IsCurrent(*c->pipeline)) {
        return IRIS_BLUR_WRONG_CONTEXT;
    }
    try {
        return iris::DrawBlur(c, sampling_level, radius, destination_fbo);
    } catch (...) {
        return IRIS_BLUR_GL_ERROR;
    }
}

IRIS_BLUR_API int IrisBlurDisposeBlurCacheGL(void* cache) {
    // Taking ownership first frees the Cache struct on every return below, including the
    // wrong-context one where its texture name is left alone.
    std::unique_ptr<Cache> c(static_cast<Cache*>(cache));
    if (c == nullptr) {
        return IRIS_BLUR_OK;
    }
    // With another context current the name could be someone else's texture: leave it.
    if (!iris::IsCurrent(*c->pipeline)) {
        return IRIS_BLUR_WRONG_CONTEXT;
    }
    glDeleteTextures(1, &c->image);
    // Clears any error the delete raised, so none is left pending for the caller.
    iris::DrainErrors();
    return IRIS_BLUR_OK;
}

IRIS_BLUR_API int DeletePipelineCtx(void* pipeline) {
    // As with the cache, the struct is freed on every return; its GL objects are deleted only with
    // its own context current.
    std::unique_ptr<Pipeline> p(static_cast<Pipeline*>(pipeline));
    if (p == nullptr) {
        return IRIS_BLUR_OK;
    }
    if (!iris::IsCurrent(*p)) {
        return IRIS_BLUR_WRONG_CONTEXT;
    }
    iris::ReleasePipeline(p.get());
    iris::DrainErrors();
    return IRIS_BLUR_OK;
}
