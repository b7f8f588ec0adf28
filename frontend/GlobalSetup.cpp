#include "Commands.h"
#include "Version.h"

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
    out_data->my_version = kPackedVersion;
    out_data->out_flags = kOutFlags;
    out_data->out_flags2 = kOutFlags2;
    if (in_data->appl_id == PF_APPL_ID_PREMIERE) {
        out_data->out_flags = PF_OutFlag_I_AM_OBSOLETE;
    }
    return PF_Err_NONE;
}

PF_Err GlobalSetdown(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* /*params*/[],
                     PF_LayerDef* /*output*/) {
    return PF_Err_NONE;
}
