// The passes the three GPU drivers share, one function per pass, and the small pieces of driver
// bookkeeping they all need: the thread's render data, render targets, the abort check and the
// blend state of the level accumulation.
#pragma once

#include <optional>
#include <string>

#include "RenderData.h"
#include "RenderParams.h"
#include "gl/glrender.h"

// What every pass of one render needs: the thread's programs and the in data for the log.
struct PassContext {
    PF_InData* in_data;
    const RenderData* render_data;
};

// What one pass reads (the colour texture of `source`) and writes (the whole of `target`).
struct PassIO {
    const PX_FBO& source;
    PX_FBO& target;
};

// Each pass fills a fresh uniform map right before its draw. A program that did not build is
// never drawn with: that is logged and answered with 515.
// The glow input from the uploaded source: PRE_PROC_XFORM_P places it through `xform_matrix`,
// PRE_PROC_IDENTITY_P takes a source already placed at the output's size.
PF_Err PreProcessPass(const PassContext& ctx, const PassIO& io, const RenderParams& params,
                      ProgramId program);
// 13 taps spaced in texels of the target.
PF_Err DownsamplePass(const PassContext& ctx, const PassIO& io);
PF_Err BlurPass(const PassContext& ctx, const PassIO& io, const RenderParams& params,
                bool width_pass, int level);
// The tent from the source's size up to the target's.
PF_Err UpsamplePass(const PassContext& ctx, const PassIO& io);
PF_Err CopyPass(const PassContext& ctx, const PassIO& io);
PF_Err PostProcessPass(const PassContext& ctx, const PassIO& io, const RenderParams& params);

// How a driver reports a thread without usable render data.
struct MissingDataReport {
    bool log;          // also write the text to the error log
    bool needs_blur;   // the iris pipeline is required as well
    const char* text;  // the text of the log line and the host message
};
constexpr const char* kNoRenderDataText = "error on local_render_data.get()";
constexpr const char* kNoIrisContextText =
    "!local_render_data->gl_ctx || !local_render_data->blur_ctx";

// The thread's render data with its context current, or null after the report (512 is then the
// driver's answer). `no_data` is the report when the thread has no record at all, `no_context`
// when its record is not usable.
const RenderData* AcquireRenderData(PF_InData* in_data, PF_OutData* out_data,
                                    const MissingDataReport& no_data,
                                    const MissingDataReport& no_context);

// The host's abort check: 0, or its code (517 for a user cancel).
PF_Err CheckAbort(PF_InData* in_data);

// A render target cleared to transparent black, half or full float as the render asks.
PF_Err MakeTarget(PX_FBO& target, PF_InData* in_data, A_long width, A_long height, GLint edge,
                  bool half_float);

// The blend of one level over the levels already accumulated, for the life of the object: Screen
// keeps src + dst * (1 - src), Add src + dst. Blending is off again afterwards.
class ScopedAccumulationBlend {
  public:
    explicit ScopedAccumulationBlend(int32_t blend_mode);
    ~ScopedAccumulationBlend();
    ScopedAccumulationBlend(const ScopedAccumulationBlend&) = delete;
    ScopedAccumulationBlend& operator=(const ScopedAccumulationBlend&) = delete;
};

// The answer a driver gives before any GL work, or nothing when it has a frame to render: a
// missing world is a bad parameter, and a glow source or output without width or height has no
// glow to render (and nothing in GL could be made at that size).
std::optional<PF_Err> EarlyAnswer(const RenderParams& params);

// The start of both Exponential drivers: the output and input targets made, the abort check, the
// glow source uploaded (`half_float_upload` is the staging the driver asks for) and pre-processed
// into `output`; the input target is released.
PF_Err UploadAndPreProcess(const PassContext& ctx, const RenderParams& params,
                           bool half_float_upload, PX_FBO& output, PX_FBO& input);

// The pre-process pass of the Exponential drivers from the uploaded glow source (`input`, which
// is released here) into the output-sized `output`. With a pixel aberration the source is first
// blitted to its place in an output-sized target, so that the shifted reads find their
// neighbours; otherwise the pass places it through the layer transform.
PF_Err PreProcessSource(const PassContext& ctx, const RenderParams& params, PX_FBO& input,
                        PX_FBO& output);
