/*
 * Reads the effect's parameters from the host by checking each one out and back in. Every
 * definition is checked in again whatever failed before, and the first error is the one returned.
 * ReadViewParams derives the view mode from three parameters, and CheckoutParamCopies fills the
 * record's copies. ReadOutputPixelFormat stores the output world's pixel format, and
 * DestroyRenderParams frees the record's vectors.
 */
#include <string>

#include "ParamCopies.h"
#include "RenderSettingsSteps.h"
#include "base/ErrorLog.h"
#include "base/ErrorReport.h"

namespace {

PF_Err Checkout(PF_InData* in_data, int index, PF_ParamDef* def) {
    return in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time,
                                         in_data->time_step, in_data->time_scale, def);
}

PF_Err Checkin(PF_InData* in_data, PF_ParamDef* def) {
    return in_data->inter.checkin_param(in_data->effect_ref, def);
}

}  // namespace

PF_Err ReadViewParams(RenderParams* params, PF_InData* in_data) {
    PF_ParamDef glow_mode = {};
    PF_ParamDef view_exponential = {};
    PF_ParamDef view_lens_iris = {};
    PF_Err err = Checkout(in_data, PARAM_GLOW_MODE, &glow_mode);
    if (!err) {
        err = Checkout(in_data, PARAM_VIEW_EXPONENTIAL, &view_exponential);
    }
    if (!err) {
        err = Checkout(in_data, PARAM_VIEW_LENS_IRIS, &view_lens_iris);
    }
    // All three definitions are checked in, even after a failed checkout. A checkin's own error is
    // returned only when no error came before it.
    for (PF_ParamDef* def : {&glow_mode, &view_exponential, &view_lens_iris}) {
        const PF_Err checkin_err = Checkin(in_data, def);
        if (!err) {
            err = checkin_err;
        }
    }
    params->glow_modeE = glow_mode.u.pd.value;
    params->view_modeE = view_lens_iris.u.pd.value;
    // In Lens Iris mode the Lens Iris view popup decides alone; otherwise ExponentialView combines
    // it with the exponential view value.
    if (params->glow_modeE != GLOW_MODE_LENS_IRIS) {
        params->view_modeE = ExponentialView(view_exponential.u.pd.value, params->view_modeE);
    }
    return err;
}

PF_Err CheckoutParamCopies(RenderParams* params, PF_InData* in_data, PF_OutData* out_data) {
    PF_Err err = PF_Err_NONE;
    // Starts at 1, past the input layer at index 0.
    for (int index = 1; index < PARAM_COUNT; ++index) {
        // Their pixels are fetched as worlds instead.
        if (index == PARAM_IRIS_LAYER || index == PARAM_LENS_DIRT_TEXTURE) {
            continue;
        }
        PF_ParamDef* def = &params->param_copies[index];
        // After a cancel nothing more is checked out, but every copy is still checked in.
        if (!err) {
            err = Checkout(in_data, index, def);
        }
        const PF_Err checkin_err = Checkin(in_data, def);
        if (!err) {
            err = checkin_err;
        }
        // A cancel is neither logged nor reported, and the loop goes on checking copies in. Any
        // other error is reported and returned at once.
        if (err != PF_Err_NONE && err != PF_Interrupt_CANCEL) {
            LogError("err on param checkout: " + std::to_string(err), in_data);
            ReportErrorCode("err on param checkout", out_data, err, checkin_err, true);
            return err;
        }
    }
    return err;
}

void DestroyRenderParams(RenderParams* params) {
    // Swapping with an empty vector gives the memory back, which clear() would keep.
    std::vector<float>().swap(params->iris_radii_eased);
    std::vector<float>().swap(params->iris_radii);
    std::vector<BloomLevel>().swap(params->levels);
}

PF_Err ReadOutputPixelFormat(RenderParams* p, PF_InData* in_data, PF_OutData* out_data,
                             PF_Err err) {
    if (p->output_worldP == nullptr) {
        return err;
    }
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const PF_WorldSuite2* world_suite = suites.Get<PF_WorldSuite2>();
    // An error passed in is returned as it came, without asking for the format.
    if (err) {
        return err;
    }
    err = world_suite->PF_GetPixelFormat(p->output_worldP, &p->pixel_format);
    if (err && err != PF_Interrupt_CANCEL) {
        LogError("err on PF_GetPixelFormat: " + std::to_string(err), in_data);
        ReportErrorCode("err on PF_GetPixelFormat", out_data, err, 0, true);
    }
    return err;
}
