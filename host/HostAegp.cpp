/*
 * Serves the AEGP interface and layer suites from the host's EffectLayer record. The handles
 * handed to the effect are the addresses of that record and of its in_comp field, so a layer call
 * checks its handle by comparing it with the record's address. Each function first answers any
 * fault a test asked for under its SDK name, then checks its pointers, then reads the record.
 * Layer times become composition times by adding the layer's start, rescaled to the time's scale.
 */
#include "HostAegp.h"

#include <mutex>

#include "Host.h"

namespace host {

namespace {

// The handles the host gives out point at its own records.
AEGP_LayerH LayerHandle(Host& host) {
    return reinterpret_cast<AEGP_LayerH>(&host.effect_layer());
}

AEGP_CompH CompHandle(Host& host) {
    return reinterpret_cast<AEGP_CompH>(&host.effect_layer().in_comp);
}

// A layer that does not exist is answered with a null handle and no error.
A_Err GetEffectLayer(PF_ProgPtr effect_ref, AEGP_LayerH* layer) {
    auto* host = static_cast<Host*>(effect_ref);
    if (const PF_Err err = host->CallbackResult("AEGP_GetEffectLayer")) {
        return err;
    }
    if (layer == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *layer = host->effect_layer().exists ? LayerHandle(*host) : nullptr;
    return PF_Err_NONE;
}

// Every layer call starts here: the fault asked for it, then a check of its handle.
A_Err CheckLayerCall(const char* name, AEGP_LayerH layer, const void* out) {
    Host& host = *Host::Current();
    if (const PF_Err err = host.CallbackResult(name)) {
        return err;
    }
    return layer == LayerHandle(host) && out != nullptr ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

A_Err GetLayerFlags(AEGP_LayerH layer, AEGP_LayerFlags* flags) {
    // A layer chosen in a layer parameter has flags of its own.
    Host& host = *Host::Current();
    // A handle the streams record as a parameter's layer skips the effect-layer handle check; its
    // fault is still counted under the same name.
    if (const ParamLayer* chosen = host.streams().ParamLayerOf(layer)) {
        if (const PF_Err err = host.CallbackResult("AEGP_GetLayerFlags")) {
            return err;
        }
        if (flags == nullptr) {
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        *flags = chosen->flags;
        return PF_Err_NONE;
    }
    if (const A_Err err = CheckLayerCall("AEGP_GetLayerFlags", layer, flags)) {
        return err;
    }
    *flags = host.effect_layer().flags;
    return PF_Err_NONE;
}

A_Err GetLayerParentComp(AEGP_LayerH layer, AEGP_CompH* comp) {
    if (const A_Err err = CheckLayerCall("AEGP_GetLayerParentComp", layer, comp)) {
        return err;
    }
    Host& host = *Host::Current();
    *comp = host.effect_layer().in_comp ? CompHandle(host) : nullptr;
    return PF_Err_NONE;
}

A_Err ConvertLayerToCompTime(AEGP_LayerH layer, const A_Time* layer_time, A_Time* comp_time) {
    if (const A_Err err = CheckLayerCall("AEGP_ConvertLayerToCompTime", layer, comp_time)) {
        return err;
    }
    if (layer_time == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *comp_time = LayerToCompTime(Host::Current()->effect_layer(), *layer_time);
    return PF_Err_NONE;
}

A_Err GetLayerToWorldXform(AEGP_LayerH layer, const A_Time* comp_time, A_Matrix4* transform) {
    if (const A_Err err = CheckLayerCall("AEGP_GetLayerToWorldXform", layer, transform)) {
        return err;
    }
    if (comp_time == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    EffectLayer& effect_layer = Host::Current()->effect_layer();
    {
        // Render threads ask at once.
        static std::mutex record_mutex;
        const std::lock_guard<std::mutex> lock(record_mutex);
        // Each requested time is kept in arrival order, so a test can see which composition times
        // were asked for. The lock is static, so every host shares it.
        effect_layer.xform_times.push_back(*comp_time);
    }
    *transform = effect_layer.layer_to_world;
    return PF_Err_NONE;
}

const AEGP_PFInterfaceSuite1 kPFInterfaceSuite = {GetEffectLayer, GetNewEffectForEffect};
const AEGP_LayerSuite13 kLayerSuite13 = {GetLayerFlags, GetLayerParentComp, ConvertLayerToCompTime,
                                         GetLayerToWorldXform, GetLayerFromLayerID};
const AEGP_LayerSuite11 kLayerSuite11 = {GetLayerParentComp};

}  // namespace

const AEGP_PFInterfaceSuite1& PFInterfaceSuite() {
    return kPFInterfaceSuite;
}

const AEGP_LayerSuite13& LayerSuite13() {
    return kLayerSuite13;
}

const AEGP_LayerSuite11& LayerSuite11() {
    return kLayerSuite11;
}

// The start is rescaled through a 64-bit product and the division truncates; a start scale of zero
// counts as 1. A start of {12, 24} and a layer time of {100, 600} give an offset of 12 * 600 / 24
// = 300 and a result of {400, 600}.
A_Time LayerToCompTime(const EffectLayer& layer, const A_Time& layer_time) {
    const A_u_long start_scale = layer.start.scale == 0 ? 1 : layer.start.scale;
    const auto offset = static_cast<A_long>(static_cast<int64_t>(layer.start.value) *
                                            layer_time.scale / start_scale);
    return {layer_time.value + offset, layer_time.scale};
}

}  // namespace host
