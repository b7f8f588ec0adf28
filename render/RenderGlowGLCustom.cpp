// The Exponential glow of the Custom preset: every level blurred at one working size from the
// same image and blended straight into one accumulation target.
#include <algorithm>

#include "ExponentialDriver.h"
#include "GpuDrivers.h"

namespace {

// The working size's targets; `working` stays empty when the levels blur the output target.
struct CustomTargets {
    PX_FBO working;
    PX_FBO width_pass;
    PX_FBO accumulation;
    PX_FBO upsampled;
};

// Blurs every level into the accumulation target and brings the sum to the output size. Returns
// the target the post-process pass reads through `result`.
PF_Err AccumulateLevels(const PassContext& ctx, const RenderParams& p, const PX_FBO& preprocessed,
                        CustomTargets& t, const PX_FBO** result) {
    const bool scaled = p.resolutionF != 1.0f;
    const BloomLevel& l0 = p.levels[0];
    const A_long w = p.output_worldP->width;
    const A_long h = p.output_worldP->height;
    PF_Err err = PF_Err_NONE;
    if (scaled) {
        err =
            MakeTarget(t.working, ctx.in_data, l0.widthL, l0.heightL, p.wrap_modeE, p.half_floatB);
        if (!err) {
            err = DownsamplePass(ctx, {preprocessed, t.working});
        }
    }
    if (!err) {
        err = MakeTarget(t.width_pass, ctx.in_data, l0.widthL, l0.heightL, p.wrap_modeE,
                         p.half_floatB);
    }
    if (!err) {
        err = MakeTarget(t.accumulation, ctx.in_data, l0.widthL, l0.heightL, p.wrap_modeE,
                         p.half_floatB);
    }
    if (!err) {
        err = MakeTarget(t.upsampled, ctx.in_data, w, h, GL_CLAMP_TO_BORDER, p.half_floatB);
    }
    const PX_FBO& blur_source = scaled ? t.working : preprocessed;
    const int n = std::min(static_cast<int>(p.levels.size()), p.level_countL);
    for (int i = 0; i < n && !err; ++i) {
        err = CheckAbort(ctx.in_data);
        if (!err) {
            err = BlurPass(ctx, {blur_source, t.width_pass}, p, true, i);
        }
        if (!err) {
            const ScopedAccumulationBlend blend(p.blend_modeE);
            err = BlurPass(ctx, {t.width_pass, t.accumulation}, p, false, i);
        }
    }
    t.working.DeleteGenericFBO();
    t.width_pass.DeleteGenericFBO();
    *result = &t.accumulation;
    if (scaled && !err) {
        err = UpsamplePass(ctx, {t.accumulation, t.upsampled});
        t.accumulation.DeleteGenericFBO();
        *result = &t.upsampled;
    }
    return err;
}

// The driver's own part: the levels accumulated from the pre-processed glow input, or that input
// alone.
PF_Err RenderFromPreProcessed(const PassContext& ctx, const RenderParams& p, PX_FBO& output,
                              PF_Err err) {
    CustomTargets targets;
    if (p.view_modeE != VIEW_INPUT) {
        if (!err && (p.levels.empty() || p.level_countL < 1)) {
            err = PF_Err_BAD_CALLBACK_PARAM;
        }
        const PX_FBO* result = nullptr;
        if (!err) {
            err = AccumulateLevels(ctx, p, output, targets, &result);
        }
        if (!err) {
            err = CheckAbort(ctx.in_data);
        }
        if (!err) {
            err = output.ClearFBO();
        }
        if (!err) {
            err = PostProcessPass(ctx, {*result, output}, p);
        }
    }
    glFinish();
    if (!err) {
        err = output.FBOtoEffectWorld(p.output_worldP, p.bit_depth, false);
    }
    return err;
}

}  // namespace

PF_Err RenderGlowGLCustom(PF_InData* in_data, PF_OutData* out_data, RenderParams* params,
                          PF_SmartRenderExtra* /*extra*/) {
    return RunExponentialDriver(in_data, out_data, *params, {false, false, kNoRenderDataText},
                                false, RenderFromPreProcessed);
}
