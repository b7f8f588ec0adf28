// The two temporary worlds only the render makes: the masked glow source and the gamma-corrected
// iris, and their release.
#include <cmath>
#include <string>

#include "SmartRender.h"
#include "base/ErrorLog.h"
#include "render/PreRender.h"

namespace {

// Checks a layer back in when the caller did not, also when a missing suite throws.
class LayerCheckin {
  public:
    // Only stores the arguments; nothing is checked in until Now or the destructor runs.
    LayerCheckin(PF_InData* in_data, PF_SmartRenderExtra* extra, A_long checkout_id)
        : in_data_(in_data), extra_(extra), checkout_id_(checkout_id) {}
    // Checks the layer in only if Now was not called, so a layer is never checked in twice.
    ~LayerCheckin() {
        if (!done_) {
            Now();
        }
    }
    LayerCheckin(const LayerCheckin&) = delete;
    LayerCheckin& operator=(const LayerCheckin&) = delete;

    // `done_` is set before the callback runs, so the destructor never repeats the check-in,
    // whatever the callback returns.
    PF_Err Now() {
        done_ = true;
        return extra_->cb->checkin_layer_pixels(in_data_->effect_ref, checkout_id_);
    }

  private:
    PF_InData* in_data_;
    PF_SmartRenderExtra* extra_;
    A_long checkout_id_;
    bool done_ = false;
};

// A success or a user cancel is not an allocation failure and is not logged. Any other code is
// logged with the source world's dimensions.
void LogAllocationFailure(const char* world_name, const PF_EffectWorld& source, PF_Err err,
                          PF_InData* in_data) {
    if (err == PF_Err_NONE || err == PF_Interrupt_CANCEL) {
        return;
    }
    LogError(std::string("error on allocating ") + world_name + " of dims " +
                 std::to_string(source.width) + ", " + std::to_string(source.height) +
                 ", err code of " + std::to_string(err),
             in_data);
}

// The offset places the mask relative to the input: a mask at origin_x 10 over an input at
// origin_x 4 gives an offset.h of 6. Luminance mode sets the luminance flag, any other mode passes
// no flag, and the invert option adds the inverted flag on top.
PF_MaskWorld MatteMask(const RenderParams& p) {
    PF_MaskWorld mask = {};
    mask.mask = *p.matte_layer_worldP;
    mask.offset.h = p.matte_layer_worldP->origin_x - p.input_worldP->origin_x;
    mask.offset.v = p.matte_layer_worldP->origin_y - p.input_worldP->origin_y;
    mask.what_is_mask =
        p.mask_modeE == MASK_MODE_LUMINANCE ? PF_MaskFlag_LUMINANCE : PF_MaskFlag_NONE;
    if (p.mask_invertB) {
        mask.what_is_mask |= PF_MaskFlag_INVERTED;
    }
    return mask;
}

}  // namespace

PF_Err CreateMatteWorld(PF_InData* in_data, PF_OutData* /*out_data*/, RenderParams* p,
                        PF_SmartRenderExtra* extra) {
    // Declared before anything can fail, so the mask layer goes back to the host even if a suite
    // lookup throws.
    LayerCheckin checkin(in_data, extra, kMaskCheckoutId);
    PF_Err err = PF_Err_NONE;
    {
        // The suites live only inside this block and are released before the explicit check-in
        // below.
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        const PF_WorldSuite2* world_suite = suites.Get<PF_WorldSuite2>();
        PF_EffectWorld* input = p->input_worldP;
        // A cleared world the size of the input, in the output's pixel format.
        err = world_suite->PF_NewWorld(in_data->effect_ref, input->width, input->height, true,
                                       p->pixel_format, &p->matte_world);
        if (!err) {
            const PF_CompositeMode mode = {PF_Xfer_COPY, 0, 255, false, 0};
            const PF_MaskWorld mask = MatteMask(*p);
            // Only the input's extent hint is copied, placed at 0,0 of the matte world, with a
            // full-opacity copy through the mask.
            const PF_Rect source_rect = input->extent_hint;
            err = suites.WorldTransformSuite1()->transfer_rect(
                in_data->effect_ref, in_data->quality, 0, in_data->field, &source_rect, input,
                &mode, &mask, 0, 0, &p->matte_world);
            // The matte world takes the input's origin, so later origin offsets treat it exactly
            // like the input it replaces.
            p->glow_source_worldP = &p->matte_world;
            p->matte_world.origin_x = input->origin_x;
            p->matte_world.origin_y = input->origin_y;
        } else {
            LogAllocationFailure("matte_world", *input, err, in_data);
        }
    }
    const PF_Err checkin_err = checkin.Now();
    // Cleared once checked in, because the mask pixels are no longer the render's to read.
    p->matte_layer_worldP = nullptr;
    return err ? err : checkin_err;
}

