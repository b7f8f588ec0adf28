/*
 * Serves the pre-render side of smart rendering. SendPreRender sets the in data to the effect's
 * own layer size, asks for a region, and offers checkout_layer and, when `offer_guid_mix_in` is
 * set, GuidMixInPtr. Those callbacks record each check-out and mix-in in the host's smart render,
 * and the request and result rect are kept for SendRender. LayerAt decides which image a layer
 * parameter stands for, and CheckoutLayer answers with that image's rects at the current
 * downsample. CopySetUp and TakeRecords split one HostSmartRender into set-up copied into a call
 * and records moved back out of it.
 */
#include "HostSmartRender.h"

#include <cmath>

#include "Host.h"

namespace host {

namespace {

PF_Err CheckoutLayerCallback(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                             const PF_RenderRequest* request, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_CheckoutResult* result) {
    auto* host = static_cast<Host*>(effect_ref);
    return host->smart_render().CheckoutLayer(*host, index, checkout_id, request, what_time,
                                              time_step, time_scale, result);
}

PF_Err GuidMixInCallback(PF_ProgPtr effect_ref, A_u_long size, const void* bytes) {
    auto* host = static_cast<Host*>(effect_ref);
    // A set-up fault returns before any bytes are kept.
    if (const PF_Err err = host->CallbackResult("GuidMixInPtr")) {
        return err;
    }
    // Null bytes with size 0 are accepted and give an empty entry. Each call adds its own entry,
    // in the order the calls came.
    if (bytes == nullptr && size != 0) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    host->smart_render().mix_ins.emplace_back(first, first + size);
    return PF_Err_NONE;
}

// Only a zero denominator falls back to 1 here. A zero numerator gives 0, which scales every
// extent to nothing.
double Factor(const PF_RationalScale& scale) {
    return scale.den == 0 ? 1.0 : static_cast<double>(scale.num) / scale.den;
}

// Overlap of two rects, or all zeros when there is none. For example, {0, 0, 10, 10} and {5, 5,
// 20, 20} give {5, 5, 10, 10}, while {0, 0, 5, 5} and {5, 0, 10, 5} touch only at an edge and give
// {0, 0, 0, 0}.
PF_LRect Intersection(const PF_LRect& a, const PF_LRect& b) {
    const PF_LRect r = {std::max(a.left, b.left), std::max(a.top, b.top),
                        std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return r.left < r.right && r.top < r.bottom ? r : PF_LRect{0, 0, 0, 0};
}

}  // namespace

PF_LRect ScaledExtent(const PF_LRect& extent, const PF_InData& in_data) {
    const double dx = Factor(in_data.downsample_x);
    const double dy = Factor(in_data.downsample_y);
    // Left and top are floored and right and bottom are ceiled, so a partly covered pixel counts.
    // For example, {-3, 0, 101, 51} at 1/2 gives {-2, 0, 51, 26}.
    return {static_cast<A_long>(std::floor(extent.left * dx)),
            static_cast<A_long>(std::floor(extent.top * dy)),
            static_cast<A_long>(std::ceil(extent.right * dx)),
            static_cast<A_long>(std::ceil(extent.bottom * dy))};
}

const LayerImage* HostSmartRender::LayerAt(PF_ParamIndex index, const HostParams& params) const {
    // Index 0 is always the own layer, whatever the parameter list holds.
    if (index == 0) {
        return &own_layer_;
    }
    if (index < 0 || index >= params.count() || params.at(index).param_type != PF_Param_LAYER) {
        return nullptr;
    }
    // A value set through SetLayer wins over the default, and a set nullopt gives null even when
    // the default is MYSELF.
    const auto it = chosen_.find(index);
    if (it != chosen_.end()) {
        return it->second ? &*it->second : nullptr;
    }
    // A parameter never set falls back to its default: the own layer for MYSELF, otherwise none.
    return params.at(index).u.ld.dephault == PF_LayerDefault_MYSELF ? &own_layer_ : nullptr;
}

PF_Err HostSmartRender::CheckoutLayer(Host& host, PF_ParamIndex index, A_long checkout_id,
                                      const PF_RenderRequest* request, A_long what_time,
                                      A_long time_step, A_u_long time_scale,
                                      PF_CheckoutResult* result) {
    // The record is filled from the arguments before any check, so failing calls are kept with
    // what the effect sent.
    LayerCheckout record = {};
    record.index = index;
    record.checkout_id = checkout_id;
    record.what_time = what_time;
    record.time_step = time_step;
    record.time_scale = time_scale;
    if (request != nullptr) {
        record.request = *request;
    }
    record.err = host.CallbackResult("checkout_layer");
    // A set-up fault is kept as it stands. Only a success is replaced by BAD_CALLBACK_PARAM for a
    // missing pointer or an index that is not a layer parameter.
    if (!record.err &&
        (request == nullptr || result == nullptr || index < 0 || index >= host.params().count() ||
         host.params().at(index).param_type != PF_Param_LAYER)) {
        record.err = PF_Err_BAD_CALLBACK_PARAM;
    }
    if (!record.err) {
        // A layer parameter that holds no layer delivers nothing, which is no failure.
        if (const LayerImage* image = LayerAt(index, host.params())) {
            record.result.max_result_rect = ScaledExtent(image->Extent(), host.in_data());
            // The answer is what was asked for, limited to what the layer can deliver at the
            // current downsample. No overlap gives all zeros, which the render treats as nothing
            // to deliver.
            record.result.result_rect = Intersection(request->rect, record.result.max_result_rect);
            record.result.ref_width = image->width;
            record.result.ref_height = image->height;
        }
        // On success the pixel aspect is always 1/1, even when the parameter holds no layer and
        // the rects stay zero.
        record.result.par = {1, 1};
    }
    // The result is written even on failure, and then it is the record's zeroed result.
    if (result != nullptr) {
        *result = record.result;
    }
    checkouts.push_back(record);
    return record.err;
}

void HostSmartRender::CopySetUp(const HostSmartRender& other) {
    // Copies only the layers and settings; the records and worlds stay behind.
    own_layer_ = other.own_layer_;
    chosen_ = other.chosen_;
    offer_guid_mix_in = other.offer_guid_mix_in;
    render_depth = other.render_depth;
}

void HostSmartRender::TakeRecords(HostSmartRender& call) {
    // The records are moved out of `call`. `layer_worlds_` and `output_` are not touched.
    checkouts = std::move(call.checkouts);
    mix_ins = std::move(call.mix_ins);
    last_request = call.last_request;
    last_result_rect = call.last_result_rect;
    pixel_checkouts = std::move(call.pixel_checkouts);
    checkins = std::move(call.checkins);
    output_checkouts = call.output_checkouts;
    failed_world = std::move(call.failed_world);
}

// The state that BeginCall returns is handed back to EndCall when the object is destroyed, so this
// happens on every way out of the scope.
ScopedRenderCall::ScopedRenderCall(Host& host) : host_(host), state_(host.BeginCall()) {}

ScopedRenderCall::~ScopedRenderCall() {
    host_.EndCall(std::move(state_));
}

PreRenderAnswer SendPreRender(Host& host, const std::optional<PF_LRect>& request,
                              const PF_PreRenderOutput& output) {
    const ScopedRenderCall call(host);
    HostSmartRender& smart = host.smart_render();
    const LayerImage& own = smart.own_layer();
    PF_InData& in_data = host.in_data();
    // The in data takes the own layer's full-resolution size before anything is sent.
    in_data.width = own.width;
    in_data.height = own.height;
    PF_PreRenderInput input = {};
    input.output_request.rect =
        request.value_or(ScaledExtent(PF_LRect{0, 0, own.width, own.height}, in_data));
    input.output_request.field = PF_Field_FRAME;
    input.output_request.channel_mask = PF_ChannelMask_ARGB;
    // The pre-render is always told depth 8. render_depth is used only by the render.
    input.bitdepth = 8;
    PreRenderAnswer answer = {PF_Err_NONE, output};
    PF_PreRenderCallbacks callbacks = {};
    callbacks.checkout_layer = CheckoutLayerCallback;
    callbacks.GuidMixInPtr = smart.offer_guid_mix_in ? GuidMixInCallback : nullptr;
    PF_PreRenderExtra extra = {&input, &answer.output, &callbacks};
    // The records are cleared just before sending, so they hold only this pre-render's calls.
    smart.checkouts.clear();
    smart.mix_ins.clear();
    answer.err = host.Send(PF_Cmd_SMART_PRE_RENDER, &extra);
    smart.last_request = input.output_request;
    // A failed pre-render leaves an empty result rect, so a render after it makes no output world.
    smart.last_result_rect = answer.err ? PF_LRect{0, 0, 0, 0} : answer.output.result_rect;
    return answer;
}

}  // namespace host
