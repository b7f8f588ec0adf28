/*
 * Answers the host's smart pre-render call by reading the settings, checking out the input and any
 * iris, lens dirt and mask layers, and reporting the output rectangle the glow will fill. The
 * check-outs share one request, whose rectangle each step sets before its check-out, and they stop
 * after the first error. The output rectangle comes from the input's extent, the glow or iris
 * bounds and the margin, and is emptied when the mask lies outside the input.
 */
#include "PreRender.h"

#include <cmath>

#include "GlowBounds.h"
#include "Rects.h"
#include "RenderParams.h"
#include "base/ErrorReport.h"

namespace {

constexpr PF_LRect kEmptyRect = {0, 0, 0, 0};

// The layer check-outs of one call; each is made only while nothing has failed.
class LayerCheckouts {
  public:
    LayerCheckouts(PF_InData* in_data, PF_PreRenderExtra* extra)
        : in_data_(in_data), extra_(extra), request_(extra->input->output_request) {
        request_.field = PF_Field_FRAME;
    }

    PF_RenderRequest& request() { return request_; }
    PF_Err err() const { return err_; }

    void Checkout(PF_ParamIndex index, A_long checkout_id, PF_CheckoutResult* result) {
        // Once a check-out fails, the later ones are skipped and err_ keeps the first error.
        if (err_) {
            return;
        }
        err_ = extra_->cb->checkout_layer(in_data_->effect_ref, index, checkout_id, &request_,
                                          in_data_->current_time, in_data_->time_step,
                                          in_data_->time_scale, result);
    }

    // A probe asks for nothing and learns the layer's whole extent, which the real check-out
    // then asks for.
    void ProbeThenCheckout(PF_ParamIndex index, A_long probe_id, A_long checkout_id,
                           PF_CheckoutResult* result) {
        request_.rect = kEmptyRect;
        Checkout(index, probe_id, result);
        request_.rect = result->max_result_rect;
        Checkout(index, checkout_id, result);
    }

  private:
    PF_InData* in_data_;
    PF_PreRenderExtra* extra_;
    PF_RenderRequest request_;
    PF_Err err_ = PF_Err_NONE;
};

bool IsClipped(const RenderParams& params) {
    return params.layer_collapsedB || params.adjustment_layerB;
}

const PF_LRect& ResultOrMax(const PF_CheckoutResult& result) {
    return IsEmptyRect(result.result_rect) ? result.max_result_rect : result.result_rect;
}

// A collapsed layer is rendered at its own size, reaching towards the input's extent by at most
// the margin.
PF_LRect CompSizeBounds(const PF_LRect& bounds, const PF_LRect& input_max, A_long margin) {
    PF_LRect r = bounds;
    const PF_LRect reach = GrowRect(bounds, margin);
    // Each edge reaches out only where the input extends past the layer on that side: bounds
    // (0,0,960,540), margin 25 and input (-100,-10,1000,540) give (-25,-10,985,540).
    if (input_max.left < 0) {
        r.left = std::max(reach.left, input_max.left);
    }
    if (input_max.top < 0) {
        r.top = std::max(reach.top, input_max.top);
    }
    if (input_max.right > bounds.right) {
        r.right = std::min(reach.right, input_max.right);
    }
    if (input_max.bottom > bounds.bottom) {
        r.bottom = std::min(reach.bottom, input_max.bottom);
    }
    return r;
}

PF_LRect OutputBounds(const RenderParams& params, const PF_CheckoutResult& input,
                      const PF_CheckoutResult& iris, const PF_LRect& bounds, A_long margin) {
    if (params.buffer_expansion_modeE == BUFFER_EXPANSION_COMP_SIZE) {
        return CompSizeBounds(bounds, input.max_result_rect, margin);
    }
    PF_LRect r = params.glow_modeE == GLOW_MODE_LENS_IRIS
                     ? ComputeIrisBounds(params, input.max_result_rect, iris.max_result_rect)
                     : ComputeGlowBounds(params, ResultOrMax(input));
    // An adjustment or collapsed layer is kept within its own size grown by the margin.
    if (IsClipped(params)) {
        r = IntersectIfBoth(r, GrowRect(bounds, margin));
    }
    return r;
}

// Only the mask's right and bottom edges are compared with the input's start.
bool MaskMissesInput(const RenderParams& params, const PF_CheckoutResult& input,
                     const PF_CheckoutResult& mask) {
    const PF_LRect& k = mask.max_result_rect;
    const PF_LRect& i = input.result_rect;
    if (IsEmptyRect(k) || params.mask_invertB) {
        return false;
    }
    // The mask misses when the input result is empty or the mask ends before the input starts: a
    // mask (0,0,10,10) against an input starting at left 20 misses, and the output is then
    // emptied. An empty or inverted mask never misses.
    return !(!IsEmptyRect(i) && k.right >= i.left && k.bottom >= i.top);
}

PF_Err ReadSettings(RenderParams* params, PF_InData* in_data, PF_OutData* out_data,
                    PF_PreRenderExtra* extra) {
    // The cache key is mixed in before the settings are read; a cancel is returned without an
    // error report.
    PF_Err err = GuidMixInPtr(in_data, out_data, extra);
    if (err) {
        if (err != PF_Interrupt_CANCEL) {
            ReportErrorCode("Error on GuidMixInPtr!", out_data, err, 0, true);
        }
        return err;
    }
    err = ReadViewParams(params, in_data);
    if (!err) {
        err = InitParams(params, in_data, out_data, nullptr);
    }
    if (err != PF_Err_NONE && err != PF_Interrupt_CANCEL) {
        ReportErrorCode("Error on PreRender InitParams!", out_data, err, 0, true);
    }
    return err;
}

}  // namespace

PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra) {
    if (extra == nullptr || extra->input == nullptr || extra->output == nullptr ||
        extra->cb == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    RenderParams params;
    const RenderParamsScope destroy_params(&params);
    // A cancel ends the call at once: the rectangles below would be worked out from settings
    // that were never read.
    if (const PF_Err err = ReadSettings(&params, in_data, out_data, extra)) {
        return err;
    }
    const float scale = params.downsample_scaleF;
    // The layer's size at the downsample scale, rounded up: 1919 pixels at 0.5 give 960.
    const PF_LRect bounds = {
        0, 0,
        ClampToLong(std::ceil(static_cast<double>(static_cast<float>(in_data->width) * scale))),
        ClampToLong(std::ceil(static_cast<double>(static_cast<float>(in_data->height) * scale)))};
    // The glow's extra reach at this scale: 25 pixels at 0.5, 50 at full size.
    const A_long margin = ClampToLong(std::ceil(static_cast<double>(scale * 50.0f)));
    PF_CheckoutResult input = {};
    PF_CheckoutResult iris = {};
    PF_CheckoutResult dirt = {};
    PF_CheckoutResult mask = {};
    LayerCheckouts layers(in_data, extra);
    PF_RenderRequest& request = layers.request();

    // The probe learns the input's full extent; the real check-out then asks for that extent,
    // clipped to the layer for adjustment or collapsed layers, and grown by the buffer expansion
    // plus the margin.
    layers.Checkout(PARAM_INPUT, kInputProbeId, &input);
    request.rect = input.max_result_rect;
    if (IsClipped(params)) {
        request.rect = IntersectIfBoth(request.rect, bounds);
    }
    // The sum is formed in 64 bits and clamped, so a large expansion cannot wrap round.
    request.rect =
        GrowRect(request.rect, ClampToLong(int64_t{params.aux_buffer_expansionL} + margin));
    layers.Checkout(PARAM_INPUT, kInputCheckoutId, &input);
    if (params.glow_modeE == GLOW_MODE_LENS_IRIS) {
        layers.ProbeThenCheckout(PARAM_IRIS_LAYER, kIrisProbeId, kIrisCheckoutId, &iris);
    }
    // Only a cancel ends the call here; any other error still lets the rectangles be worked out
    // and is returned at the end.
    if (layers.err() == PF_Interrupt_CANCEL) {
        return layers.err();
    }

    const PF_LRect r =
        GrowRect(OutputBounds(params, input, iris, bounds, margin), params.aux_buffer_expansionL);
    PF_PreRenderOutput& output = *extra->output;
    // Joined with what the output already holds, where an empty rectangle counts for nothing.
    output.result_rect = UnionRect(output.result_rect, r);
    output.max_result_rect = UnionRect(output.max_result_rect, r);

    layers.ProbeThenCheckout(PARAM_LENS_DIRT_TEXTURE, kLensDirtProbeId, kLensDirtCheckoutId, &dirt);
    // The mask is asked for over the input's result, or over its full extent when the result is
    // empty.
    request.rect = ResultOrMax(input);
    layers.Checkout(PARAM_MASK_LAYER, kMaskCheckoutId, &mask);
    if (layers.err() == PF_Interrupt_CANCEL) {
        return layers.err();
    }
    if (MaskMissesInput(params, input, mask)) {
        output.result_rect = kEmptyRect;
        output.max_result_rect = kEmptyRect;
    }
    // The output may reach beyond the layer's own bounds, so the host is told it returns extra
    // pixels.
    output.flags = PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;
    return layers.err();
}
