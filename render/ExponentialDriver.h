// The opening both Exponential drivers share, in one place so that they answer, lock and let go
// alike.
#pragma once

#include "GlowPasses.h"

// A driver's own part, from the glow input pre-processed into `output` to the output world. `err`
// is the opening's first failure (0 if none): the part keeps it first, still finishes what it
// must, and returns the driver's answer.
using ExponentialPart = PF_Err (*)(const PassContext& ctx, const RenderParams& params,
                                   PX_FBO& output, PF_Err err);

// Runs an Exponential driver: the early answer, the GL work lock for the rest of the call, the
// thread's render data (`missing` is the report when it has none or cannot use it; 512 is then
// the answer), the glow source uploaded with the staging the driver asks for
// (`half_float_upload`) and pre-processed into `output`, then `part`. The part's own targets are
// deleted as it returns, then the output and input targets, and the lock is let go last.
PF_Err RunExponentialDriver(PF_InData* in_data, PF_OutData* out_data, const RenderParams& params,
                            const MissingDataReport& missing, bool half_float_upload,
                            ExponentialPart part);
