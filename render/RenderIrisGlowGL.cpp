// The Lens Iris glow: each iteration blurs one level of a small halving pyramid with the iris
// layer's shape through the iris library; the iterations are added up from the last to the first.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GLWorkLock.h"
#include "GlowPasses.h"
#include "GpuDrivers.h"
#include "IrisBlurSDK.h"
#include "IrisLevels.h"
#include "Rects.h"
#include "base/ErrorLog.h"

namespace {

constexpr int kIrisMessageSize = 1024;

// Copies the glow source to its place in the output world, clipped to the output: the host's copy
// is not asked to write outside the world it was given.
PF_Err CopySourceToOutput(PF_InData* in_data, const RenderParams& p) {
    PF_EffectWorld* source = p.glow_source_worldP;
    PF_EffectWorld* output = p.output_worldP;
    const A_long dx = source->origin_x - output->origin_x;
    const A_long dy = source->origin_y - output->origin_y;
    const PF_LRect placed{dx, dy, dx + source->width, dy + source->height};
    PF_LRect dst = IntersectIfBoth(placed, {0, 0, output->width, output->height});
    if (IsEmptyRect(dst)) {
        return PF_Err_NONE;  // the source lies wholly outside the output
    }
    PF_LRect src{dst.left - dx, dst.top - dy, dst.right - dx, dst.bottom - dy};
    if (in_data->utils == nullptr || in_data->utils->copy == nullptr) {
        LogError("RenderIrisGlowGL: the host offers no copy callback", in_data);
        return PF_Err_INVALID_CALLBACK;
    }
    return in_data->utils->copy(in_data->effect_ref, source, output, &src, &dst);
}

// The iterations whose cache the library could not build, and its first reason.
struct CacheFailures {
    int count = 0;
    std::string text;
};

// One iteration: the iris blur of its level into `target`. A level the library cannot make a
// cache of leaves the target transparent black.
void BlurIteration(PF_InData* in_data, PF_OutData* out_data, const RenderParams& p, void* pipeline,
                   const IrisLevel& level, float radius, const PX_FBO& source, const PX_FBO& target,
                   CacheFailures* failures) {
    char message[kIrisMessageSize] = {};
    void* cache =
        CreateIrisBlurImageCacheGL(in_data, pipeline, 8, p.iris_worldP, 50, true, source.GetFBO(),
                                   level.width, level.height, message, kIrisMessageSize - 1);
    if (cache == nullptr) {
        WriteIrisCacheMessage(out_data, message);
        if (failures->count++ == 0) {
            failures->text = message;
        }
        return;
    }
    IrisBlurGL(cache, p.iris_sampling_levelL, level.scale * radius, target.GetFBO(), level.width,
               level.height);
    IrisBlurDisposeBlurCacheGL(cache);
}

// Blurs the iterations from the last to the first, blending each sum so far over the next one
// down, so that only two iteration targets exist at a time. `sum` ends as iteration 0 plus all
// later ones, which is what adding them up from the last iteration gives.
PF_Err BlurAndCombine(const PassContext& ctx, PF_OutData* out_data, const RenderParams& p,
                      const IrisPlan& plan, const std::vector<PX_FBO>& levels, PX_FBO* sum,
                      CacheFailures* failures) {
    PF_Err err = PF_Err_NONE;
    const int n = static_cast<int>(plan.iteration_level.size());
    for (int j = n - 1; j >= 0 && !err; --j) {
        const int k = plan.iteration_level[static_cast<size_t>(j)];
        const IrisLevel& level = plan.levels[static_cast<size_t>(k)];
        PX_FBO iteration;
        err = CheckAbort(ctx.in_data);
        if (!err) {
            err = MakeTarget(iteration, ctx.in_data, level.width, level.height, p.wrap_modeE,
                             p.half_floatB);
        }
        if (!err) {
            const auto index = static_cast<size_t>(j);
            const float radius = index < p.iris_radii.size() ? p.iris_radii[index] : 0.0f;
            BlurIteration(ctx.in_data, out_data, p, ctx.render_data->blur_ctx, level, radius,
                          levels[static_cast<size_t>(k)], iteration, failures);
        }
        if (!err && sum->m_FBO_ID != 0) {
            const ScopedAccumulationBlend blend(p.blend_modeE);
            const bool same_size =
                sum->m_widthLu == iteration.m_widthLu && sum->m_heightLu == iteration.m_heightLu;
            err =
                same_size ? CopyPass(ctx, {*sum, iteration}) : UpsamplePass(ctx, {*sum, iteration});
        }
        *sum = std::move(iteration);
    }
    return err;
}

}  // namespace

