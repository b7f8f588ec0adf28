// Colour services: the working colour space of a composition and colour parameters as float
// colours.
#pragma once

#include "AEGP_LayerSuites.h"
#include "PF_Params.h"

using AEGP_ColorProfileP = struct _AEGP_ColorProfile*;
using AEGP_ConstColorProfileP = const struct _AEGP_ColorProfile*;

// An entry of a function table that the effect never calls.
using AEGP_UncalledEntry = void (*)();

// The working-space profile functions are reached through the suite the host serves under this
// name; only the fourth, eighth and ninth entries are called.
#define kPFColorSettingsSuite "PF Color Settings Suite"
#define kPFColorSettingsSuiteVersion3 3
struct AEGP_ColorSettingsSuite3 {
    AEGP_UncalledEntry AEGP_GetBlendingTables;
    AEGP_UncalledEntry AEGP_DoesViewHaveColorSpaceXform;
    AEGP_UncalledEntry AEGP_XformWorkingToViewColorSpace;
    A_Err (*AEGP_GetNewWorkingSpaceColorProfile)(AEGP_PluginID aegp_plugin_id, AEGP_CompH compH,
                                                 AEGP_ColorProfileP* color_profilePP);
    AEGP_UncalledEntry AEGP_GetNewColorProfileFromICCProfile;
    AEGP_UncalledEntry AEGP_GetNewICCProfileFromColorProfile;
    AEGP_UncalledEntry AEGP_GetNewColorProfileDescription;
    A_Err (*AEGP_DisposeColorProfile)(AEGP_ColorProfileP color_profileP);
    A_Err (*AEGP_GetColorProfileApproximateGamma)(AEGP_ConstColorProfileP color_profileP,
                                                  A_FpShort* approx_gammaP);
};
PF_DECLARE_SUITE(AEGP_ColorSettingsSuite3, kPFColorSettingsSuite, kPFColorSettingsSuiteVersion3);

#define kPFColorParamSuite "PF ColorParamSuite"
#define kPFColorParamSuiteVersion1 1
struct PF_ColorParamSuite1 {
    PF_Err (*PF_GetFloatingPointColorFromColorDef)(PF_ProgPtr effect_ref,
                                                   const PF_ParamDef* color_defP,
                                                   PF_PixelFloat* fp_colorP);
};
PF_DECLARE_SUITE(PF_ColorParamSuite1, kPFColorParamSuite, kPFColorParamSuiteVersion1);
