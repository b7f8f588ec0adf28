// The Reset buttons: each puts its group's values back to the registered defaults as one undo
// step, then flags and pushes every parameter of its range so the panel redraws them.
#include <initializer_list>

#include "AegpHold.h"
#include "ChangeActions.h"
#include "base/Params.h"

namespace {

// Popup, checkbox and slider defaults are stored as doubles too. SetChangedValue truncates them
// back to whole numbers.
struct ResetValue {
    int index;
    double value;
};

// `values` are written in the order listed. Every index in the inclusive range first_pushed to
// last_pushed is then flagged and pushed. That range can include parameters with no default here,
// such as PARAM_IRIS_LAYER or PARAM_GAMMA_INFO, which are redrawn unchanged.
struct Reset {
    int button;
    const char* undo_name;
    std::initializer_list<ResetValue> values;
    int first_pushed;
    int last_pushed;
};

// Each button is looked up by a linear scan. If a button were listed twice, the last entry would
// win. The tint colours are not listed because SetChangedValue skips colour parameters; ResetGroup
// sets them separately.
const Reset kResets[] = {
    {PARAM_RESET_MAIN,
     "Orvane Reset Main",
     {{PARAM_GLOW_MODE, GLOW_MODE_EXPONENTIAL},
      {PARAM_BLEND_MODE, BLEND_MODE_SCREEN},
      {PARAM_RADIUS, 1000.0},
      {PARAM_EXPOSURE, 1.0}},
     PARAM_GLOW_MODE,
     PARAM_EXPOSURE},
    {PARAM_RESET_INPUT,
     "Orvane Reset Input",
     {{PARAM_THRESHOLD, 0.0},
      {PARAM_THRESHOLD_SMOOTH, 0.0},
      {PARAM_SATURATION_BIAS, 0.0},
      {PARAM_MASK_MODE, MASK_MODE_ALPHA},
      {PARAM_MASK_INVERT, 0}},
     PARAM_THRESHOLD,
     PARAM_INPUT_MASKING_GROUP_END},
    {PARAM_RESET_IRIS,
     "Orvane Reset Iris",
     {{PARAM_IRIS_SAMPLING_QUALITY, IRIS_SAMPLING_STANDARD},
      {PARAM_IRIS_ITERATIONS, 10},
      {PARAM_RADII_EASING, 90.0}},
     PARAM_IRIS_LAYER,
     PARAM_RADII_EASING},
    {PARAM_RESET_GAMMA,
     "Orvane Reset Gamma",
     {{PARAM_AUTO_DETECT_GAMMA, 1}, {PARAM_GAMMA_CORRECTION, 100.0}},
     PARAM_AUTO_DETECT_GAMMA,
     PARAM_GAMMA_INFO},
    {PARAM_RESET_ASPECT_RATIO,
     "Orvane Reset Aspect Ratio",
     {{PARAM_ASPECT_RATIO, 1.0}, {PARAM_ENABLE_ANGLE, 0}, {PARAM_ASPECT_ANGLE, 0}},
     PARAM_ASPECT_RATIO,
     PARAM_ASPECT_ANGLE},
    {PARAM_RESET_ABERRATION,
     "Orvane Reset Chromatic Aberration",
     {{PARAM_ENABLE_PIXEL_ABERRATION, 0},
      {PARAM_ABERRATION_CHANNELS, ABERRATION_MODE_R_B},
      {PARAM_PIXEL_OFFSET, 1.0},
      {PARAM_ENABLE_GLOW_ABERRATION, 0},
      {PARAM_MULTIPLY_RED, 80.0},
      {PARAM_MULTIPLY_GREEN, 100.0},
      {PARAM_MULTIPLY_BLUE, 120.0}},
     PARAM_ENABLE_PIXEL_ABERRATION,
     PARAM_MULTIPLY_BLUE},
    {PARAM_RESET_TINT,
     "Orvane Reset Tint",
     {{PARAM_TINT_MODE, TINT_MODE_NONE},
      {PARAM_TINT_BLEND_MODE, TINT_BLEND_MULTIPLY},
      {PARAM_TINT_STRENGTH, 100.0}},
     PARAM_TINT_MODE,
     PARAM_TINT_STRENGTH},
    {PARAM_RESET_TONE_MAPPING,
     "Orvane Reset Tone Mapping",
     {{PARAM_TONE_MAPPING_OPERATION, TONEMAP_MODE_NONE}, {PARAM_TONE_MAPPING_MIX, 100.0}},
     PARAM_TONE_MAPPING_OPERATION,
     PARAM_TONE_MAPPING_MIX},
    {PARAM_RESET_LENS_DIRT,
     "Orvane Reset Lens Dirt Texture",
     {{PARAM_LENS_DIRT_OPACITY, 100.0},
      {PARAM_INHERIT_GLOW_COLOR, 0.0},
      {PARAM_MATTE_EXPOSURE, 0.0},
      {PARAM_MATTE_GAMMA, 1.0},
      {PARAM_REPEAT_EDGES, 1}},
     PARAM_LENS_DIRT_OPACITY,
     PARAM_REPEAT_EDGES},
    {PARAM_RESET_QUALITY,
     "Orvane Reset Quality",
     {{PARAM_QUALITY_PRESET, QUALITY_PRESET_MEDIUM},
      {PARAM_QUALITY_PRESET_IRIS, QUALITY_PRESET_MEDIUM},
      {PARAM_RESOLUTION, 75.0},
      {PARAM_STEPS_MULTIPLIER, 0.5},
      {PARAM_GLOW_ITERATIONS, 8.0},
      {PARAM_BUFFER_EXPANSION_MODE, BUFFER_EXPANSION_AUTO},
      {PARAM_AUX_BUFFER_EXPANSION, 0}},
     PARAM_QUALITY_PRESET,
     PARAM_AUX_BUFFER_EXPANSION},
};

// Red, green and blue of the tint colours' defaults; the user's alpha stays.
void ResetColor(PF_ParamDef* def, A_u_char red, A_u_char green, A_u_char blue) {
    // Only the three channels are written; alpha keeps the user's value.
    def->u.cd.value.red = red;
    def->u.cd.value.green = green;
    def->u.cd.value.blue = blue;
    def->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
}

}  // namespace