void WriteIrisCacheMessage(PF_OutData* out_data, const char* library_message) {
    // The host's message field is shorter than the library's: the text is cut to 254 characters
    // and a terminating zero, and the field's last byte is left alone.
    const std::string reply = std::string("Error: ") + library_message + "\n";
    const size_t n = std::min(reply.size(), sizeof(out_data->return_msg) - 2);
    reply.copy(out_data->return_msg, n);
    out_data->return_msg[n] = '\0';
}

PF_Err RenderIrisGlowGL(PF_InData* in_data, PF_OutData* out_data, RenderParams* params,
                        PF_SmartRenderExtra* /*extra*/) {
    const RenderParams& p = *params;
    if (const std::optional<PF_Err> answer = EarlyAnswer(p)) {
        return *answer;
    }
    PF_Err err = CopySourceToOutput(in_data, p);
    if (err) {
        return err;
    }
    // Before anything of GL, so that it is let go last: the targets are deleted before it.
    const GLWorkGuard gl_work;
    const RenderData* render_data = AcquireRenderData(
        in_data, out_data, {true, true, kNoRenderDataText}, {true, true, kNoIrisContextText});
    if (render_data == nullptr) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    const PassContext ctx{in_data, render_data};
    const A_long w = p.output_worldP->width;
    const A_long h = p.output_worldP->height;
    const IrisPlan plan = PlanIrisLevels(w, h, p.level_countL, p.quality_presetE);

    PX_FBO output;
    PX_FBO upload;
    std::vector<PX_FBO> levels(plan.levels.size());
    err = MakeTarget(output, in_data, w, h, p.wrap_modeE, p.half_floatB);
    if (!err) {
        err = MakeTarget(upload, in_data, w, h, p.wrap_modeE, p.half_floatB);
    }
    for (size_t k = 0; k < levels.size() && !err; ++k) {
        err = MakeTarget(levels[k], in_data, plan.levels[k].width, plan.levels[k].height,
                         p.wrap_modeE, p.half_floatB);
    }
    if (!err) {
        err = upload.UploadToTexture(p.output_worldP, p.bit_depth, p.half_floatB);
    }
    if (!err) {
        err = PreProcessPass(ctx, {upload, levels[0]}, p, PRE_PROC_IDENTITY_P);
    }
    upload.DeleteGenericFBO();
    if (p.view_modeE == VIEW_INPUT) {
        glFinish();
        if (!err) {
            err = FBOtoEffectWorld(in_data, levels[0].GetFBO(), p.output_worldP, p.bit_depth,
                                   p.half_floatB);
        }
        return err;
    }
    for (size_t k = 1; k < levels.size() && !err; ++k) {
        err = DownsamplePass(ctx, {levels[k - 1], levels[k]});
    }
    PX_FBO sum;
    CacheFailures failures;
    if (!err) {
        err = BlurAndCombine(ctx, out_data, p, plan, levels, &sum, &failures);
    }
    if (!err) {
        err = PostProcessPass(ctx, {sum, output}, p);
    }
    glFinish();
    if (!err) {
        err = output.FBOtoEffectWorld(p.output_worldP, p.bit_depth, p.half_floatB);
    }
    // A frame with iterations missing is not the frame asked for.
    if (failures.count > 0) {
        LogError("RenderIrisGlowGL: the iris blur cache failed for " +
                     std::to_string(failures.count) + " of " +
                     std::to_string(plan.iteration_level.size()) + " iterations: " + failures.text,
                 in_data);
        if (!err) {
            err = PF_Err_INVALID_CALLBACK;
        }
    }
    return err;
}
