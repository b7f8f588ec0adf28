#include "RenderData.h"

#include "GLWorkLock.h"
#include "IrisBlurSDK.h"
#include "base/ErrorLog.h"
#include "gl/GLContext.h"

thread_local std::unique_ptr<RenderData, RenderDataTeardown> local_render_data;

// Constant-initialised, so it exists before any thread can take it.
std::mutex render_data_mutex;

void ReleaseRenderDataGL(RenderData* record) {
    if (MakeGLContextCurrent(record->gl_ctx)) {
        if (record->blur_ctx != nullptr) {
            DeletePipelineCtx(record->blur_ctx);
            record->blur_ctx = nullptr;
        }
        DeleteShaderPrograms(record->programs);
    }
    DestroyGLContext(record->gl_ctx);
    record->gl_ctx = nullptr;
}

void RenderDataTeardown::operator()(RenderData* record) const {
    if (record->gl_ctx != nullptr) {
        // A thread that ends while others render: destroying its context frees what the driver
        // may be reading for another context.
        const GLWorkGuard gl_work;
        ReleaseRenderDataGL(record);
    }
    delete record;
}

namespace {

// The global record, which global setup keeps locked in the host's handle until global setdown.
const RenderData* GlobalRecord(const PF_InData* in_data) {
    if (in_data == nullptr || in_data->global_data == nullptr) {
        return nullptr;
    }
    return static_cast<const RenderData*>(*in_data->global_data);
}

}  // namespace

RenderData* GetLocalRenderData(PF_InData* in_data, PF_OutData* out_data) {
    std::lock_guard<std::mutex> lock(render_data_mutex);
    if (local_render_data) {
        return MakeGLContextCurrent(local_render_data->gl_ctx) ? local_render_data.get() : nullptr;
    }
    const RenderData* global = GlobalRecord(in_data);
    if (global == nullptr || global->gl_ctx == nullptr) {
        return nullptr;
    }
    // In place at once: whatever follows, this thread never tries again.
    local_render_data.reset(new RenderData{});
    RenderData& record = *local_render_data;
    record.gl_ctx = CreateGLContext(nullptr);
    if (record.gl_ctx == nullptr) {
        LogError("error: couldn't create context", in_data);
        return nullptr;
    }
    record.blur_ctx = CreateIrisPipelineOBJ(record.gl_ctx);
    const bool current = MakeGLContextCurrent(record.gl_ctx);
    // Compiled only where they can be used; a record whose context was not current keeps empty
    // programs rather than names made in some other context.
    if (current) {
        CompileEmbeddedShaders(record.programs, out_data);
    }
    return current ? &record : nullptr;
}

void DestroyLocalRenderData() {
    local_render_data.reset();
}

void DeleteShaderPrograms(ShaderProgram* programs) {
    if (programs == nullptr) {
        return;
    }
    for (int id = 0; id < kProgramCount; ++id) {
        if (IsUsable(programs[id])) {
            DeleteProgram(programs[id]);
        }
    }
}
