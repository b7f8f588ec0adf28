/*
 * Holds the GL passes the drivers share. Each pass fills a fresh uniform map, binds its source's
 * colour texture as videoTexture and draws a quad over its whole target with the thread's program
 * for that pass. Draw refuses a program that did not build. The Exponential opening runs
 * EarlyAnswer, then AcquireRenderData, then UploadAndPreProcess, which makes the output and input
 * targets, uploads the glow source and hands it to PreProcessSource. In those steps each call runs
 * only if every earlier one succeeded, and the first error is what is returned.
 */
#include "GlowPasses.h"

#include "PassUniforms.h"
#include "base/ErrorLog.h"
#include "base/ErrorReport.h"
#include "gl/GLError.h"
#include "gl/SceneWaits.h"

namespace {

glm::vec2 SizeOf(const PX_FBO& target) {
    // Target sizes become float here for the size uniforms of the shaders.
    return glm::vec2(static_cast<float>(target.m_widthLu), static_cast<float>(target.m_heightLu));
}

// Program 0 would draw nothing and the frame would come out black without a word.
PF_Err Draw(const PassContext& ctx, PX_FBO& target, ProgramId id, UniformMap& uniforms) {
    // `id` indexes the thread's program table, so it must be a valid program id.
    const ShaderProgram& program = ctx.render_data->programs[id];
    if (!IsUsable(program)) {
        LogError(std::string(ProgramName(id)) + " is not usable: its pass cannot be drawn",
                 ctx.in_data);
        // The map is cleared on failure just as a draw leaves it, so a caller sees the same state
        // either way.
        uniforms.clear();
        return PF_Err_INVALID_CALLBACK;
    }
    return target.RenderQuadPass(program.program, uniforms);
}

}  // namespace

PF_Err PreProcessPass(const PassContext& ctx, const PassIO& io, const RenderParams& params,
                      ProgramId program) {
    UniformMap uniforms;
    uniforms["videoTexture"] = UniformSampler2D(io.source.GetTAO());
    // Only the transforming program reads `xform`; the identity pre-process works on a source that
    // is already placed.
    if (program == PRE_PROC_XFORM_P) {
        uniforms["xform"] = UniformMat4(params.xform_matrix);
    }
    SetPreProcUniforms(uniforms, params);
    return Draw(ctx, io.target, program, uniforms);
}

PF_Err DownsamplePass(const PassContext& ctx, const PassIO& io) {
    UniformMap uniforms;
    uniforms["videoTexture"] = UniformSampler2D(io.source.GetTAO());
    // The target's size goes in as srcResolution, so the taps are spaced in the target's texels.
    uniforms["srcResolution"] = UniformVec2(SizeOf(io.target));
    return Draw(ctx, io.target, DOWNSAMPLE_P, uniforms);
}

PF_Err BlurPass(const PassContext& ctx, const PassIO& io, const RenderParams& params,
                bool width_pass, int level) {
    UniformMap uniforms;
    SetBlurUniforms(uniforms, params, width_pass, level);
    uniforms["videoTexture"] = UniformSampler2D(io.source.GetTAO());
    return Draw(ctx, io.target, BLUR_UNIFIED_P, uniforms);
}

PF_Err UpsamplePass(const PassContext& ctx, const PassIO& io) {
    UniformMap uniforms;
    uniforms["videoTexture"] = UniformSampler2D(io.source.GetTAO());
    // The tent needs both sizes because the source and the target differ in resolution.
    uniforms["in_res"] = UniformVec2(SizeOf(io.source));
    uniforms["out_res"] = UniformVec2(SizeOf(io.target));
    return Draw(ctx, io.target, UPSAMPLE_P, uniforms);
}

PF_Err CopyPass(const PassContext& ctx, const PassIO& io) {
    UniformMap uniforms;
    uniforms["videoTexture"] = UniformSampler2D(io.source.GetTAO());
    return Draw(ctx, io.target, IDENTITY, uniforms);
}

PF_Err PostProcessPass(const PassContext& ctx, const PassIO& io, const RenderParams& params) {
    UniformMap uniforms;
    uniforms["videoTexture"] = UniformSampler2D(io.source.GetTAO());
    SetPostProcUniforms(uniforms, params);
    return Draw(ctx, io.target, POST_PROC_P, uniforms);
}

const RenderData* AcquireRenderData(PF_InData* in_data, PF_OutData* out_data,
                                    const MissingDataReport& no_data,
                                    const MissingDataReport& no_context) {
    // A record can exist and still not be usable, which is why the record itself is fetched
    // separately from the usable data.
    const RenderData* usable = GetLocalRenderData(in_data, out_data);
    const RenderData* record = local_render_data.get();
    const MissingDataReport* report = nullptr;
    // With no record, `no_data` is reported. A record with no usable data, or without the blur
    // context when `no_context` needs one, gets `no_context`. Only the usable case returns without
    // a report.
    if (record == nullptr) {
        report = &no_data;
    } else if (usable == nullptr || (no_context.needs_blur && usable->blur_ctx == nullptr)) {
        report = &no_context;
    } else {
        return usable;
    }
    if (report->log) {
        LogError(report->text, in_data);
    }
    // The host message is sent whether or not the log line is written.
    ReportErrorCode(report->text, out_data, PF_Err_NONE, PF_Err_NONE, true);
    return nullptr;
}

