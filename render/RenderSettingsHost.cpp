// The render settings that come from host services rather than from parameter values.
#include "ParamCopies.h"
#include "RenderSettingsSteps.h"

namespace {

// Colours above white would push the tint past the glow's own brightness; a NaN counts as white.
void ClampToWhite(PF_PixelFloat* color) {
    for (PF_FpShort* channel : {&color->red, &color->green, &color->blue}) {
        if (!(*channel <= 1.0f)) {
            *channel = 1.0f;
        }
    }
}

// The approximate gamma of the composition's working colour space; stays 0 without a profile.
PF_Err ReadWorkingSpaceGamma(RenderParams* p, PF_InData* in_data, PF_OutData* out_data,
                             AEGP_CompH comp) {
    const AEFX_SuiteScoper<AEGP_ColorSettingsSuite3> color_settings(in_data, out_data);
    AEGP_ColorProfileP profile = nullptr;
    PF_Err err = color_settings->AEGP_GetNewWorkingSpaceColorProfile(0, comp, &profile);
    if (profile == nullptr) {
        return err;
    }
    if (!err) {
        err = color_settings->AEGP_GetColorProfileApproximateGamma(profile, &p->scene_gammaF);
    }
    const PF_Err dispose_err = color_settings->AEGP_DisposeColorProfile(profile);
    return err ? err : dispose_err;
}

}  // namespace

PF_Err ReadTintColors(RenderParams* p, PF_InData* in_data, PF_OutData* out_data, PF_Err err) {
    if (!err) {
        const AEFX_SuiteScoper<PF_ColorParamSuite1> color_param(in_data, out_data);
        err = color_param->PF_GetFloatingPointColorFromColorDef(
            in_data->effect_ref, &p->param_copies[PARAM_COLOR], &p->tint_color_inner);
        if (!err) {
            err = color_param->PF_GetFloatingPointColorFromColorDef(
                in_data->effect_ref, &p->param_copies[PARAM_COLOR_OUTER], &p->tint_color_outer);
        }
    }
    ClampToWhite(&p->tint_color_inner);
    ClampToWhite(&p->tint_color_outer);
    return err;
}

PF_Err ReadLayerSettings(RenderParams* p, PF_InData* in_data, PF_OutData* out_data, PF_Err err) {
    if (err) {
        return err;
    }
    AEGP_LayerH layer = nullptr;
    {
        const AEFX_SuiteScoper<AEGP_PFInterfaceSuite1> pf_interface(in_data, out_data);
        err = pf_interface->AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    }
    if (err || layer == nullptr) {
        return err;
    }
    const AEFX_SuiteScoper<AEGP_LayerSuite13> layer_suite(in_data, out_data);
    AEGP_LayerFlags flags = AEGP_LayerFlag_NONE;
    err = layer_suite->AEGP_GetLayerFlags(layer, &flags);
    if (err) {
        return err;
    }
    p->adjustment_layerB = (flags & AEGP_LayerFlag_ADJUSTMENT_LAYER) != 0;
    p->layer_collapsedB = (flags & AEGP_LayerFlag_COLLAPSE) != 0;
    // Fetched whatever Auto Detect Gamma says; a manual gamma replaces it afterwards.
    AEGP_CompH comp = nullptr;
    err = layer_suite->AEGP_GetLayerParentComp(layer, &comp);
    if (err || comp == nullptr) {
        return err;
    }
    return ReadWorkingSpaceGamma(p, in_data, out_data, comp);
}
