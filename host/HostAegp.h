// The layer the effect is applied to, as the stand-in host's AEGP suites describe it.
#pragma once

#include <vector>

#include "sdk/HostSDK.h"

namespace host {

struct EffectLayer {
    A_long id = 1;        // its layer id in the composition
    bool exists = true;   // AEGP_GetEffectLayer answers this layer, else none
    bool in_comp = true;  // AEGP_GetLayerParentComp answers a composition, else none
    AEGP_LayerFlags flags = AEGP_LayerFlag_NONE;
    A_Time start = {0, 1};  // where the layer starts in its composition
    A_Matrix4 layer_to_world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    std::vector<A_Time> xform_times;  // the composition times the transform was asked for
};

const AEGP_PFInterfaceSuite1& PFInterfaceSuite();
const AEGP_LayerSuite13& LayerSuite13();
const AEGP_LayerSuite11& LayerSuite11();

// Composition time of a layer time: the layer's start added, in the layer time's scale.
A_Time LayerToCompTime(const EffectLayer& layer, const A_Time& layer_time);

}  // namespace host
