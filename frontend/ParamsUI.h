// The Effect Controls panel's rules (showing, hiding, disabling and renaming parameters) and the
// helpers they and the answers to changed parameters share.
#pragma once

#include <functional>
#include <string>

#include "sdk/HostSDK.h"

// Hides or shows a parameter through its stream's hidden flag, then pushes its definition.
PF_Err SetParamHidden(PF_InData* in_data, AEGP_EffectRefH effect, PF_ParamDef* params[], int index,
                      bool hide);
// Pushes a copy of the definition with the disabled flag set or cleared.
PF_Err SetParamDisabled(PF_InData* in_data, PF_ParamDef* params[], int index, bool disable);
// As SetParamDisabled; when both names are given, the copy is also named after its state.
PF_Err SetParamDisabledAndName(PF_InData* in_data, PF_ParamDef* params[], int index, bool disable,
                               const char* enabledName, const char* disabledName);
// The first 32-bit field of the parameter's stream value now (a layer parameter's layer id, 0 for
// none); 0 when it cannot be read.
PF_Err GetParamStreamValue(PF_InData* in_data, AEGP_EffectRefH effect, int index, A_long* value);
// The layer chosen in a layer parameter; `layer` is left alone when none is chosen.
PF_Err GetLayerFromLayerParam(PF_InData* in_data, AEGP_LayerH* layer, int index);
// Sets `collapsed` when the layer has its collapse switch on; never clears it.
PF_Err IsLayerCollapsed(PF_InData* in_data, AEGP_LayerH layer, bool* collapsed);

// The approximate gamma of the working colour space of the effect's composition. A layer without
// a composition or a composition without a profile is a failure; `gamma` is left alone then.
// `use`, when given, runs on the gamma once it was read, while the profile is still held: the
// profile is disposed after it, and the disposal's failure counts only when nothing failed before.
PF_Err GetSceneGamma(PF_InData* in_data, float* gamma,
                     const std::function<PF_Err(float)>& use = nullptr);
// The gamma as the panel and the alert show it: "%f", cut to its first four characters.
std::string SceneGammaText(float gamma);