PF_Err CreateIrisGammaWorld(PF_InData* in_data, PF_OutData* /*out_data*/, RenderParams* p,
                            PF_SmartRenderExtra* extra) {
    // No iris layer (the glow-input view may still run the driver): nothing to correct.
    if (p->iris_worldP == nullptr) {
        return PF_Err_NONE;
    }
    LayerCheckin checkin(in_data, extra, kIrisCheckoutId);
    PF_Err err = PF_Err_NONE;
    {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        const PF_WorldSuite2* world_suite = suites.Get<PF_WorldSuite2>();
        PF_EffectWorld* iris = p->iris_worldP;
        PF_EffectWorld& gamma = p->iris_gamma_world;
        // The gamma world has the iris layer's size and the output's pixel format, and is cleared.
        err = world_suite->PF_NewWorld(in_data->effect_ref, iris->width, iris->height, true,
                                       p->pixel_format, &gamma);
        // The geometry is copied whether or not the allocation succeeded. ReleaseCPU disposes a
        // world only when its data pointer is set.
        gamma.extent_hint = iris->extent_hint;
        gamma.width = iris->width;
        gamma.height = iris->height;
        gamma.origin_x = iris->origin_x;
        gamma.origin_y = iris->origin_y;
        // The helper logs only real failures, not success or a cancel.
        LogAllocationFailure("iris_gamma_world", *iris, err, in_data);
        // Only 8-bit and 32-bit pixels are converted; any other depth leaves the new world as it
        // was allocated.
        if (!err && p->bit_depth == 8) {
            err = suites.Get<PF_Iterate8Suite1>()->iterate(
                in_data, 0, iris->height, iris, nullptr, &p->scene_gammaF, IrisGammaPixel8, &gamma);
        } else if (!err && p->bit_depth == 32) {
            err = suites.Get<PF_iterateFloatSuite1>()->iterate(
                in_data, 0, iris->height, iris, nullptr, &p->scene_gammaF, IrisGammaPixelF, &gamma);
        }
    }
    const PF_Err checkin_err = checkin.Now();
    // Once checked in, the layer's pixels are no longer available, so the pointer moves to the
    // gamma world on failure too.
    p->iris_worldP = &p->iris_gamma_world;
    return err ? err : checkin_err;
}

// Raises each colour channel to the scene gamma and keeps alpha. With a gamma of 2.2, a channel of
// 128 gives (128/255)^2.2 ≈ 0.2195; times 255 that is 55.98, which the cast truncates to 55. A
// result of 1 or more becomes 255, and a result of 0 or less, or NaN, becomes 0.
PF_Err IrisGammaPixel8(void* refcon, A_long /*x*/, A_long /*y*/, PF_Pixel8* in, PF_Pixel8* out) {
    // A null argument returns success and leaves the output pixel untouched.
    if (refcon == nullptr || in == nullptr || out == nullptr) {
        return PF_Err_NONE;
    }
    const double g = *static_cast<const float*>(refcon);
    const auto channel = [g](A_u_char c) {
        double v = std::pow(c / 255.0, g);
        if (v >= 1.0) {
            v = 1.0;
        } else if (!(v > 0.0)) {
            v = 0.0;
        }
        return static_cast<A_u_char>(v * 255.0);
    };
    out->alpha = in->alpha;
    out->red = channel(in->red);
    out->green = channel(in->green);
    out->blue = channel(in->blue);
    return PF_Err_NONE;
}

PF_Err IrisGammaPixelF(void* refcon, A_long /*x*/, A_long /*y*/, PF_PixelFloat* in,
                       PF_PixelFloat* out) {
    if (refcon == nullptr || in == nullptr || out == nullptr) {
        return PF_Err_NONE;
    }
    const float g = *static_cast<const float*>(refcon);
    // A negative (or NaN) channel has no real power; it counts as black.
    const auto channel = [g](float c) { return std::pow(c > 0.0f ? c : 0.0f, g); };
    // Float channels are not clamped above, so a value over 1 grows: a channel of 2 with a gamma
    // of 2.2 becomes about 4.59.
    out->alpha = in->alpha;
    out->red = channel(in->red);
    out->green = channel(in->green);
    out->blue = channel(in->blue);
    return PF_Err_NONE;
}

// Disposes only the worlds whose data pointer is set. `err` keeps the first failing code and
// `err2` the last disposal's code; both go into the log line.
PF_Err ReleaseCPU(RenderParams* p, PF_InData* in_data, PF_OutData* /*out_data*/) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const PF_WorldSuite2* world_suite = suites.Get<PF_WorldSuite2>();
    PF_Err err = PF_Err_NONE;
    PF_Err err2 = PF_Err_NONE;
    // The second world is still disposed when the first disposal fails.
    for (PF_EffectWorld* world : {&p->matte_world, &p->iris_gamma_world}) {
        if (world->data != nullptr) {
            err2 = world_suite->PF_DisposeWorld(in_data->effect_ref, world);
            if (!err) {
                err = err2;
            }
        }
    }
    if (err) {
        LogError("Error on ReleaseCPU: " + std::to_string(err) + ", err2: " + std::to_string(err2),
                 in_data);
    }
    return err;
}
