// The Effect Controls panel brought in line with the current values. Nothing is kept between
// calls: every call derives the whole panel from the values, the layers and the composition.
#include <cstdio>
#include <string>

#include "AegpHold.h"
#include "Commands.h"
#include "ParamsUI.h"
#include "base/Params.h"

namespace {

// The rules run while no host call has failed; the first failure is the result.
class PanelRules {
  public:
    // Holds the inputs the rule functions share; `err` is public so those functions can also
    // record failures of host calls they make outside these helpers.
    PanelRules(PF_InData* in_data, PF_ParamDef* params[], AEGP_EffectRefH effect)
        : in_data_(in_data), params_(params), effect_(effect) {}

    // Sticky: once set, Hide, Disable and Push do nothing, and no later value replaces it.
    PF_Err err = PF_Err_NONE;

    void Hide(int index, bool hide) {
        if (!err) {
            err = SetParamHidden(in_data_, effect_, params_, index, hide);
        }
    }
    void HideRange(int first, int last, bool hide) {
        for (int index = first; index <= last; ++index) {
            Hide(index, hide);
        }
    }
    void Disable(int index, bool disable) {
        if (!err) {
            err = SetParamDisabled(in_data_, params_, index, disable);
        }
    }
    void DisableRange(int first, int last, bool disable) {
        for (int index = first; index <= last; ++index) {
            Disable(index, disable);
        }
    }
    // Sends an edited copy of a definition to the panel; the copy, not params[index], carries the
    // change.
    void Push(int index, const PF_ParamDef& def) {
        if (!err) {
            AEGP_SuiteHandler suites(in_data_->pica_basicP);
            err = suites.Get<PF_ParamUtilsSuite3>()->PF_UpdateParamUI(in_data_->effect_ref, index,
                                                                      &def);
        }
    }

    // Each reads the union member of its type, so it must be given the index of a popup, a
    // checkbox or a float slider respectively.
    A_long Popup(int index) const { return params_[index]->u.pd.value; }
    bool On(int index) const { return params_[index]->u.bd.value != 0; }
    double Float(int index) const { return params_[index]->u.fs_d.value; }
    const PF_ParamDef& Def(int index) const { return *params_[index]; }

    PF_InData* in_data() const { return in_data_; }
    PF_ParamDef** params() const { return params_; }
    AEGP_EffectRefH effect() const { return effect_; }

