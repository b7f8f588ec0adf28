// What the answers to changed parameters share: the command's state and the writing of values.
#pragma once

#include "sdk/HostSDK.h"

struct ChangeContext {
    PF_InData* in_data;
    PF_OutData* out_data;
    PF_ParamDef** params;
    AEGP_SuiteHandler& suites;
    // The first failed host call; after it no further host call is made, while the writes into
    // `params` still happen.
    PF_Err err;
};

// Writes a popup, checkbox, slider, float-slider or angle (degrees) value into the host's
// definition and flags it changed.
void SetChangedValue(PF_ParamDef* def, double value);

// The ten Reset buttons. False when `index` is no Reset button.
bool ResetGroup(ChangeContext& c, int index);
