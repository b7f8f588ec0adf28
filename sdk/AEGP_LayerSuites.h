// The AEGP suites that tell an effect about the layer it is applied to: the layer itself, its
// flags, its composition, time conversion and its layer-to-world transform.
#pragma once

#include "PF_Suites.h"

using AEGP_PluginID = A_long;
using AEGP_LayerH = struct _AEGP_Layer*;
using AEGP_CompH = struct _AEGP_Comp*;
using AEGP_EffectRefH = struct _AEGP_EffectRef*;

// A time as a rational number of seconds.
struct A_Time {
    A_long value;
    A_u_long scale;
};

// mat[row][column]; points are row vectors multiplied from the left, so the translation is the
// last row.
struct A_Matrix4 {
    A_FpLong mat[4][4];
};

using AEGP_LayerFlags = A_long;
enum : A_long {
    AEGP_LayerFlag_NONE = 0,
    AEGP_LayerFlag_COLLAPSE = 0x80,
    AEGP_LayerFlag_ADJUSTMENT_LAYER = 0x200,
};

#define kAEGPPFInterfaceSuite "AEGP PF Interface Suite"
#define kAEGPPFInterfaceSuiteVersion1 1
struct AEGP_PFInterfaceSuite1 {
    A_Err (*AEGP_GetEffectLayer)(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH);
    // A new reference to the effect itself, which the caller disposes.
    A_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID aegp_plugin_id, PF_ProgPtr effect_ref,
                                        AEGP_EffectRefH* effectPH);
};
PF_DECLARE_SUITE(AEGP_PFInterfaceSuite1, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);

#define kAEGPLayerSuite "AEGP Layer Suite"
#define kAEGPLayerSuiteVersion13 13
struct AEGP_LayerSuite13 {
    A_Err (*AEGP_GetLayerFlags)(AEGP_LayerH layerH, AEGP_LayerFlags* layer_flagsP);
    A_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH layerH, AEGP_CompH* compPH);
    A_Err (*AEGP_ConvertLayerToCompTime)(AEGP_LayerH layerH, const A_Time* layer_timePT,
                                         A_Time* comp_timePT);
    A_Err (*AEGP_GetLayerToWorldXform)(AEGP_LayerH aegp_layerH, const A_Time* comp_timeT,
                                       A_Matrix4* transform);
    // The layer of a composition with that id, or none.
    A_Err (*AEGP_GetLayerFromLayerID)(AEGP_CompH parent_compH, A_long id, AEGP_LayerH* layerPH);
};
PF_DECLARE_SUITE(AEGP_LayerSuite13, kAEGPLayerSuite, kAEGPLayerSuiteVersion13);

#define kAEGPLayerSuiteVersion11 11
struct AEGP_LayerSuite11 {
    A_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH layerH, AEGP_CompH* compPH);
};
PF_DECLARE_SUITE(AEGP_LayerSuite11, kAEGPLayerSuite, kAEGPLayerSuiteVersion11);