// Only five parameter types are written and flagged; any other type is left untouched and
// unflagged. Integer types truncate toward zero, so 2.9 becomes 2.
void SetChangedValue(PF_ParamDef* def, double value) {
    switch (def->param_type) {
        case PF_Param_FLOAT_SLIDER:
            def->u.fs_d.value = value;
            break;
        case PF_Param_POPUP:
            def->u.pd.value = static_cast<A_long>(value);
            break;
        case PF_Param_CHECKBOX:
            def->u.bd.value = static_cast<A_long>(value);
            break;
        case PF_Param_SLIDER:
            def->u.sd.value = static_cast<A_long>(value);
            break;
        case PF_Param_ANGLE:
            // Angles are 16.16 fixed point: 90 degrees becomes 90 × 65536 = 5898240.
            def->u.ad.value = static_cast<PF_Fixed>(value * 65536.0);
            break;
        default:
            return;
    }
    def->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
}

// Returns false only when `index` matches no entry. Host failures are reported through c.err,
// never through the return value.
bool ResetGroup(ChangeContext& c, int index) {
    const Reset* reset = nullptr;
    for (const Reset& r : kResets) {
        if (r.button == index) {
            reset = &r;
        }
    }
    if (reset == nullptr) {
        return false;
    }
    const auto* param_utils = c.suites.Get<PF_ParamUtilsSuite3>();
    UndoGroup<AEGP_UtilitySuite7> undo(c.suites.Get<AEGP_UtilitySuite7>());
    // If an earlier host call already failed, no group is started, and undo.End below does
    // nothing.
    if (!c.err) {
        c.err = undo.Start(reset->undo_name);
    }
    // Values are written even when c.err is set, as ChangeContext requires.
    for (const ResetValue& v : reset->values) {
        SetChangedValue(c.params[v.index], v.value);
    }
    // Tint also restores PARAM_COLOR to (255, 0, 0) and PARAM_COLOR_OUTER to (255, 128, 0).
    if (index == PARAM_RESET_TINT) {
        ResetColor(c.params[PARAM_COLOR], 255, 0, 0);
        ResetColor(c.params[PARAM_COLOR_OUTER], 255, 128, 0);
    }
    // Flagging continues across the whole range. Pushing stops after the first failed push.
    for (int i = reset->first_pushed; i <= reset->last_pushed; ++i) {
        c.params[i]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
        if (!c.err) {
            c.err = param_utils->PF_UpdateParamUI(c.in_data->effect_ref, i, c.params[i]);
        }
    }
    // End runs even after a failed push, so a started group is always closed. Its code becomes
    // c.err only if nothing failed before it.
    c.err = FirstError(c.err, undo.End());
    return true;
}
