// The supporting operations of the panel rules: each acquires the suites it needs before it
// obtains anything from the host, and disposes what it obtained on every way out.
#include <cstdio>
#include <cstring>
#include <vector>

#include "AegpHold.h"
#include "ParamsUI.h"

namespace {

// Obtains its own suite handler and sends the given definition to the panel for `index`.
PF_Err PushDefinition(PF_InData* in_data, int index, const PF_ParamDef& def) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    return suites.Get<PF_ParamUtilsSuite3>()->PF_UpdateParamUI(in_data->effect_ref, index, &def);
}

}  // namespace

// Gets the parameter's stream, sets its hidden flag, disposes the stream, then pushes the current
// definition so the panel redraws. The push is skipped if any earlier step failed.
PF_Err SetParamHidden(PF_InData* in_data, AEGP_EffectRefH effect, PF_ParamDef* params[], int index,
                      bool hide) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const auto* streams = suites.Get<AEGP_StreamSuite7>();
    const auto* dynamic = suites.Get<AEGP_DynamicStreamSuite2>();
    // Acquired and discarded so that the suite PushDefinition needs is acquired before any stream
    // is obtained, as the file's rule asks.
    suites.Get<PF_ParamUtilsSuite3>();
    AegpHold<AEGP_StreamRefH> stream(streams->AEGP_DisposeStream);
    PF_Err err = streams->AEGP_GetNewEffectStreamByIndex(0, effect, index, stream.out());
    if (!err) {
        // The `false` argument makes the flag change not undoable on its own.
        err = dynamic->AEGP_SetDynamicStreamFlag(stream.get(), AEGP_DynStreamFlag_HIDDEN, false,
                                                 hide);
    }
    // The stream is released before the push, and whether or not setting the flag succeeded. Its
    // disposal code counts only if nothing failed earlier.
    err = FirstError(err, stream.Release());
    if (!err) {
        err = PushDefinition(in_data, index, *params[index]);
    }
    return err;
}

// Edits and pushes a copy, so the host's params array itself is never changed here.
PF_Err SetParamDisabledAndName(PF_InData* in_data, PF_ParamDef* params[], int index, bool disable,
                               const char* enabledName, const char* disabledName) {
    PF_ParamDef copy = *params[index];
    // A pushed slider row shows folded whichever way it is switched.
    if (copy.param_type == PF_Param_FLOAT_SLIDER) {
        copy.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
    }
    if (disable) {
        copy.ui_flags |= PF_PUI_DISABLED;
    } else {
        copy.ui_flags &= ~PF_PUI_DISABLED;
    }
    // The name changes only when both names are non-empty. For example, disable with ("Glow",
    // "Glow off") shows "Glow off". snprintf cuts an over-long name to the buffer's size.
    if (enabledName != nullptr && disabledName != nullptr && enabledName[0] != '\0' &&
        disabledName[0] != '\0') {
        std::snprintf(copy.name, sizeof(copy.name), "%s", disable ? disabledName : enabledName);
    }
    return PushDefinition(in_data, index, copy);
}

PF_Err SetParamDisabled(PF_InData* in_data, PF_ParamDef* params[], int index, bool disable) {
    return SetParamDisabledAndName(in_data, params, index, disable, nullptr, nullptr);
}

// Zeroes `*value` first, so it is 0 after any failure. Reads the layer_id member of the value at
// the current layer time.
PF_Err GetParamStreamValue(PF_InData* in_data, AEGP_EffectRefH effect, int index, A_long* value) {
    *value = 0;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const auto* streams7 = suites.Get<AEGP_StreamSuite7>();
    const auto* streams8 = suites.Get<AEGP_StreamSuite8>();
    const auto* streams9 = suites.Get<AEGP_StreamSuite9>();
    // Both holds and their disposing suites exist before anything is obtained. Obtaining goes
    // through StreamSuite9 while disposing goes through StreamSuites 7 and 8.
    AegpHold<AEGP_StreamRefH> stream(streams7->AEGP_DisposeStream);
    StreamValueHold stream_value(streams8->AEGP_DisposeStreamValue);
    PF_Err err = streams9->AEGP_GetNewEffectStreamByIndex(0, effect, index, stream.out());
    if (!err) {
        const A_Time now = {in_data->current_time, in_data->time_scale};
        // `false` asks for the value after expressions are applied.
        err = stream_value.Fill(streams8->AEGP_GetNewStreamValue(
            0, stream.get(), AEGP_LTimeMode_LayerTime, &now, false, stream_value.value()));
        if (!err) {
            *value = stream_value.value()->val.layer_id;
        }
    }
    // The value is released before the stream it came from.
    err = FirstError(err, stream_value.Release());
    return FirstError(err, stream.Release());
}

