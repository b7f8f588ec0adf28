// Suites for drawing an effect's custom controls.
#pragma once

#include "DRAWBOT_Suites.h"
#include "PF_Events.h"

#define kPFEffectCustomUISuite "PF Effect Custom UI Suite"
#define kPFEffectCustomUISuiteVersion1 1
struct PF_EffectCustomUISuite1 {
    // The drawing reference of the event's window; it may be null when there is nothing to draw on.
    PF_Err (*PF_GetDrawingReference)(const PF_ContextH effect_contextH,
                                     DRAWBOT_DrawRef* referenceP);
};
PF_DECLARE_SUITE(PF_EffectCustomUISuite1, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1);