PF_Err CheckAbort(PF_InData* in_data) {
    // With no in data or no abort callback, the render is never treated as cancelled.
    if (in_data == nullptr || in_data->inter.abort == nullptr) {
        return PF_Err_NONE;
    }
    return in_data->inter.abort(in_data->effect_ref);
}

PF_Err MakeTarget(PX_FBO& target, PF_InData* in_data, A_long width, A_long height, GLint edge,
                  bool half_float) {
    // `edge` is passed through as the target's edge mode. The colour format is RGB float at 16 or
    // 32 bits.
    return target.InitFBO(in_data, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                          edge, half_float ? GL_RGB16F : GL_RGB32F);
}

ScopedAccumulationBlend::ScopedAccumulationBlend(int32_t blend_mode) {
    glEnable(GL_BLEND);
    if (blend_mode == BLEND_MODE_SCREEN) {
        // Screen blending: with src 0.5 over dst 0.5 this gives 0.5 + 0.5 × 0.5 = 0.75, where Add
        // would give 1.0.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    } else {
        glBlendFunc(GL_ONE, GL_ONE);
    }
    glBlendEquation(GL_FUNC_ADD);
}

ScopedAccumulationBlend::~ScopedAccumulationBlend() {
    // Only the enable flag is reset. The blend function stays as set until the next blend object
    // sets it again.
    glDisable(GL_BLEND);
}

std::optional<PF_Err> EarlyAnswer(const RenderParams& params) {
    const PF_EffectWorld* source = params.glow_source_worldP;
    const PF_EffectWorld* output = params.output_worldP;
    if (source == nullptr || output == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // This returns the value 0 rather than an empty optional, so the driver answers success
    // without drawing anything.
    if (source->width <= 0 || source->height <= 0 || output->width <= 0 || output->height <= 0) {
        return PF_Err_NONE;
    }
    return std::nullopt;
}

PF_Err UploadAndPreProcess(const PassContext& ctx, const RenderParams& params,
                           bool half_float_upload, PX_FBO& output, PX_FBO& input) {
    const RenderParams& p = params;
    const PF_EffectWorld& source = *p.glow_source_worldP;
    // The output target takes the render's wrap mode, while the input target clamps to the border
    // so reads outside the source find transparent black.
    PF_Err err = MakeTarget(output, ctx.in_data, p.output_worldP->width, p.output_worldP->height,
                            p.wrap_modeE, p.half_floatB);
    if (!err) {
        err = MakeTarget(input, ctx.in_data, source.width, source.height, GL_CLAMP_TO_BORDER,
                         p.half_floatB);
    }
    if (!err) {
        // The abort is checked after both targets are made and before the upload, which is the
        // costly step.
        err = CheckAbort(ctx.in_data);
    }
    if (!err) {
        err = input.UploadToTexture(p.glow_source_worldP, p.bit_depth, half_float_upload);
    }
    if (!err) {
        err = PreProcessSource(ctx, p, input, output);
    }
    return err;
}

namespace {

// Copies the glow source to its offset inside `placement`; both framebuffers are unbound after.
PF_Err BlitToPlace(PF_InData* in_data, const RenderParams& p, const PX_FBO& input,
                   const PX_FBO& placement) {
    const PF_EffectWorld& s = *p.glow_source_worldP;
    const PF_EffectWorld& o = *p.output_worldP;
    // The offset places the source inside the output. A source origin of 10 with an output origin
    // of -20 puts it 30 pixels in.
    const GLint dx = s.origin_x - o.origin_x;
    const GLint dy = s.origin_y - o.origin_y;
    // Older pending errors are cleared so the check below reports only the blit.
    ClearPendingGLErrors();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, input.GetFBO());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, placement.GetFBO());
    glBlitFramebuffer(0, 0, s.width, s.height, dx, dy, dx + s.width, dy + s.height,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    const GLErrorInfo blit = CheckGLCall(__FILE__, __LINE__,
                                         "glBlitFramebuffer(0, 0, w, h, dx, dy, dx + w, dy + h, "
                                         "GL_COLOR_BUFFER_BIT, GL_LINEAR)");
    EndScene();
    // Both framebuffers are unbound after the check, so later passes cannot draw into the
    // placement target by mistake.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    return GLCallError(blit, "PreProcessSource", in_data);
}

}  // namespace

PF_Err PreProcessSource(const PassContext& ctx, const RenderParams& params, PX_FBO& input,
                        PX_FBO& output) {
    const RenderParams& p = params;
    if (p.aberration_channelsE == ABERRATION_MODE_NONE) {
        // The input target is released right after the draw, whether the draw succeeded or not.
        const PF_Err err = PreProcessPass(ctx, {input, output}, p, PRE_PROC_XFORM_P);
        input.DeleteGenericFBO();
        return err;
    }
    PX_FBO placement;
    // The placement target is output-sized and clamps to the border, so shifted reads past the
    // source edges find transparent black.
    PF_Err err = MakeTarget(placement, ctx.in_data, p.output_worldP->width, p.output_worldP->height,
                            GL_CLAMP_TO_BORDER, p.half_floatB);
    if (!err) {
        err = BlitToPlace(ctx.in_data, p, input, placement);
    }
    // The input target is released here on every path, including a failed target or blit, because
    // it is not needed after the blit.
    input.DeleteGenericFBO();
    if (!err) {
        // The identity program is used because the blit has already placed the source.
        err = PreProcessPass(ctx, {placement, output}, p, PRE_PROC_IDENTITY_P);
    }
    return err;
}
