// The Exponential glow of the standard presets: a pyramid of ever smaller levels, each blurred
// twice and added back up from the smallest with Screen or Add.
#include <algorithm>
#include <vector>

#include "ExponentialDriver.h"
#include "GpuDrivers.h"

namespace {

// The three targets of one level; the first two go as soon as the level is blurred.
struct LevelTargets {
    PX_FBO width_pass;
    PX_FBO downsampled;
    PX_FBO blurred;
};

// Blurs every level and adds them up into the blurred target of level 0. `preprocessed` is the
// output target holding the glow input; it is cleared for the post-process pass.
PF_Err RenderPyramid(const PassContext& ctx, const RenderParams& p, PX_FBO& preprocessed,
                     std::vector<LevelTargets>& levels) {
    const int n = static_cast<int>(levels.size());
    PF_Err err = PF_Err_NONE;
    for (int i = 0; i < n && !err; ++i) {
        const BloomLevel& l = p.levels[static_cast<size_t>(i)];
        LevelTargets& t = levels[static_cast<size_t>(i)];
        for (PX_FBO* target : {&t.width_pass, &t.downsampled, &t.blurred}) {
            if (!err) {
                err = MakeTarget(*target, ctx.in_data, l.widthL, l.heightL, p.wrap_modeE,
                                 p.half_floatB);
            }
        }
    }
    if (!err) {
        err = CheckAbort(ctx.in_data);
    }
    for (int i = 0; i < n && !err; ++i) {
        const PX_FBO& source =
            i == 0 ? preprocessed : levels[static_cast<size_t>(i - 1)].downsampled;
        err = DownsamplePass(ctx, {source, levels[static_cast<size_t>(i)].downsampled});
    }
    for (int i = 0; i < n && !err; ++i) {
        LevelTargets& t = levels[static_cast<size_t>(i)];
        err = CheckAbort(ctx.in_data);
        if (!err) {
            err = BlurPass(ctx, {t.downsampled, t.width_pass}, p, true, i);
        }
        t.downsampled.DeleteGenericFBO();
        if (!err) {
            err = BlurPass(ctx, {t.width_pass, t.blurred}, p, false, i);
        }
        t.width_pass.DeleteGenericFBO();
    }
    if (!err) {
        err = preprocessed.ClearFBO();
    }
    if (!err) {
        const ScopedAccumulationBlend blend(p.blend_modeE);
        err = CheckAbort(ctx.in_data);
        for (int j = n - 1; j >= 1 && !err; --j) {
            err = UpsamplePass(ctx, {levels[static_cast<size_t>(j)].blurred,
                                     levels[static_cast<size_t>(j - 1)].blurred});
        }
    }
    return err;
}

// The driver's own part: the pyramid from the pre-processed glow input, or that input alone.
PF_Err RenderFromPreProcessed(const PassContext& ctx, const RenderParams& p, PX_FBO& output,
                              PF_Err err) {
    if (p.view_modeE == VIEW_INPUT) {
        glFinish();
        if (!err) {
            err = output.FBOtoEffectWorld(p.output_worldP, p.bit_depth, false);
        }
        return err;
    }
    const size_t n = std::min(p.levels.size(), static_cast<size_t>(std::max(p.level_countL, 0)));
    std::vector<LevelTargets> levels(n);
    if (!err && n == 0) {
        err = PF_Err_BAD_CALLBACK_PARAM;
    }
    if (!err) {
        err = RenderPyramid(ctx, p, output, levels);
    }
    if (!err) {
        err = PostProcessPass(ctx, {levels[0].blurred, output}, p);
    }
    glFinish();
    if (!err) {
        err = CheckAbort(ctx.in_data);
    }
    if (!err) {
        err = output.FBOtoEffectWorld(p.output_worldP, p.bit_depth, p.half_floatB);
    }
    return err;
}

}  // namespace

PF_Err RenderGlowGL(PF_InData* in_data, PF_OutData* out_data, RenderParams* params,
                    PF_SmartRenderExtra* /*extra*/) {
    return RunExponentialDriver(in_data, out_data, *params, {true, false, kNoRenderDataText},
                                params->half_floatB, RenderFromPreProcessed);
}
