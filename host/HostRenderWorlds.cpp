// The render side of the smart-render protocol: the worlds of the checked-out layers and of the
// output, made from the last pre-render's answers (CONVENTIONS.md).
#include <cmath>
#include <string>

#include "Host.h"
#include "HostSmartRender.h"

namespace host {

namespace {

// Each smart-render callback gets the effect's ProgPtr, treats it as the Host it was sent with,
// and passes the call on to that host's smart render with the host itself.
PF_Err CheckoutLayerPixelsCallback(PF_ProgPtr effect_ref, A_long checkout_id,
                                   PF_EffectWorld** pixels) {
    auto* host = static_cast<Host*>(effect_ref);
    return host->smart_render().CheckoutLayerPixels(*host, checkout_id, pixels);
}

PF_Err CheckinLayerPixelsCallback(PF_ProgPtr effect_ref, A_long checkout_id) {
    auto* host = static_cast<Host*>(effect_ref);
    return host->smart_render().CheckinLayerPixels(*host, checkout_id);
}

PF_Err CheckoutOutputCallback(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
    auto* host = static_cast<Host*>(effect_ref);
    return host->smart_render().CheckoutOutput(*host, output);
}

// A rectangle with zero or negative width or height is empty. For example, {5, 0, 5, 10} is empty
// because left equals right.
bool IsEmpty(const PF_LRect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// The downsample as a ratio. A zero numerator or denominator counts as full resolution: 1/2 gives
// 0.5, while 0/1 and 1/0 both give 1.0.
double Factor(const PF_RationalScale& scale) {
    return scale.num == 0 || scale.den == 0 ? 1.0 : static_cast<double>(scale.num) / scale.den;
}

// A world covering `rect` of the downsampled grid, each pixel the layer pixel under its centre.
std::unique_ptr<ScopedWorld> MakeLayerWorld(const LayerImage& image, const PF_LRect& rect,
                                            PF_PixelFormat format, const PF_InData& in_data,
                                            PF_Err* err) {
    // The world is exactly the rect's size. When making it fails, the code goes out through `err`
    // and null is returned, so the caller must check `err` rather than the pointer alone.
    auto world = std::make_unique<ScopedWorld>(rect.right - rect.left, rect.bottom - rect.top,
                                               format, false);
    if ((*err = world->err()) != PF_Err_NONE) {
        return nullptr;
    }
    (*world)->origin_x = rect.left;
    (*world)->origin_y = rect.top;
    // The world's origin is the rect's top-left, so world pixel (x, y) lies at (rect.left + x,
    // rect.top + y) of the downsampled grid, and each pixel is mapped back through the downsample.
    const double dx = Factor(in_data.downsample_x);
    const double dy = Factor(in_data.downsample_y);
    for (A_long y = 0; y < (*world)->height; ++y) {
        // The centre of downsampled row `rect.top + y` is divided by the factor and floored. For
        // example, dy = 0.5, rect.top = 10 and y = 0 give floor(10.5 / 0.5) = 21, which is layer
        // row 21.
        const auto ly = static_cast<A_long>(std::floor((rect.top + y + 0.5) / dy));
        for (A_long x = 0; x < (*world)->width; ++x) {
            const auto lx = static_cast<A_long>(std::floor((rect.left + x + 0.5) / dx));
            // Columns map the same way. Points that fall outside the layer's bounds come back from
            // At as transparent black, so extent beyond the image is filled.
            WritePixel(**world, format, x, y, image.At(lx, ly));
        }
    }
    return world;
}

// How a failure names the world of the layer behind parameter `index`.
std::string LayerWorldName(PF_ParamIndex index, const HostParams& params) {
    // Index 0 is the effect's input rather than a numbered layer parameter.
    if (index == 0) {
        return "the input layer's world";
    }
    // An index past the parameter list has no name, so the text stops after the number. For
    // example, parameter 2 named "Map" gives "the world of layer parameter 2 (Map)".
    const std::string name = index < params.count() ? params.at(index).name : "";
    return "the world of layer parameter " + std::to_string(index) +
           (name.empty() ? "" : " (" + name + ")");
}

}  // namespace

// A missing buffer, a point outside width x height, or a buffer shorter than width * height all
// give transparent black. Otherwise the pixel is read row by row at y * width + x.
PF_PixelFloat LayerImage::At(A_long x, A_long y) const {
    if (pixels == nullptr || x < 0 || y < 0 || x >= width || y >= height ||
        pixels->size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return PF_PixelFloat{0, 0, 0, 0};
    }
    return (*pixels)[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
}

// Depth 16 gives ARGB64 and 32 gives ARGB128. Any other value, 8 included, falls back to ARGB32.
PF_PixelFormat HostSmartRender::render_format() const {
    switch (render_depth) {
        case 16:
            return PF_PixelFormat_ARGB64;
        case 32:
            return PF_PixelFormat_ARGB128;
        default:
            return PF_PixelFormat_ARGB32;
    }
}

void HostSmartRender::NoteWorldFailure(PF_Err err, const std::string& what, A_long width,
                                       A_long height, PF_PixelFormat format) {
    // Only out-of-memory failures are noted, and only the first one in a render. BeginRender
    // empties the note, so each render reports its own first failure.
    if (err != PF_Err_OUT_OF_MEMORY || !failed_world.empty()) {
        return;
    }
    // The depth word is taken from the pixel format, so "float" means ARGB128, "16-bit" means
    // ARGB64, and anything else is called 8-bit.
    const char* depth = format == PF_PixelFormat_ARGB128  ? "float"
                        : format == PF_PixelFormat_ARGB64 ? "16-bit"
                                                          : "8-bit";
    failed_world =
        what + " of " + std::to_string(width) + "x" + std::to_string(height) + " (" + depth + ")";
}

PF_Err HostSmartRender::CheckoutLayerPixels(Host& host, A_long checkout_id,
                                            PF_EffectWorld** pixels) {
    const ScopedPhase phase(&host, "layer check-outs");
    // The fault set up for this callback, if any, comes first. It still runs through the lookup
    // below, so an out-of-memory fault is noted under the name and size of the world it stands
    // for.
    PF_Err err = host.CallbackResult("checkout_layer_pixels");
    // The layer must have been checked out under this id at pre-render.
    const LayerCheckout* checkout = nullptr;
    // The loop does not stop at the first match, so when an id was checked out twice without
    // error, the later record decides.
    for (const LayerCheckout& c : checkouts) {
        if (c.checkout_id == checkout_id && c.err == PF_Err_NONE) {
            checkout = &c;
        }
    }
    // The failure is noted before the argument checks so that it carries the layer's name and its
    // result-rect size at the render depth.
    if (checkout != nullptr) {
        const PF_LRect& r = checkout->result.result_rect;
        NoteWorldFailure(err, LayerWorldName(checkout->index, host.params()), r.right - r.left,
                         r.bottom - r.top, render_format());
    }
    // Only a success is turned into BAD_CALLBACK_PARAM. A fault set up for the callback keeps its
    // own code.
    if (!err && (pixels == nullptr || checkout == nullptr)) {
        err = PF_Err_BAD_CALLBACK_PARAM;
    }
    // The out pointer is cleared first, so every failing or empty call leaves the effect holding
    // null.
    if (pixels != nullptr) {
        *pixels = nullptr;
    }
    if (!err) {
        // Checking out the same id again before check-in returns the world already made rather
        // than building a second one.
        auto found = layer_worlds_.find(checkout_id);
        if (found == layer_worlds_.end()) {
            std::unique_ptr<ScopedWorld> world;
            // A parameter with no image, or an empty result rect, stores a null world. The call
            // then succeeds and hands back null.
            const LayerImage* image = LayerAt(checkout->index, host.params());
            if (image != nullptr && !IsEmpty(checkout->result.result_rect)) {
                world = MakeLayerWorld(*image, checkout->result.result_rect, render_format(),
                                       host.in_data(), &err);
                const PF_LRect& r = checkout->result.result_rect;
                NoteWorldFailure(err, LayerWorldName(checkout->index, host.params()),
                                 r.right - r.left, r.bottom - r.top, render_format());
            }
            // A world that failed is not stored, so a later checkout of the same id tries to make
            // it again.
            if (!err) {
                found = layer_worlds_.emplace(checkout_id, std::move(world)).first;
            }
        }
        if (!err && found->second != nullptr) {
            *pixels = found->second->get();
        }
    }
    // Every call is recorded, failures included. The flag is true only when a world was actually
    // handed out.
    pixel_checkouts.push_back({checkout_id, err, pixels != nullptr && *pixels != nullptr});
    return err;
}

PF_Err HostSmartRender::CheckinLayerPixels(Host& host, A_long checkout_id) {
    // A set-up fault returns before anything is recorded, so `checkins` lists only calls that got
    // past it.
    if (const PF_Err err = host.CallbackResult("checkin_layer_pixels")) {
        return err;
    }
    // The id is recorded even when it turns out to be unknown. A second check-in of the same id
    // finds nothing and fails.
    checkins.push_back(checkout_id);
    const auto found = layer_worlds_.find(checkout_id);
    if (found == layer_worlds_.end()) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Erasing destroys the ScopedWorld that the map owned.
    layer_worlds_.erase(found);
    return PF_Err_NONE;
}

PF_Err HostSmartRender::CheckoutOutput(Host& host, PF_EffectWorld** output) {
    // The phase is named like the layer check-outs, so an output failure is reported under the
    // same phase.
    const ScopedPhase phase(&host, "layer check-outs");
    const PF_LRect& r = last_result_rect;
    if (const PF_Err err = host.CallbackResult("checkout_output")) {
        // A set-up fault is noted as the output world, sized by the last pre-render's result rect.
        NoteWorldFailure(err, "the output world", r.right - r.left, r.bottom - r.top,
                         render_format());
        return err;
    }
    if (output == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The counter counts only calls that passed the fault and null checks.
    ++output_checkouts;
    *output = nullptr;
    // An empty answer of the pre-render has no output world: nothing to show is no failure.
    if (output_ == nullptr && !IsEmpty(last_result_rect)) {
        // Not cleared: what the effect does not write shows as the uncleared pattern.
        auto world = std::make_unique<ScopedWorld>(r.right - r.left, r.bottom - r.top,
                                                   render_format(), false);
        // On failure `output_` stays null, so a later call in the same render tries again.
        if (const PF_Err err = world->err()) {
            NoteWorldFailure(err, "the output world", r.right - r.left, r.bottom - r.top,
                             render_format());
            return err;
        }
        (*world)->origin_x = r.left;
        (*world)->origin_y = r.top;
        // The world is made once per render, and later check-outs return the same one.
        output_ = std::move(world);
    }
    if (output_ != nullptr) {
        *output = output_->get();
    }
    return PF_Err_NONE;
}

void HostSmartRender::BeginRender() {
    // Resets every world and record of the previous render. Layer worlds that were never checked
    // in are destroyed here, and `failed_world` starts empty again for this render's first
    // failure.
    layer_worlds_.clear();
    output_.reset();
    pixel_checkouts.clear();
    checkins.clear();
    output_checkouts = 0;
    failed_world.clear();
}

std::unique_ptr<ScopedWorld> HostSmartRender::EndRender() {
    // Layer worlds the effect left checked out are destroyed. The output is moved out, leaving
    // `output_` null until the next render.
    layer_worlds_.clear();
    return std::move(output_);
}

RenderAnswer SendRender(Host& host, const PreRenderAnswer& pre) {
    HostSmartRender& smart = host.smart_render();
    RenderAnswer answer;
    answer.prerender_err = pre.err;
    answer.err = pre.err;
    // The result rect comes from the pre-render even when it failed, when it is all zeros.
    answer.result_rect = smart.last_result_rect;
    // This runs before the early return, so a failed pre-render also clears the records of an
    // earlier render.
    smart.BeginRender();
    if (pre.err) {
        return answer;
    }
    PF_SmartRenderInput input = {};
    // The render asks for exactly what the last pre-render was asked for, at the render depth
    // rather than the pre-render's 8.
    input.output_request = smart.last_request;
    input.bitdepth = static_cast<A_short>(smart.render_depth);
    PF_SmartRenderCallbacks callbacks = {};
    callbacks.checkout_layer_pixels = CheckoutLayerPixelsCallback;
    callbacks.checkin_layer_pixels = CheckinLayerPixelsCallback;
    callbacks.checkout_output = CheckoutOutputCallback;
    // The extra points at locals, so it is valid only while Send runs.
    PF_SmartRenderExtra extra = {&input, &callbacks};
    answer.err = host.Send(PF_Cmd_SMART_RENDER, &extra);
    // EndRender runs whatever Send returned, so an output world the effect checked out comes back
    // even when the render failed.
    answer.output = smart.EndRender();
    answer.return_msg = host.out_data().return_msg;
    answer.failed_world = smart.failed_world;
    return answer;
}

RenderAnswer SendSmartRender(Host& host, const std::optional<PF_LRect>& request) {
    // One call covers both sends, so SendRender finds the records and result rect that this
    // pre-render left in the call's smart render.
    const ScopedRenderCall call(host);
    return SendRender(host, SendPreRender(host, request));
}

}  // namespace host