  private:
    PF_InData* in_data_;
    PF_ParamDef** params_;
    AEGP_EffectRefH effect_;
};

void ApplyModeRules(PanelRules& r) {
    const A_long mode = r.Popup(PARAM_GLOW_MODE);
    const bool exponential = mode == GLOW_MODE_EXPONENTIAL;
    const bool lens_iris = mode == GLOW_MODE_LENS_IRIS;

    // The debug group is hidden on every call, whatever the mode.
    r.HideRange(PARAM_DEBUG_GROUP, PARAM_DEBUG_GROUP_END, true);
    r.HideRange(PARAM_ASPECT_RATIO_GROUP, PARAM_RESET_ASPECT_RATIO, lens_iris);
    // Only a ratio of exactly 1.0 disables the angle switch; 1.0001 leaves it enabled.
    r.Disable(PARAM_ENABLE_ANGLE, r.Float(PARAM_ASPECT_RATIO) == 1.0);
    if (lens_iris) {
        // In lens iris mode the angle is not hidden here; its definition is pushed again with the
        // collapse-twirly flag set.
        PF_ParamDef angle = r.Def(PARAM_ASPECT_ANGLE);
        angle.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
        r.Push(PARAM_ASPECT_ANGLE, angle);
    } else {
        r.Hide(PARAM_ASPECT_ANGLE, !r.On(PARAM_ENABLE_ANGLE));
    }
    r.Hide(PARAM_RESERVED_GROUP_A, true);
    r.Hide(PARAM_RESERVED_GROUP_B, true);
    r.Hide(PARAM_GAMMA_CORRECTION, r.On(PARAM_AUTO_DETECT_GAMMA));
    r.Hide(PARAM_GAMMA_INFO, !r.On(PARAM_AUTO_DETECT_GAMMA));

    // A value of 0 means no layer is chosen in the iris layer parameter.
    A_long iris_layer = 0;
    if (!r.err) {
        r.err = GetParamStreamValue(r.in_data(), r.effect(), PARAM_IRIS_LAYER, &iris_layer);
    }
    // The two warning groups are hidden when a layer is chosen or in exponential mode; every other
    // row in the range is hidden only in exponential mode. So in lens iris mode with no layer
    // chosen, the warnings show.
    for (int index = PARAM_IRIS_GROUP; index <= PARAM_IRIS_GROUP_END; ++index) {
        const bool warning =
            index == PARAM_IRIS_WARNING_GROUP || index == PARAM_IRIS_WARNING_LINE2_GROUP;
        r.Hide(index, warning ? iris_layer != 0 || exponential : exponential);
    }

    // In exponential mode, ApplyStyleRules runs after this and hides Resolution through Glow
    // Iterations unless the preset is custom.
    if (lens_iris) {
        r.HideRange(PARAM_RESOLUTION, PARAM_GLOW_ITERATIONS, true);
    } else {
        r.HideRange(PARAM_QUALITY_PRESET, PARAM_RESET_QUALITY, false);
    }
    // Each mode shows only its own preset popup, and further down only its own view popup.
    r.Hide(PARAM_QUALITY_PRESET, lens_iris);
    r.Hide(PARAM_QUALITY_PRESET_IRIS, exponential);

    const bool pixel_aberration = r.On(PARAM_ENABLE_PIXEL_ABERRATION);
    r.Disable(PARAM_ABERRATION_CHANNELS, !pixel_aberration);
    r.Disable(PARAM_PIXEL_OFFSET, !pixel_aberration);
    // Glow aberration's multipliers and shuffle button are disabled while it is off, and two lines
    // below they are hidden altogether in lens iris mode.
    r.DisableRange(PARAM_MULTIPLY_RED, PARAM_SHUFFLE_CHANNELS, !r.On(PARAM_ENABLE_GLOW_ABERRATION));
    r.HideRange(PARAM_CHROMATIC_ABERRATION_GROUP, PARAM_CHROMATIC_ABERRATION_GROUP_END, false);
    r.HideRange(PARAM_ENABLE_GLOW_ABERRATION, PARAM_SHUFFLE_CHANNELS, lens_iris);
    r.Hide(PARAM_VIEW_LENS_IRIS, exponential);
    r.Hide(PARAM_VIEW_EXPONENTIAL, lens_iris);
}

void ApplyStyleRules(PanelRules& r) {
    const A_long tint = r.Popup(PARAM_TINT_MODE);
    const bool monocolor = tint == TINT_MODE_SINGLE;
    r.Hide(PARAM_COLOR_OUTER, monocolor);
    r.Hide(PARAM_SWAP_COLORS, monocolor);
    // Every row from blend mode to strength is disabled when no tint is chosen. The colour row is
    // renamed too, and since the same name is passed for both states, its name follows the tint
    // mode rather than its disabled state.
    for (int index = PARAM_TINT_BLEND_MODE; index <= PARAM_TINT_STRENGTH; ++index) {
        const bool disable = tint == TINT_MODE_NONE;
        if (index == PARAM_COLOR) {
            const char* name = monocolor ? "Color" : "Color Inner";
            if (!r.err) {
                r.err =
                    SetParamDisabledAndName(r.in_data(), r.params(), index, disable, name, name);
            }
        } else {
            r.Disable(index, disable);
        }
    }

    if (r.Popup(PARAM_GLOW_MODE) == GLOW_MODE_EXPONENTIAL) {
        r.HideRange(PARAM_RESOLUTION, PARAM_GLOW_ITERATIONS,
                    r.Popup(PARAM_QUALITY_PRESET) != QUALITY_PRESET_CUSTOM);
    }
    A_long lens_dirt_layer = 0;
    if (!r.err) {
        r.err =
            GetParamStreamValue(r.in_data(), r.effect(), PARAM_LENS_DIRT_TEXTURE, &lens_dirt_layer);
    }
    // The lens dirt controls are disabled while no layer is chosen for the texture.
    r.DisableRange(PARAM_LENS_DIRT_OPACITY, PARAM_REPEAT_EDGES, lens_dirt_layer == 0);
    // Exact comparison: only a threshold of exactly 0 disables smoothing and saturation bias.
    const bool no_threshold = r.Float(PARAM_THRESHOLD) == 0.0;
    r.Disable(PARAM_THRESHOLD_SMOOTH, no_threshold);
    r.Disable(PARAM_SATURATION_BIAS, no_threshold);
    r.Disable(PARAM_TONE_MAPPING_MIX, r.Popup(PARAM_TONE_MAPPING_OPERATION) == TONEMAP_MODE_NONE);
}

// When reading the gamma fails, err is set and Push does nothing, so the group keeps its previous
// name. On success a gamma of 2.2 gives "Scene Gamma: 2.20", and snprintf keeps the text within
// the name field.
void NameSceneGammaGroup(PanelRules& r) {
    if (r.err) {
        return;
    }
    float gamma = 0;
    r.err = GetSceneGamma(r.in_data(), &gamma);
    PF_ParamDef group = r.Def(PARAM_SCENE_GAMMA_GROUP);
    std::snprintf(group.name, sizeof(group.name), "Scene Gamma: %s", SceneGammaText(gamma).c_str());
    r.Push(PARAM_SCENE_GAMMA_GROUP, group);
}

// The raster warnings show only when a mask layer is chosen and that layer and this effect's layer
// are not both collapsed. Mask mode and invert are enabled exactly when a mask layer is chosen,
// and buffer expansion mode shows only when this effect's own layer is collapsed.
void ApplyLayerRules(PanelRules& r) {
    AEGP_LayerH mask_layer = nullptr;
    if (!r.err) {
        r.err = GetLayerFromLayerParam(r.in_data(), &mask_layer, PARAM_MASK_LAYER);
    }
    // IsLayerCollapsed only ever sets the flag, so it has to start false.
    bool own_collapsed = false;
    if (!r.err) {
        AEGP_SuiteHandler suites(r.in_data()->pica_basicP);
        AEGP_LayerH own_layer = nullptr;
        r.err = suites.Get<AEGP_PFInterfaceSuite1>()->AEGP_GetEffectLayer(r.in_data()->effect_ref,
                                                                          &own_layer);
        if (!r.err) {
            r.err = IsLayerCollapsed(r.in_data(), own_layer, &own_collapsed);
        }
    }
    if (mask_layer != nullptr) {
        bool mask_collapsed = false;
        if (!r.err) {
            r.err = IsLayerCollapsed(r.in_data(), mask_layer, &mask_collapsed);
        }
        const bool both_collapsed = mask_collapsed && own_collapsed;
        r.Hide(PARAM_CONT_RASTER_WARNING_GROUP, both_collapsed);
        r.Hide(PARAM_CONT_RASTER_WARNING_LINE2_GROUP, both_collapsed);
        r.Disable(PARAM_MASK_MODE, false);
        r.Disable(PARAM_MASK_INVERT, false);
    } else {
        r.Hide(PARAM_CONT_RASTER_WARNING_GROUP, true);
        r.Hide(PARAM_CONT_RASTER_WARNING_LINE2_GROUP, true);
        r.Disable(PARAM_MASK_MODE, true);
        r.Disable(PARAM_MASK_INVERT, true);
    }
    r.Hide(PARAM_BUFFER_EXPANSION_MODE, !own_collapsed);
}

}  // namespace

// Fetches an AEGP handle for this effect, held so that it is disposed on every path, and runs the
// rule groups in a fixed order. It returns the first failure among the rules and the disposal. A
// null handle with no error returns success without touching the panel.
PF_Err UpdateParamsUI(PF_InData* in_data, PF_OutData* /*out_data*/, PF_ParamDef* params[],
                      PF_LayerDef* /*output*/) {
    if (params == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const auto* pf_interface = suites.Get<AEGP_PFInterfaceSuite1>();
    AegpHold<AEGP_EffectRefH> effect(suites.Get<AEGP_EffectSuite2>()->AEGP_DisposeEffect);
    const PF_Err err =
        pf_interface->AEGP_GetNewEffectForEffect(0, in_data->effect_ref, effect.out());
    if (err || effect.get() == nullptr) {
        return err;
    }
    // Where two groups touch the same row, the later call decides its final state.
    PanelRules rules(in_data, params, effect.get());
    ApplyModeRules(rules);
    ApplyStyleRules(rules);
    NameSceneGammaGroup(rules);
    ApplyLayerRules(rules);
    return FirstError(rules.err, effect.Release());
}
