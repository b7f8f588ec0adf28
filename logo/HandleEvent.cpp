#include "LogoEvents.h"
#include "base/Params.h"

PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output, PF_EventExtra* extra) {
    // Building the handler is the check that the host's basic suite is there, whatever the
    // event; it acquires nothing here.
    AEGP_SuiteHandler suites(in_data->pica_basicP);

    if (extra == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (extra->e_type != PF_Event_DRAW) {
        return PF_Err_NONE;
    }
    if (extra->effect_win.index == PARAM_LOGO) {
        return DrawLogo(in_data, out_data, params, output, extra);
    }
    return MarkDrawHandled(in_data, out_data, params, output, extra);
}

PF_Err MarkDrawHandled(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* /*params*/[],
                       PF_LayerDef* /*output*/, PF_EventExtra* extra) {
    // The whole word: bits the host left in it must not come back to it as our answer.
    extra->evt_out_flags = PF_EO_HANDLED_EVENT;
    return PF_Err_NONE;
}
