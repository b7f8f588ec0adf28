/*
 * Runs the opening shared by the Exponential drivers, then hands control to the driver's own part.
 * The part always gets the output target and the first error of the opening, so it decides what to
 * finish and what to answer.
 */
#include "ExponentialDriver.h"

#include "GLWorkLock.h"

PF_Err RunExponentialDriver(PF_InData* in_data, PF_OutData* out_data, const RenderParams& params,
                            const MissingDataReport& missing, bool half_float_upload,
                            ExponentialPart part) {
    // A missing world or a zero-sized one is answered here, before the lock is taken or any GL
    // object is made.
    if (const std::optional<PF_Err> answer = EarlyAnswer(params)) {
        return *answer;
    }
    // First, so that it is let go last: the targets are deleted before it.
    const GLWorkGuard gl_work;
    // The same report serves both when the thread has no record and when the record is unusable. A
    // null result is answered as damaged data.
    const RenderData* render_data = AcquireRenderData(in_data, out_data, missing, missing);
    if (render_data == nullptr) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    const PassContext ctx{in_data, render_data};
    PX_FBO output;
    PX_FBO input;
    // The input target is filled here, and the output target is filled by the pre-process pass.
    const PF_Err err = UploadAndPreProcess(ctx, params, half_float_upload, output, input);
    // The part is called even when `err` is set, so the targets the opening made are still handled
    // by the driver's part.
    return part(ctx, params, output, err);
}
