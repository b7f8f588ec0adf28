/*
 * Decides from the view mode and from which layers are present whether a diagnostic view replaces
 * the glow: the lens dirt input through IterateOutput, the iris layer over black, or a warning of
 * several lines. Each branch that writes the output sets skip_glowB; a fall-through returns
 * PF_Err_NONE and leaves the flag as it was. Warnings are drawn line by line through DrawString,
 * each line at the next entry of kLineOffsets, and the first line also darkens the frame.
 */
#include "Views.h"

#include <string>

#include "CpuComposite.h"
#include "LensDirt.h"
#include "TextOverlay.h"

namespace {

constexpr double kLineOffsets[] = {0, 40, 80, 120};
constexpr double kTextSize = 1;
constexpr const char* kWarningTitle = "Orvane warning:";
constexpr const char* kViewRequest = "User requested to view ";
constexpr const char* kNoIris = "but no iris layer supplied.";
constexpr const char* kNoLensDirt = "but no lens dirt layer supplied.";
constexpr const char* kIrisForMatte = "Iris required to produce matte for lens dirt";

// How a warning reacts to a line that could not be drawn.
enum class OnFailure { kDrawTheRest, kStop };

PF_Err DrawWarning(RenderParams* params, PF_InData* in_data, PF_OutData* out_data,
                   const std::string (&lines)[4], int count, OnFailure on_failure) {
    for (int i = 0; i < count; ++i) {
        const PF_Err err = DrawString(params, in_data, out_data, lines[i], params->output_worldP,
                                      kLineOffsets[i], kTextSize);
        if (err && on_failure == OnFailure::kStop) {
            return err;
        }
    }
    return PF_Err_NONE;
}

// The iris layer in front of opaque black, at its own position.
PF_Err ShowIris(RenderParams* params, PF_InData* in_data) {
    PF_EffectWorld* out = params->output_worldP;
    const PF_EffectWorld* iris = params->iris_worldP;
    // The fill is optional; without it the iris is composited over whatever the output already
    // holds. A null rectangle fills the whole world.
    if (in_data->utils != nullptr && in_data->utils->fill != nullptr) {
        const PF_Pixel opaque_black = {255, 0, 0, 0};
        in_data->utils->fill(in_data->effect_ref, &opaque_black, nullptr, out);
    }
    PF_CompositeMode mode = {};
    mode.xfer = PF_Xfer_IN_FRONT;
    mode.opacity = 255;
    const AEGP_SuiteHandler suites(in_data->pica_basicP);
    // The offset aligns the two worlds by their origins; an iris origin_x of 10 against an output
    // origin_x of 4 places the iris at x 6.
    return suites.WorldTransformSuite1()->transfer_rect(
        in_data->effect_ref, in_data->quality, 0, in_data->field, &iris->extent_hint, iris, &mode,
        nullptr, iris->origin_x - out->origin_x, iris->origin_y - out->origin_y, out);
}

}  // namespace

PF_Err HandleLensDirtViews(RenderParams* params, PF_InData* in_data, PF_OutData* out_data) {
    const int32_t v = params->view_modeE;
    if (v == VIEW_LENS_DIRT_INPUT && params->lens_dirt_worldP != nullptr) {
        params->skip_glowB = true;
        return IterateOutput(in_data, params, nullptr, &params->lens_dirt_refcon, DirtViewPixel8,
                             DirtViewPixelF);
    }
    // The texture is asked for first: without it the matted view has nothing to show either way.
    if (params->lens_dirt_worldP == nullptr && v != VIEW_LENS_DIRT_MATTE) {
        // Every view other than the input, the final result included, is labelled as the matted
        // view.
        const std::string what = v == VIEW_LENS_DIRT_INPUT ? "lens dirt," : "lens dirt matted,";
        const std::string lines[4] = {kWarningTitle, std::string(kViewRequest) + what, kNoLensDirt};
        // The fourth entry stays empty and is not drawn. Draw errors are dropped, and the handler
        // reports success.
        DrawWarning(params, in_data, out_data, lines, 3, OnFailure::kDrawTheRest);
        params->skip_glowB = true;
        return PF_Err_NONE;
    }
    // Reached only when the dirt layer is present or the view is the matte view, and never for the
    // input view.
    if (params->glow_modeE == GLOW_MODE_LENS_IRIS && params->iris_worldP == nullptr &&
        v != VIEW_LENS_DIRT_INPUT) {
        const std::string what =
            v == VIEW_LENS_DIRT_MATTE ? "lens dirt matte," : "lens dirt matted,";
        const std::string lines[4] = {kWarningTitle, std::string(kViewRequest) + what, kNoIris,
                                      kIrisForMatte};
        DrawWarning(params, in_data, out_data, lines, 4, OnFailure::kDrawTheRest);
        params->skip_glowB = true;
        return PF_Err_NONE;
    }
    // No view of this kind applies, so skip_glowB is left unchanged.
    return PF_Err_NONE;
}

PF_Err HandleIrisViews(RenderParams* params, PF_InData* in_data, PF_OutData* out_data) {
    const int32_t v = params->view_modeE;
    if (v == VIEW_IRIS && params->iris_worldP != nullptr) {
        params->skip_glowB = true;
        return ShowIris(params, in_data);
    }
    // The final result also needs the iris, so it gets the same warning as the iris view.
    if ((v == VIEW_IRIS || v == VIEW_FINAL_RESULT) && params->iris_worldP == nullptr) {
        const std::string what = v == VIEW_IRIS ? "User requested to view iris input,"
                                                : "User requested to view final result,";
        const std::string lines[4] = {kWarningTitle, what, kNoIris};
        params->skip_glowB = true;
        // Unlike the lens dirt warnings, the first line that fails ends the warning, and its error
        // is returned.
        return DrawWarning(params, in_data, out_data, lines, 3, OnFailure::kStop);
    }
    return PF_Err_NONE;
}
