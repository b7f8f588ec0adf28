// The stand-in host's side of the smart-render protocol: the layers behind the layer parameters,
// the pre-render extra with its callbacks, and a record of what the effect asked for. The
// coordinates and units are those of CONVENTIONS.md.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HostWorlds.h"
#include "sdk/HostSDK.h"

namespace host {

class Host;
class HostParams;

// An image a layer delivers, in full-resolution pixels with its top-left pixel at (0, 0). Its
// extent is all it can deliver (an earlier effect may reach beyond the bounds); by default the
// bounds.
// `pixels` holds width x height float ARGB pixels row by row from the top (transparent black
// when absent); pixels of the extent outside the bounds are transparent black.
struct LayerImage {
    LayerImage() = default;
    LayerImage(A_long w, A_long h, std::optional<PF_LRect> e = std::nullopt,
               std::shared_ptr<const std::vector<PF_PixelFloat>> p = nullptr)
        : width(w), height(h), extent(e), pixels(std::move(p)) {}

    A_long width = 0;
    A_long height = 0;
    std::optional<PF_LRect> extent;
    std::shared_ptr<const std::vector<PF_PixelFloat>> pixels;

    PF_LRect Extent() const { return extent.value_or(PF_LRect{0, 0, width, height}); }
    // The pixel at (x, y) of the layer's full-resolution grid.
    PF_PixelFloat At(A_long x, A_long y) const;
};

// One checkout_layer_pixels call of a render and what it gave.
struct PixelCheckout {
    A_long checkout_id;
    PF_Err err;
    bool world;  // false: the layer had nothing to deliver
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
    PF_RenderRequest last_request = {};
    PF_LRect last_result_rect = {};

    // The depth of the render's worlds: 8, 16 or 32 (float).
    int render_depth = 8;
    PF_PixelFormat render_format() const;

    // What the effect did during the last render.
    std::vector<PixelCheckout> pixel_checkouts;
    std::vector<A_long> checkins;
    int output_checkouts = 0;
    // The first world of the render the host could not make for want of memory (the callback
    // answered PF_Err_OUT_OF_MEMORY), as "the output world of 64x48 (float)"; empty for none.
    std::string failed_world;
    // Notes a world that could not be made when `err` says memory ran out; the first one stays.
    void NoteWorldFailure(PF_Err err, const std::string& what, A_long width, A_long height,
                          PF_PixelFormat format);

    // The callbacks' work.
    PF_Err CheckoutLayer(Host& host, PF_ParamIndex index, A_long checkout_id,
                         const PF_RenderRequest* request, A_long what_time, A_long time_step,
                         A_u_long time_scale, PF_CheckoutResult* result);
    PF_Err CheckoutLayerPixels(Host& host, A_long checkout_id, PF_EffectWorld** pixels);
    PF_Err CheckinLayerPixels(Host& host, A_long checkout_id);
    PF_Err CheckoutOutput(Host& host, PF_EffectWorld** output);

    // Takes the layers and settings of `other`, not its records: the start of one call.
    void CopySetUp(const HostSmartRender& other);
    // Takes the records of a finished call (its worlds stay with it).
    void TakeRecords(HostSmartRender& call);

    // Starts a render: forgets the last render's worlds and records.
    void BeginRender();
    // Ends it: the layer worlds go back to the host, the output world to the caller.
    std::unique_ptr<ScopedWorld> EndRender();

  private:
    LayerImage own_layer_;
    std::map<PF_ParamIndex, std::optional<LayerImage>> chosen_;
    // Checked-out layer worlds by checkout id (null: the layer delivered nothing).
    std::map<A_long, std::unique_ptr<ScopedWorld>> layer_worlds_;
    std::unique_ptr<ScopedWorld> output_;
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

struct RenderAnswer {
    PF_Err prerender_err = PF_Err_NONE;
    PF_Err err = PF_Err_NONE;  // the pre-render's code when it failed, else the render's
    PF_LRect result_rect = {};
    std::unique_ptr<ScopedWorld> output;  // null when the effect checked out no output
    std::string return_msg;               // the effect's message in the render's out data
    std::string failed_world;             // see HostSmartRender::failed_world
};

// What one frame's calls own, so that calls on several threads share nothing but the host's
// set-up.
struct RenderCallState {
    PF_InData in_data{};
    PF_OutData out_data{};
    HostSmartRender smart;
};

// The calls of one frame on this thread: while it lives, the host's in data, out data and
// smart-render records on this thread are the frame's own, so that frames rendered on several
// threads at once share only the host's set-up. At its end the records become the host's.
class ScopedRenderCall {
  public:
    explicit ScopedRenderCall(Host& host);
    ~ScopedRenderCall();
    ScopedRenderCall(const ScopedRenderCall&) = delete;
    ScopedRenderCall& operator=(const ScopedRenderCall&) = delete;

  private:
    Host& host_;
    std::unique_ptr<RenderCallState> state_;
};

// Runs SMART_RENDER at the host's render depth from `pre`, the answer of the pre-render this
// thread sent last, as a host renders a frame once its pre-render has answered: the worlds are
// made from that pre-render's check-outs and result. Sends nothing when the pre-render failed
// (the answer carries its code). It opens no call of its own, so that it finds the pre-render's
// records: send both inside one ScopedRenderCall.
RenderAnswer SendRender(Host& host, const PreRenderAnswer& pre);

// Runs SMART_PRE_RENDER (as SendPreRender) and SMART_RENDER from its answer (as SendRender) in
// one call, as a host renders one frame of the effect's own layer.
RenderAnswer SendSmartRender(Host& host, const std::optional<PF_LRect>& request = std::nullopt);

}  // namespace host