// Follows effect, then stream, then the layer id at time 0, then this effect's layer, its
// composition, and finally the layer with that id. An id of 0, or a null own layer or composition,
// leaves `*layer` untouched and reports no error.
PF_Err GetLayerFromLayerParam(PF_InData* in_data, AEGP_LayerH* layer, int index) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const auto* pf_interface = suites.Get<AEGP_PFInterfaceSuite1>();
    const auto* effects = suites.Get<AEGP_EffectSuite2>();
    const auto* streams = suites.Get<AEGP_StreamSuite7>();
    AegpHold<AEGP_EffectRefH> effect(effects->AEGP_DisposeEffect);
    AegpHold<AEGP_StreamRefH> stream(streams->AEGP_DisposeStream);
    StreamValueHold stream_value(streams->AEGP_DisposeStreamValue);
    PF_Err err = pf_interface->AEGP_GetNewEffectForEffect(0, in_data->effect_ref, effect.out());
    if (!err) {
        err = streams->AEGP_GetNewEffectStreamByIndex(0, effect.get(), index, stream.out());
    }
    if (!err) {
        const A_Time start = {0, 1};
        // `true` asks for the value before expressions, read at time 0 with scale 1.
        err = stream_value.Fill(streams->AEGP_GetNewStreamValue(
            0, stream.get(), AEGP_LTimeMode_LayerTime, &start, true, stream_value.value()));
    }
    // The value is read only when the fill succeeded.
    const A_long id = err ? 0 : stream_value.value()->val.layer_id;
    if (!err && id != 0) {
        AEGP_LayerH own_layer = nullptr;
        AEGP_CompH comp = nullptr;
        err = pf_interface->AEGP_GetEffectLayer(in_data->effect_ref, &own_layer);
        if (!err && own_layer != nullptr) {
            err = suites.Get<AEGP_LayerSuite11>()->AEGP_GetLayerParentComp(own_layer, &comp);
        }
        if (!err && comp != nullptr) {
            err = suites.Get<AEGP_LayerSuite13>()->AEGP_GetLayerFromLayerID(comp, id, layer);
        }
    }
    // Releases run in the reverse order of obtaining. The first failure of the whole chain is the
    // one returned.
    err = FirstError(err, stream_value.Release());
    err = FirstError(err, stream.Release());
    return FirstError(err, effect.Release());
}

// Only ever sets `*collapsed` to true, so the caller must initialise it. A null layer changes
// nothing and returns success.
PF_Err IsLayerCollapsed(PF_InData* in_data, AEGP_LayerH layer, bool* collapsed) {
    if (layer == nullptr) {
        return PF_Err_NONE;
    }
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    AEGP_LayerFlags flags = AEGP_LayerFlag_NONE;
    const PF_Err err = suites.Get<AEGP_LayerSuite13>()->AEGP_GetLayerFlags(layer, &flags);
    if (err) {
        // A failed flag read leaves `*collapsed` alone but still returns that read's error.
        flags = AEGP_LayerFlag_NONE;
    }
    if ((flags & AEGP_LayerFlag_COLLAPSE) != 0) {
        *collapsed = true;
    }
    return err;
}

// Goes from layer to composition to working-space profile to approximate gamma. A null layer,
// composition or profile becomes PF_Err_BAD_CALLBACK_PARAM. `*gamma` is written, and `use` called,
// only after success, and `use`'s error becomes the result.
PF_Err GetSceneGamma(PF_InData* in_data, float* gamma, const std::function<PF_Err(float)>& use) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const auto* color_settings = suites.Get<AEGP_ColorSettingsSuite3>();
    AEGP_LayerH layer = nullptr;
    AEGP_CompH comp = nullptr;
    PF_Err err =
        suites.Get<AEGP_PFInterfaceSuite1>()->AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    if (!err) {
        err = layer == nullptr
                  ? PF_Err_BAD_CALLBACK_PARAM
                  : suites.Get<AEGP_LayerSuite13>()->AEGP_GetLayerParentComp(layer, &comp);
    }
    // Declared only once a profile can be obtained; the layer and composition lookups before it
    // obtain nothing that must be disposed.
    AegpHold<AEGP_ColorProfileP> profile(color_settings->AEGP_DisposeColorProfile);
    if (!err) {
        err = comp == nullptr
                  ? PF_Err_BAD_CALLBACK_PARAM
                  : color_settings->AEGP_GetNewWorkingSpaceColorProfile(0, comp, profile.out());
    }
    if (!err) {
        A_FpShort approximate = 0;
        err = profile.get() == nullptr ? PF_Err_BAD_CALLBACK_PARAM
                                       : color_settings->AEGP_GetColorProfileApproximateGamma(
                                             profile.get(), &approximate);
        if (!err) {
            *gamma = approximate;
            if (use) {
                err = use(approximate);
            }
        }
    }
    return FirstError(err, profile.Release());
}

// Keeps the first four characters of the "%f" text. For example, 2.2 gives "2.200000" and then
// "2.20", and 10.5 gives "10.5".
std::string SceneGammaText(float gamma) {
    // Wide enough for any float in "%f", so the cut happens on the whole text.
    const double widened = gamma;
    const int length = std::snprintf(nullptr, 0, "%f", widened);
    // Sized from the measuring pass plus one byte for the NUL. A negative length leaves only the
    // NUL, which yields an empty text.
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%f", widened);
    return std::string(text.data()).substr(0, 4);
}
