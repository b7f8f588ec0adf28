// Parameter indices and the values of the popup parameters, shared by the whole effect.
// The renderer's shader texts use the same numbers.
#pragma once

// Each parameter is addressed by its position in the host's parameter array.
enum ParamIndex : int {
#define PARAM_ROW(constant, row) constant,
#include "ParamRows.inc"
#undef PARAM_ROW
    PARAM_COUNT
};
static_assert(PARAM_COUNT == 159, "the host shows 159 parameters");

// Popup values count from 1 in list order; a separator line takes a number too.

// PARAM_GLOW_MODE.
enum : int { GLOW_MODE_EXPONENTIAL = 1, GLOW_MODE_LENS_IRIS = 2 };

// PARAM_BLEND_MODE and PARAM_DEPRECATED_BLEND_MODE.
enum : int { BLEND_MODE_SCREEN = 1, BLEND_MODE_ADD = 2 };

// PARAM_MASK_MODE.
enum : int { MASK_MODE_ALPHA = 1, MASK_MODE_LUMINANCE = 2 };

// PARAM_IRIS_SAMPLING_QUALITY.
enum : int {
    IRIS_SAMPLING_LOWEST = 1,
    IRIS_SAMPLING_MODEST = 2,
    IRIS_SAMPLING_STANDARD = 3,
    IRIS_SAMPLING_FINE = 4,
    IRIS_SAMPLING_EXTREME = 5,
};

// PARAM_ABERRATION_CHANNELS. NONE is no choice of the popup: the render settings derive it.
enum : int {
    ABERRATION_MODE_NONE = 0,
    ABERRATION_MODE_R_G = 1,
    ABERRATION_MODE_R_B = 2,
    ABERRATION_MODE_G_B = 3,
};

// PARAM_TINT_MODE.
enum : int {
    TINT_MODE_NONE = 1,
    TINT_MODE_BREAK = 2,
    TINT_MODE_SINGLE = 3,
    TINT_MODE_MULTI = 4,
};

// PARAM_TINT_BLEND_MODE.
enum : int {
    TINT_BLEND_MULTIPLY = 1,
    TINT_BLEND_OVERLAY = 2,
    TINT_BLEND_SOFT_LIGHT = 3,
};

// PARAM_TONE_MAPPING_OPERATION.
enum : int {
    TONEMAP_MODE_NONE = 1,
    TONEMAP_MODE_BREAK = 2,
    TONEMAP_MODE_ACES_FILMIC = 3,
    TONEMAP_MODE_FILMIC = 4,
    TONEMAP_MODE_HABLE = 5,
    TONEMAP_MODE_REINHARD = 6,
    TONEMAP_MODE_REINHARD_2 = 7,
    TONEMAP_MODE_BREAK_2 = 8,
    TONEMAP_MODE_CLAMP_CHROMA = 9,
};

// PARAM_QUALITY_PRESET; PARAM_QUALITY_PRESET_IRIS ends at EXTREME.
enum : int {
    QUALITY_PRESET_DRAFT = 1,
    QUALITY_PRESET_LOW = 2,
    QUALITY_PRESET_MEDIUM = 3,
    QUALITY_PRESET_STANDARD = 4,
    QUALITY_PRESET_HIGH = 5,
    QUALITY_PRESET_EXTREME = 6,
    QUALITY_PRESET_BREAK = 7,
    QUALITY_PRESET_CUSTOM = 8,
};

// PARAM_BUFFER_EXPANSION_MODE.
enum : int { BUFFER_EXPANSION_AUTO = 1, BUFFER_EXPANSION_COMP_SIZE = 2 };

// In the numbering of PARAM_VIEW_LENS_IRIS. PARAM_VIEW_EXPONENTIAL has no iris view: its values
// 1, 2, 4, 5 and 6 stand for the views 1, 2, 6, 7 and 8.
enum : int {
    VIEW_FINAL_RESULT = 1,
    VIEW_INPUT = 2,
    VIEW_BREAK = 3,
    VIEW_IRIS = 4,
    VIEW_BREAK_2 = 5,
    VIEW_LENS_DIRT_INPUT = 6,
    VIEW_LENS_DIRT_MATTE = 7,
    VIEW_LENS_DIRT_MATTED = 8,
};

// A value of PARAM_VIEW_EXPONENTIAL as a view; `fallback` for a value it does not have.
inline int ExponentialView(int value, int fallback) {
    switch (value) {
        case 1:
            return VIEW_FINAL_RESULT;
        case 2:
            return VIEW_INPUT;
        case 4:
            return VIEW_LENS_DIRT_INPUT;
        case 5:
            return VIEW_LENS_DIRT_MATTE;
        case 6:
            return VIEW_LENS_DIRT_MATTED;
        default:
            return fallback;
    }
}

// PARAM_DEBUG_VIEW.
enum : int { DEBUG_VIEW_BLUR_W = 1, DEBUG_VIEW_BLUR_H = 2, DEBUG_VIEW_NONE = 3 };

// PARAM_EDGE_BEHAVIOUR. It and the three popups below are kept for saved projects; the renderer
// ignores them.
enum : int {
    EDGE_BEHAVIOUR_REPEAT = 1,
    EDGE_BEHAVIOUR_MIRROR_REPEAT = 2,
    EDGE_BEHAVIOUR_CLAMP_TO_EDGE = 3,
    EDGE_BEHAVIOUR_NONE = 4,
};

// PARAM_RENDERER.
enum : int { RENDERER_OPENGL = 1, RENDERER_METAL = 2 };

// PARAM_THRESHOLD_MODE.
enum : int {
    THRESHOLD_MODE_STANDARD = 1,
    THRESHOLD_MODE_SATURATION = 2,
    THRESHOLD_MODE_LUMINANCE = 3,
};

// PARAM_RENDER_QUALITY.
enum : int {
    RENDER_QUALITY_1X = 1,
    RENDER_QUALITY_2X = 2,
    RENDER_QUALITY_3X = 3,
    RENDER_QUALITY_4X = 4,
    RENDER_QUALITY_5X = 5,
    RENDER_QUALITY_6X = 6,
    RENDER_QUALITY_7X = 7,
    RENDER_QUALITY_8X = 8,
};
