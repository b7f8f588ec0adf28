// The render command. One code runs through the steps; a step that needs success is skipped once
// something failed, and the temporary worlds are released on every way out.
#include "SmartRender.h"

#include "CpuComposite.h"
#include "GpuDrivers.h"
#include "LayerXform.h"
#include "PreRender.h"
#include "Views.h"

namespace {

// Returns the host's answer to whether the render should stop, such as a cancel code. Without an
// abort callback the render never stops early.
PF_Err AbortCheck(PF_InData* in_data) {
    return in_data->inter.abort != nullptr ? in_data->inter.abort(in_data->effect_ref)
                                           : PF_Err_NONE;
}

// A null world, or one that is zero or negative in either dimension, counts as empty.
bool HasPixels(const PF_EffectWorld* world) {
    return world != nullptr && world->width > 0 && world->height > 0;
}

bool IsLensDirtView(int32_t view) {
    return view == VIEW_LENS_DIRT_INPUT || view == VIEW_LENS_DIRT_MATTE ||
           view == VIEW_LENS_DIRT_MATTED;
}

// `err` passes in and out, so a failure earlier in the render skips every step. The exponential
// mode picks the custom or the preset GL path; every other mode goes through the iris glow.
PF_Err RunDriver(PF_InData* in_data, PF_OutData* out_data, RenderParams* p,
                 PF_SmartRenderExtra* extra, PF_Err err) {
    if (p->glow_modeE == GLOW_MODE_EXPONENTIAL) {
        if (!err) {
            err = p->quality_presetE == QUALITY_PRESET_CUSTOM
                      ? RenderGlowGLCustom(in_data, out_data, p, extra)
                      : RenderGlowGL(in_data, out_data, p, extra);
        }
    } else {
        if (p->gamma_correctB && !err) {
            // Must run before RenderIrisGlowGL, because it points `iris_worldP` at the
            // gamma-corrected copy.
            err = CreateIrisGammaWorld(in_data, out_data, p, extra);
        }
        if (!err) {
            err = RenderIrisGlowGL(in_data, out_data, p, extra);
        }
    }
    if (!err) {
        err = AbortCheck(in_data);
    }
    return err;
}

// The CPU steps after the driver.
PF_Err Finish(PF_InData* in_data, PF_OutData* out_data, RenderParams* p, PF_Err err) {
    // The lens dirt is composited before the unmult and the source composite. Views other than the
    // final result stop after the lens dirt.
    if (p->lens_dirt_worldP != nullptr && !err) {
        err = CompLensDirt(in_data, out_data, p);
    }
    if (p->view_modeE == VIEW_FINAL_RESULT) {
        if (p->unmultB && !err) {
            err = DoUnmult(in_data, out_data, p);
        }
        if (!err) {
            err = AbortCheck(in_data);
        }
        // A source opacity of 0 skips the source composite.
        if (p->source_opacityF > 0 && !err) {
            err = CompSource(in_data, out_data, p);
        }
    }
    if (!err) {
        err = AbortCheck(in_data);
    }
    return err;
}

// Every step before the clean-up; returns where the call stands.
PF_Err RenderSteps(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                   RenderParams* p) {
    // The view is read first because the glow mode decides whether the iris layer is checked out
    // below.
    PF_Err err = ReadViewParams(p, in_data);
    // Each checkout runs only while `err` is 0; a skipped checkout leaves its world pointer null.
    const auto checkout = [&](A_long id, PF_EffectWorld** world) {
        if (!err) {
            err = extra->cb->checkout_layer_pixels(in_data->effect_ref, id, world);
        }
    };
    checkout(kInputCheckoutId, &p->input_worldP);
    checkout(kLensDirtCheckoutId, &p->lens_dirt_worldP);
    checkout(kMaskCheckoutId, &p->matte_layer_worldP);
    if (p->glow_modeE == GLOW_MODE_LENS_IRIS) {
        checkout(kIrisCheckoutId, &p->iris_worldP);
    }
    if (!err) {
        err = extra->cb->checkout_output(in_data->effect_ref, &p->output_worldP);
    }
    // Without an output world there is nothing to clear or draw into, so the code so far is
    // returned at once.
    if (p->output_worldP == nullptr) {
        return err;
    }
    if (!err) {
        err = AbortCheck(in_data);
    }
    // The output is cleared before any settings are derived, so every later early return leaves a
    // transparent frame.
    if (!err) {
        // No colour: every pixel becomes transparent black.
        err = in_data->utils->fill(in_data->effect_ref, nullptr, nullptr, p->output_worldP);
    }
    // InitParams comes after the checkouts because in render it reads the worlds set above.
    if (!err) {
        err = InitParams(p, in_data, out_data, extra);
    }
    // With a mask layer, CreateMatteWorld makes the masked copy and points `glow_source_worldP` at
    // it; without one, the input itself is the glow source.
    if (p->input_worldP != nullptr) {
        if (p->matte_layer_worldP != nullptr) {
            if (!err) {
                err = CreateMatteWorld(in_data, out_data, p, extra);
            }
        } else {
            p->glow_source_worldP = p->input_worldP;
        }
    }
    if (IsLensDirtView(p->view_modeE) && !err) {
        err = HandleLensDirtViews(p, in_data, out_data);
    }
    if (!err) {
        err = AbortCheck(in_data);
    }
    // In lens-iris mode a skipped glow returns before the iris views run.
    if (p->glow_modeE == GLOW_MODE_LENS_IRIS) {
        if (p->skip_glowB) {
            return err;
        }
        if (!err) {
            err = HandleIrisViews(p, in_data, out_data);
        }
    }
    // An empty source or output has no glow to give; the cleared output is the answer.
    if (p->skip_glowB || !HasPixels(p->glow_source_worldP) || !HasPixels(p->output_worldP)) {
        return err;
    }
    if (!err) {
        err = AbortCheck(in_data);
    }
    // The transform is computed even after a failure; RunDriver and Finish receive `err` and skip
    // their steps.
    ComputeLayerXform(p);
    err = RunDriver(in_data, out_data, p, extra, err);
    return Finish(in_data, out_data, p, err);
}

}  // namespace

PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
    // Missing callbacks are rejected before any layer is checked out or any world is made.
    if (extra == nullptr || extra->cb == nullptr || in_data->utils == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The scope object destroys the record on every way out of this function, the rethrow
    // included.
    RenderParams params;
    const RenderParamsScope destroy_params(&params);
    PF_Err err = PF_Err_NONE;
    try {
        err = RenderSteps(in_data, out_data, extra, &params);
    } catch (...) {
        // A missing suite still leaves no temporary world behind; the code goes on to the
        // dispatcher.
        ReleaseCPU(&params, in_data, out_data);
        throw;
    }
    // A render error takes precedence over a release error.
    const PF_Err release_err = ReleaseCPU(&params, in_data, out_data);
    return err ? err : release_err;
}
