// The stand-in host's AEGP view of an effect instance: references to the effect, the streams of
// its parameters and their values, the per-stream hidden flag, and the layers the layer
// parameters choose, each with an id, the effect's composition and its own flags.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "sdk/HostSDK.h"

namespace host {

class Host;

// A layer chosen in a layer parameter other than the effect's own layer.
struct ParamLayer {
    PF_ParamIndex index = 0;
    AEGP_LayerFlags flags = AEGP_LayerFlag_NONE;
};

// One AEGP_GetNewStreamValue call.
struct StreamRead {
    PF_ParamIndex index;
    AEGP_LTimeMode time_mode;
    A_Time time;
    bool pre_expression;
};

// One AEGP_SetStreamValue call.
struct StreamWrite {
    PF_ParamIndex index;
    AEGP_StreamVal2 value;
};

class HostStreams {
  public:
    // Layers behind layer parameters have this id plus the parameter's index; the effect's own
    // layer has EffectLayer::id.
    static constexpr A_long kParamLayerIdBase = 1000;

    // The flags of the layer chosen in a layer parameter (when it is not the effect's own).
    void SetLayerFlags(PF_ParamIndex index, AEGP_LayerFlags flags) {
        param_layers_[index] = {index, flags};
    }
    // The id of the layer a layer parameter holds, 0 for none.
    A_long LayerIdOf(Host& host, PF_ParamIndex index) const;
    // The layer of that id in the effect's composition, or null.
    AEGP_LayerH LayerFromId(Host& host, A_long id);
    // The record behind a handle LayerFromId gave, or null (also for the effect's own layer).
    const ParamLayer* ParamLayerOf(AEGP_LayerH layer) const;

    bool hidden(PF_ParamIndex index) const { return hidden_.count(index) != 0; }
    void SetHidden(PF_ParamIndex index, bool hide);

    // References, streams and stream values given out and not disposed.
    int live_effects = 0;
    int live_streams = 0;
    int live_stream_values = 0;
    std::vector<StreamRead> reads;
    std::vector<StreamWrite> writes;
    // AEGP_SetDynamicStreamFlag calls that asked for an undo entry (none should).
    int undoable_flag_changes = 0;

  private:
    std::set<PF_ParamIndex> hidden_;
    std::map<PF_ParamIndex, ParamLayer> param_layers_;
};

// AEGP_GetNewEffectForEffect of the PF Interface Suite.
A_Err GetNewEffectForEffect(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref,
                            AEGP_EffectRefH* effect);
// AEGP_GetLayerFromLayerID of the Layer Suite.
A_Err GetLayerFromLayerID(AEGP_CompH comp, A_long id, AEGP_LayerH* layer);

// Serves the stream suites 7, 8 and 9, the Dynamic Stream Suite 2 and the Effect Suites 2 and 3.
void AddStreamSuites(Host& host);

}  // namespace host
