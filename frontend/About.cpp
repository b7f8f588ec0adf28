#include <string>

#include "Commands.h"
#include "base/Version.h"

PF_Err About(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
             PF_LayerDef* /*output*/) {
    if (in_data->appl_id == PF_APPL_ID_PREMIERE) {
        return PF_Err_NONE;
    }
    const std::string text = std::string(kProductName) + " v" + kVersionText + "\n" +
                             "\nSimulates a physically accurate glow.\n\n";
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    // The text goes in as an argument, so a "%" in it could never be read as a conversion.
    suites.ANSICallbacksSuite1()->sprintf(out_data->return_msg, "%s", text.c_str());
    return PF_Err_NONE;
}
