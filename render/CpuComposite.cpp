/*
 * Runs the CPU compositing steps of a render: compositing the lens dirt, un-premultiplying the
 * output by its brightest channel, and laying the source over the output with a screen or add
 * blend. Each step works on params->output_worldP through the host's iterate or world-transfer
 * suites, chosen by bit depth. Any error other than a user cancel is written to the error log with
 * the step's name and then returned unchanged.
 */
#include "CpuComposite.h"

#include <algorithm>
#include <string>

#include "LensDirt.h"
#include "base/ErrorLog.h"

namespace {

// A cancel is the user's wish, not a failure worth a log line.
PF_Err Logged(PF_Err err, const char* step, const PF_InData* in_data) {
    // Only logs; the caller gets err back unchanged.
    if (err != PF_Err_NONE && err != PF_Interrupt_CANCEL) {
        LogError(std::string("Error on ") + step + ": " + std::to_string(err), in_data);
    }
    return err;
}

}  // namespace

// Iterates rows 0 to the output height (no rows without an output world), with fn8 for 8-bit and
// fn_float for every other depth; src may be null.
PF_Err IterateOutput(PF_InData* in_data, RenderParams* params, PF_EffectWorld* src, void* refcon,
                     PF_IteratePixel8Func fn8, PF_IteratePixelFloatFunc fn_float) {
    const AEGP_SuiteHandler suites(in_data->pica_basicP);
    PF_EffectWorld* out = params->output_worldP;
    const A_long height = out != nullptr ? out->height : 0;
    if (params->bit_depth == 8) {
        return suites.Get<PF_Iterate8Suite1>()->iterate(in_data, 0, height, src, nullptr, refcon,
                                                        fn8, out);
    }
    return suites.Get<PF_iterateFloatSuite1>()->iterate(in_data, 0, height, src, nullptr, refcon,
                                                        fn_float, out);
}

PF_Err CompLensDirt(PF_InData* in_data, PF_OutData* /*out_data*/, RenderParams* params) {
    // Views that show neither the dirt nor the final result leave the output untouched.
    const int32_t view = params->view_modeE;
    if (view != VIEW_FINAL_RESULT && view != VIEW_LENS_DIRT_MATTE &&
        view != VIEW_LENS_DIRT_MATTED) {
        return PF_Err_NONE;
    }
    return Logged(IterateOutput(in_data, params, nullptr, &params->lens_dirt_refcon, LensDirtPixel8,
                                LensDirtPixelF),
                  "CompLensDirt", in_data);
}

// Divides colour by its largest channel and makes that the alpha, ignoring input alpha; (128, 64,
// 0) gives colour (255, 127, 0) after truncation and alpha 128. Black stays black with alpha 0.
PF_Err UnmultPixel8(void* /*refcon*/, A_long /*x*/, A_long /*y*/, PF_Pixel8* in, PF_Pixel8* out) {
    double c[3] = {in->red / 255.0, in->green / 255.0, in->blue / 255.0};
    const double m = std::max({c[0], c[1], c[2]});
    if (m > 0) {
        for (double& v : c) {
            v = std::clamp(v / m, 0.0, 1.0);
        }
    }
    out->red = static_cast<A_u_char>(c[0] * 255);
    out->green = static_cast<A_u_char>(c[1] * 255);
    out->blue = static_cast<A_u_char>(c[2] * 255);
    out->alpha = static_cast<A_u_char>(m * 255);
    return PF_Err_NONE;
}

// Reads the input pixel, and keeps alpha within 0..1 so that negative colours make no negative
// alpha.
PF_Err UnmultPixelF(void* /*refcon*/, A_long /*x*/, A_long /*y*/, PF_PixelFloat* in,
                    PF_PixelFloat* out) {
    const float m = std::max({in->red, in->green, in->blue});
    // Alpha is capped at 1: (0.5, 0.25, 0) gives alpha 0.5 and colour (1, 0.5, 0), while (2, 1, 0)
    // keeps its colour with alpha 1.
    const float a = m > 0 ? std::min(m, 1.0f) : 0.0f;
    // The copy is needed because DoUnmult passes the output as the source, so in and out can be
    // the same pixel.
    const PF_PixelFloat src = *in;
    out->alpha = a;
    out->red = a != 0 ? src.red / a : src.red;
    out->green = a != 0 ? src.green / a : src.green;
    out->blue = a != 0 ? src.blue / a : src.blue;
    return PF_Err_NONE;
}

PF_Err DoUnmult(PF_InData* in_data, PF_OutData* /*out_data*/, RenderParams* params) {
    // Depths other than 8 and 32 are left untouched.
    if (params->bit_depth != 8 && params->bit_depth != 32) {
        return PF_Err_NONE;
    }
    return Logged(
        IterateOutput(in_data, params, params->output_worldP, nullptr, UnmultPixel8, UnmultPixelF),
        "DoUnmult", in_data);
}

PF_Err CompSource(PF_InData* in_data, PF_OutData* /*out_data*/, RenderParams* params) {
    PF_CompositeMode mode = {};
    // Every blend mode other than Add composites with Screen.
    mode.xfer = params->blend_modeE == BLEND_MODE_ADD ? PF_Xfer_ADD : PF_Xfer_SCREEN;
    mode.rand_seed = 0;
    mode.opacity = params->source_opacity_u8;
    mode.rgb_only = false;
    mode.opacitySu = 0;
    const AEGP_SuiteHandler suites(in_data->pica_basicP);
    const PF_EffectWorld* input = params->input_worldP;
    PF_EffectWorld* output = params->output_worldP;
    // The input's origin relative to the output's places the source where it sits when the two
    // worlds start at different origins; 0 when either is missing.
    const A_long dest_x =
        input != nullptr && output != nullptr ? input->origin_x - output->origin_x : 0;
    const A_long dest_y =
        input != nullptr && output != nullptr ? input->origin_y - output->origin_y : 0;
    const PF_Err err = suites.WorldTransformSuite1()->transfer_rect(
        in_data->effect_ref, in_data->quality, 0, in_data->field,
        input != nullptr ? &input->extent_hint : nullptr, input, &mode, nullptr, dest_x, dest_y,
        output);
    return Logged(err, "CompSource", in_data);
}
