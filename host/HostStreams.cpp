/*
 * Serves the AEGP stream, dynamic-stream and effect suites to an effect from the host's
 * parameters. Each handle handed out is a heap record registered in one process-wide set, and
 * every call first returns any fault set up for it and then refuses a handle that is not in the
 * set. Reads come from the parameter definitions and the stored float colors, writes go back into
 * them, and the host's streams keep counts of live handles and lists of reads and writes. Layer
 * parameters appear as layer ids, which LayerFromId turns back into layer handles backed by
 * ParamLayer entries. AddStreamSuites registers the same functions under several suite versions.
 */
#include "HostStreams.h"

#include <algorithm>
#include <cmath>

#include "Host.h"

namespace host {

namespace {

// What a reference or a stream handle points at. The host checks every handle it is given, so a
// handle used after its disposal is refused rather than read.
struct EffectRecord {
    Host* host;
};

struct StreamRecord {
    PF_ParamIndex index;
};

// A single set shared by every Host in the process, holding the address of each record that has
// not yet been disposed.
std::set<const void*>& LiveHandles() {
    static std::set<const void*> handles;
    return handles;
}

bool IsLive(const void* handle) {
    return handle != nullptr && LiveHandles().count(handle) != 0;
}

// Every call starts here: the fault asked for it, then its handle.
A_Err CheckCall(const char* name, const void* handle) {
    // These functions get no effect reference, so the current host is used. A set-up fault takes
    // precedence over a dead handle.
    if (const PF_Err err = Host::Current()->CallbackResult(name)) {
        return err;
    }
    return IsLive(handle) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

A_Err GetNewEffectStreamByIndex(AEGP_PluginID, AEGP_EffectRefH effect, PF_ParamIndex index,
                                AEGP_StreamRefH* stream) {
    if (const A_Err err = CheckCall("AEGP_GetNewEffectStreamByIndex", effect)) {
        return err;
    }
    Host& host = *Host::Current();
    // The effect handle is checked before the out pointer. Index 0, the input, is a valid stream.
    if (stream == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (index < 0 || index >= host.params().count()) {
        return PF_Err_INVALID_INDEX;
    }
    // The record is registered and counted, and stays so until DisposeStream.
    auto* record = new StreamRecord{index};
    LiveHandles().insert(record);
    ++host.streams().live_streams;
    *stream = reinterpret_cast<AEGP_StreamRefH>(record);
    return PF_Err_NONE;
}

A_Err DisposeStream(AEGP_StreamRefH stream) {
    if (const A_Err err = CheckCall("AEGP_DisposeStream", stream)) {
        return err;
    }
    // The handle leaves the set before it is deleted, so a second dispose fails in CheckCall
    // instead of deleting twice.
    LiveHandles().erase(stream);
    delete reinterpret_cast<StreamRecord*>(stream);
    --Host::Current()->streams().live_streams;
    return PF_Err_NONE;
}

PF_ParamIndex IndexOf(AEGP_StreamRefH stream) {
    // Only reached after CheckCall has found the handle live.
    return reinterpret_cast<const StreamRecord*>(stream)->index;
}

// Builds the stream value for a parameter. Any type without a case here leaves the
// zero-initialised value.
AEGP_StreamVal2 ValueOf(Host& host, PF_ParamIndex index) {
    AEGP_StreamVal2 value{};
    const PF_ParamDef& def = host.params().at(index);
    switch (def.param_type) {
        case PF_Param_LAYER:
            value.layer_id = host.streams().LayerIdOf(host, index);
            break;
        case PF_Param_FLOAT_SLIDER:
            value.one_d = def.u.fs_d.value;
            break;
        case PF_Param_SLIDER:
        case PF_Param_POPUP:
        case PF_Param_CHECKBOX:
            value.one_d = def.u.sd.value;  // the value is the first field of each of these
            break;
        case PF_Param_ANGLE:
            // The angle's fixed-point value is divided by 65536. For example, 5898240 gives 90.0.
            value.one_d = def.u.ad.value / 65536.0;
            break;
        case PF_Param_COLOR: {
            const auto it = host.color().float_colors.find(index);
            const PF_Pixel& c = def.u.cd.value;
            // A stored float color wins. Otherwise each 8-bit channel is divided by 255, so 255
            // gives 1.0 and 128 gives about 0.502.
            const PF_PixelFloat f = it != host.color().float_colors.end()
                                        ? it->second
                                        : PF_PixelFloat{c.alpha / 255.0f, c.red / 255.0f,
                                                        c.green / 255.0f, c.blue / 255.0f};
            value.color = {f.alpha, f.red, f.green, f.blue};
            break;
        }
        default:
            break;
    }
    return value;
}

A_Err GetNewStreamValue(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_LTimeMode time_mode,
                        const A_Time* time, A_Boolean pre_expression, AEGP_StreamValue2* value) {
    if (const A_Err err = CheckCall("AEGP_GetNewStreamValue", stream)) {
        return err;
    }
    if (time == nullptr || value == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    Host& host = *Host::Current();
    const PF_ParamIndex index = IndexOf(stream);
    // The read is logged with its time and mode before the value is filled in.
    host.streams().reads.push_back({index, time_mode, *time, pre_expression != 0});
    value->streamH = stream;
    value->val = ValueOf(host, index);
    // Only this counter tracks the value; DisposeStreamValue counts it down.
    ++host.streams().live_stream_values;
    return PF_Err_NONE;
}

A_Err DisposeStreamValue(AEGP_StreamValue2* value) {
    if (const A_Err err = Host::Current()->CallbackResult("AEGP_DisposeStreamValue")) {
        return err;
    }
    if (value == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Only the counter changes. The value is not checked against the live handles.
    --Host::Current()->streams().live_stream_values;
    return PF_Err_NONE;
}

A_u_char ToByte(A_FpLong channel) {
    // Clamped to 0–1, scaled, and rounded half away from zero. For example, 0.5 gives 127.5, which
    // rounds to 128; -0.2 gives 0 and 1.3 gives 255.
    return static_cast<A_u_char>(std::lround(std::clamp(channel, 0.0, 1.0) * 255.0));
}

A_Err SetStreamValue(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_StreamValue2* value) {
    if (const A_Err err = CheckCall("AEGP_SetStreamValue", stream)) {
        return err;
    }
    if (value == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    Host& host = *Host::Current();
    const PF_ParamIndex index = IndexOf(stream);
    PF_ParamDef& def = host.params().at(index);
    if (def.param_type == PF_Param_COLOR) {
        const AEGP_ColorVal& c = value->val.color;
        // A color write always updates the 8-bit value.
        def.u.cd.value = {ToByte(c.alphaF), ToByte(c.redF), ToByte(c.greenF), ToByte(c.blueF)};
        auto& floats = host.color().float_colors;
        // The float color is updated only when one is already stored for this index, so an
        // 8-bit-only color stays 8-bit.
        if (floats.count(index) != 0) {
            floats[index] = {static_cast<float>(c.alphaF), static_cast<float>(c.redF),
                             static_cast<float>(c.greenF), static_cast<float>(c.blueF)};
        }
    } else if (!host.params().SetValue(index, value->val.one_d)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    host.streams().writes.push_back({index, value->val});
    return PF_Err_NONE;
}

A_Err SetDynamicStreamFlag(AEGP_StreamRefH stream, AEGP_DynStreamFlags flag, A_Boolean undoable,
                           A_Boolean set) {
    if (const A_Err err = CheckCall("AEGP_SetDynamicStreamFlag", stream)) {
        return err;
    }
    // Any flag other than HIDDEN is refused before anything changes.
    if (flag != AEGP_DynStreamFlag_HIDDEN) {
        return PF_Err_BAD_CALLBACK_PARAM;  // the only flag an effect may change here
    }
    HostStreams& streams = Host::Current()->streams();
    streams.SetHidden(IndexOf(stream), set != 0);
    // Counts the calls marked undoable, not the distinct streams they touched.
    streams.undoable_flag_changes += undoable != 0 ? 1 : 0;
    return PF_Err_NONE;
}

A_Err DisposeEffect(AEGP_EffectRefH effect) {
    if (const A_Err err = CheckCall("AEGP_DisposeEffect", effect)) {
        return err;
    }
    // As with streams, the handle leaves the set before deletion, so a repeated dispose is
    // refused.
    LiveHandles().erase(effect);
    delete reinterpret_cast<EffectRecord*>(effect);
    --Host::Current()->streams().live_effects;
    return PF_Err_NONE;
}

// The same five functions fill each stream suite version's table, in this order.
#define STREAM_FUNCTIONS \
    GetNewEffectStreamByIndex, DisposeStream, GetNewStreamValue, DisposeStreamValue, SetStreamValue
const AEGP_StreamSuite7 kStreamSuite7 = {STREAM_FUNCTIONS};
const AEGP_StreamSuite8 kStreamSuite8 = {STREAM_FUNCTIONS};
const AEGP_StreamSuite9 kStreamSuite9 = {STREAM_FUNCTIONS};
#undef STREAM_FUNCTIONS
const AEGP_DynamicStreamSuite2 kDynamicStreamSuite2 = {SetDynamicStreamFlag};
const AEGP_EffectSuite2 kEffectSuite2 = {DisposeEffect};
const AEGP_EffectSuite3 kEffectSuite3 = {DisposeEffect};

}  // namespace

A_long HostStreams::LayerIdOf(Host& host, PF_ParamIndex index) const {
    // A parameter with no layer gives id 0.
    const LayerImage* image = host.smart_render().LayerAt(index, host.params());
    if (image == nullptr) {
        return 0;
    }
    // A parameter resolving to the own layer, index 0 or a default of MYSELF, shares the effect
    // layer's id. Any other parameter gets kParamLayerIdBase + index, so parameter 3 gives
    // kParamLayerIdBase + 3.
    return image == &host.smart_render().own_layer() ? host.effect_layer().id
                                                     : kParamLayerIdBase + index;
}

AEGP_LayerH HostStreams::LayerFromId(Host& host, A_long id) {
    // The own id maps back only while the effect layer exists.
    if (id == host.effect_layer().id && host.effect_layer().exists) {
        return reinterpret_cast<AEGP_LayerH>(&host.effect_layer());
    }
    const PF_ParamIndex index = id - kParamLayerIdBase;
    // The id is accepted only if LayerIdOf still gives it, so a parameter that now holds no layer,
    // or holds the own layer, yields null.
    if (index <= 0 || index >= host.params().count() || LayerIdOf(host, index) != id) {
        return nullptr;
    }
    auto it = param_layers_.find(index);
    if (it == param_layers_.end()) {
        // The entry is made on first lookup. Map nodes keep their addresses, so the same id always
        // returns the same handle.
        it = param_layers_.emplace(index, ParamLayer{index, AEGP_LayerFlag_NONE}).first;
    }
    return reinterpret_cast<AEGP_LayerH>(&it->second);
}

const ParamLayer* HostStreams::ParamLayerOf(AEGP_LayerH layer) const {
    // A linear search by address. Handles not made by LayerFromId, such as the effect layer's,
    // give null.
    for (const auto& entry : param_layers_) {
        if (reinterpret_cast<AEGP_LayerH>(const_cast<ParamLayer*>(&entry.second)) == layer) {
            return &entry.second;
        }
    }
    return nullptr;
}

void HostStreams::SetHidden(PF_ParamIndex index, bool hide) {
    if (hide) {
        hidden_.insert(index);
    } else {
        hidden_.erase(index);
    }
}

A_Err GetNewEffectForEffect(AEGP_PluginID, PF_ProgPtr effect_ref, AEGP_EffectRefH* effect) {
    // The effect reference is taken as the Host, and the record keeps that host.
    auto* host = static_cast<Host*>(effect_ref);
    if (const PF_Err err = host->CallbackResult("AEGP_GetNewEffectForEffect")) {
        return err;
    }
    if (effect == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    auto* record = new EffectRecord{host};
    LiveHandles().insert(record);
    ++host->streams().live_effects;
    *effect = reinterpret_cast<AEGP_EffectRefH>(record);
    return PF_Err_NONE;
}

A_Err GetLayerFromLayerID(AEGP_CompH comp, A_long id, AEGP_LayerH* layer) {
    Host& host = *Host::Current();
    if (const PF_Err err = host.CallbackResult("AEGP_GetLayerFromLayerID")) {
        return err;
    }
    // Every layer lies in the effect's composition.
    if (layer == nullptr || comp == nullptr || !host.effect_layer().in_comp ||
        comp != reinterpret_cast<AEGP_CompH>(&host.effect_layer().in_comp)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *layer = host.streams().LayerFromId(host, id);
    return PF_Err_NONE;
}

void AddStreamSuites(Host& host) {
    // Each version of a suite is served by the same shared table of functions.
    host.AddSuite(kAEGPStreamSuite, kAEGPStreamSuiteVersion7, &kStreamSuite7);
    host.AddSuite(kAEGPStreamSuite, kAEGPStreamSuiteVersion8, &kStreamSuite8);
    host.AddSuite(kAEGPStreamSuite, kAEGPStreamSuiteVersion9, &kStreamSuite9);
    host.AddSuite(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2, &kDynamicStreamSuite2);
    host.AddSuite(kAEGPEffectSuite, kAEGPEffectSuiteVersion2, &kEffectSuite2);
    host.AddSuite(kAEGPEffectSuite, kAEGPEffectSuiteVersion3, &kEffectSuite3);
}

}  // namespace host
