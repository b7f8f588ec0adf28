// The effect's answers to the host's user-interface events: the logo control and its drawing.
#pragma once

#include "sdk/HostSDK.h"

// The handler of PF_Cmd_EVENT. Throws a bare int when a suite it needs is missing.
PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output, PF_EventExtra* extra);

// Draws the logo into the control for a draw event of the logo control and marks the event
// handled when every host call succeeded. Throws 13 or 516 when a suite is missing.
PF_Err DrawLogo(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                PF_LayerDef* output, PF_EventExtra* extra);

// Answers a draw event of any other parameter: handled, nothing drawn.
PF_Err MarkDrawHandled(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                       PF_LayerDef* output, PF_EventExtra* extra);
