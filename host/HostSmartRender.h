// The stand-in host's side of the smart-render protocol: the layers behind the layer parameters,
// the pre-render extra with its callbacks, and a record of what the effect asked for. The
// coordinates and units are those of CONVENTIONS.md.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sdk/HostSDK.h"

namespace host {

class Host;
class HostParams;

// An image a layer delivers, in full-resolution pixels with its top-left pixel at (0, 0). Its
// extent is all it can deliver (an earlier effect may reach beyond the bounds); by default the
// bounds.
struct LayerImage {
    A_long width = 0;
    A_long height = 0;
    std::optional<PF_LRect> extent;

    PF_LRect Extent() const { return extent.value_or(PF_LRect{0, 0, width, height}); }
};

// One checkout_layer call as the effect made it and as the host answered it.
struct LayerCheckout {
    PF_ParamIndex index;
    A_long checkout_id;
    PF_RenderRequest request;
    A_long what_time;
    A_long time_step;
    A_u_long time_scale;
    PF_CheckoutResult result;
    PF_Err err;
};

class HostSmartRender {
  public:
    // The layer the effect is applied to: the input, index 0.
    void SetOwnLayer(const LayerImage& image) { own_layer_ = image; }
    const LayerImage& own_layer() const { return own_layer_; }

    // What a layer parameter holds: an image, or none (nullopt). A parameter never set holds its
    // default: the effect's own layer or none.
    void SetLayer(PF_ParamIndex index, const std::optional<LayerImage>& image) {
        chosen_[index] = image;
    }
    // The image behind a layer parameter, or null when it holds none or is no layer parameter.
    const LayerImage* LayerAt(PF_ParamIndex index, const HostParams& params) const;

    // Whether the pre-render extra carries the render-cache key callback.
    bool offer_guid_mix_in = true;

    // What the effect did during the last pre-render.
    std::vector<LayerCheckout> checkouts;
    std::vector<std::vector<uint8_t>> mix_ins;

    // The callbacks' work.
    PF_Err CheckoutLayer(Host& host, PF_ParamIndex index, A_long checkout_id,
                         const PF_RenderRequest* request, A_long what_time, A_long time_step,
                         A_u_long time_scale, PF_CheckoutResult* result);

  private:
    LayerImage own_layer_;
    std::map<PF_ParamIndex, std::optional<LayerImage>> chosen_;
};

// A layer's extent in pixels at the current downsample: its edges scaled and rounded outward.
PF_LRect ScaledExtent(const PF_LRect& extent, const PF_InData& in_data);

struct PreRenderAnswer {
    PF_Err err;
    PF_PreRenderOutput output;
};

// Sends SMART_PRE_RENDER for the effect's own layer: sets the in data's size to the layer's,
// asks for `request` (by default the whole layer at the current downsample) and starts the
// output from `output`. The check-outs and mix-ins are recorded in the host's smart render.
PreRenderAnswer SendPreRender(Host& host, const std::optional<PF_LRect>& request = std::nullopt,
                              const PF_PreRenderOutput& output = PF_PreRenderOutput{});

}  // namespace host
