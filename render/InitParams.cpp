// Derives every render setting from the parameter copies. Products of a parameter with a constant
// are formed in double and stored as float, as the shaders and the pyramid expect them.
#include <algorithm>
#include <cmath>

#include "BloomLevels.h"
#include "GammaCorrection.h"
#include "ParamCopies.h"
#include "Rects.h"
#include "RenderSettingsSteps.h"

namespace {

// This turns a percentage into a fraction, so 50 becomes 0.5.
float Percent(const RenderParams& p, int index) {
    return static_cast<float>(FloatParam(p, index) * 0.01);
}

void ReadScale(RenderParams* p, const PF_InData* in_data, const PF_SmartRenderExtra* extra) {
    // A downsample of 1/2 gives a scale of 0.5, and a Radius parameter of 100 then gives a radius
    // of 50. A zero denominator gives infinity and a zero numerator gives 0; both become 1 below.
    p->downsample_scaleF = static_cast<float>(in_data->downsample_x.num) /
                           static_cast<float>(in_data->downsample_x.den);
    // A downsample without a size (a zero numerator or denominator) is taken as full
    // resolution: every size and step below divides by it or multiplies with it.
    if (!std::isfinite(p->downsample_scaleF) || !(p->downsample_scaleF > 0)) {
        p->downsample_scaleF = 1;
    }
    p->radiusF = static_cast<float>(FloatParam(*p, PARAM_RADIUS) * p->downsample_scaleF);
    // The bit depth comes from the input only when the output world and the input's extra data are
    // both present. Otherwise it keeps its earlier value.
    if (p->output_worldP != nullptr && extra != nullptr && extra->input != nullptr) {
        p->bit_depth = extra->input->bitdepth;
    }
}

void ReadQuality(RenderParams* p) {
    p->quality_presetE = PopupParam(*p, PARAM_QUALITY_PRESET);
    // The separator line of the menu cannot be chosen, yet a project may hold it; it would give a
    // pyramid of empty levels, so it stands for its neighbour.
    if (p->quality_presetE == QUALITY_PRESET_BREAK) {
        p->quality_presetE = QUALITY_PRESET_EXTREME;
    }
    p->buffer_expansion_modeE = PopupParam(*p, PARAM_BUFFER_EXPANSION_MODE);
    // The expansion is scaled and rounded up, so 25 pixels at scale 0.5 gives ceil(12.5) = 13.
    p->aux_buffer_expansionL = ClampToLong(std::ceil(static_cast<double>(
        static_cast<float>(SliderParam(*p, PARAM_AUX_BUFFER_EXPANSION)) * p->downsample_scaleF)));
}

void ReadPixelAberration(RenderParams* p) {
    p->pixel_offsetF =
        static_cast<float>(FloatParam(*p, PARAM_PIXEL_OFFSET) * p->downsample_scaleF);
    p->aberration_channelsE = PopupParam(*p, PARAM_ABERRATION_CHANNELS);
    // A zero offset or an unchecked box clears both values, so later code only needs to test the
    // channel mode.
    if (p->pixel_offsetF == 0 || !CheckboxParam(*p, PARAM_ENABLE_PIXEL_ABERRATION)) {
        p->pixel_offsetF = 0;
        p->aberration_channelsE = ABERRATION_MODE_NONE;
    }
}

int32_t IrisSamplingLevel(int32_t quality) {
    switch (quality) {
        case IRIS_SAMPLING_LOWEST:
            return 5;
        case IRIS_SAMPLING_MODEST:
            return 4;
        case IRIS_SAMPLING_FINE:
            return 2;
        case IRIS_SAMPLING_EXTREME:
            return 1;
        default:
            // Any other menu value gets the middle level, 3.
            return 3;
    }
}

// The radius of each iris iteration: a linear ramp up to the full radius, blended with an
// exponential ease by the Radii Easing amount.
void DeriveIrisSettings(RenderParams* p) {
    p->quality_presetE = PopupParam(*p, PARAM_QUALITY_PRESET_IRIS);
    p->iris_sampling_levelL = IrisSamplingLevel(PopupParam(*p, PARAM_IRIS_SAMPLING_QUALITY));
    // At least one iteration is always kept, so the radius arrays are never empty.
    const int32_t n = std::max(SliderParam(*p, PARAM_IRIS_ITERATIONS), 1);
    p->level_countL = n;
    const float easing = Percent(*p, PARAM_RADII_EASING);
    const auto count = static_cast<size_t>(n);
    p->iris_radii.assign(count, 0.0f);
    p->iris_radii_eased.assign(count, 0.0f);
    const float radius = p->radiusF;
    // A single iteration takes the full radius. Returning early here also avoids dividing by n - 1
    // = 0 below.
    if (n == 1) {
        p->iris_radii[0] = p->iris_radii_eased[0] = radius;
        return;
    }
    p->iris_radii[count - 1] = radius;
    const float step = radius / static_cast<float>(n);
    // The loop counts down from count - 2 to 0 without wrapping the unsigned index. With 4
    // iterations and radius 100 the ramp is 25, 50, 75, 100.
    for (size_t j = count - 1; j-- > 0;) {
        p->iris_radii[j] = p->iris_radii[j + 1] - step;
    }
    // Easing of at least 1% eases in. Anything less, zero and negative values included, eases out.
    const bool ease_in = static_cast<double>(easing) >= 0.01;
    for (size_t k = 0; k < count; ++k) {
        const float w = static_cast<float>(k) / static_cast<float>(n - 1);
        float eased = 0;
        if (ease_in) {
            // Easing in with 4 iterations gives 0, about 0.98, about 9.9 and 100 for w = 0, 1/3,
            // 2/3 and 1.
            eased = w == 0 ? 0.0f : static_cast<float>(radius * std::pow(2.0, 10.0f * (w - 1.0f)));
        } else {
            eased =
                w == 1 ? radius : static_cast<float>(radius * (1.0 - std::pow(2.0, -10.0f * w)));
        }
        p->iris_radii_eased[k] = eased;
    }
    // The blend weight is the size of the easing. At 50%, the first radius is 0.5 × 25 + 0.5 × 0 =
    // 12.5, and the last stays 100.
    const float t = std::fabs(easing);
    for (size_t k = 0; k < count; ++k) {
        p->iris_radii[k] = (1 - t) * p->iris_radii[k] + t * p->iris_radii_eased[k];
    }
}

// Blur steps per pixel of radius and pyramid scale of a preset.
void ReadQualityTable(RenderParams* p, double* steps) {
    struct Preset {
        int32_t preset;
        double steps;
        float resolution;
    };
    static constexpr Preset kPresets[] = {
        {QUALITY_PRESET_DRAFT, 0.25, 0.8f},  {QUALITY_PRESET_LOW, 0.25, 0.85f},
        {QUALITY_PRESET_MEDIUM, 0.33, 0.9f}, {QUALITY_PRESET_STANDARD, 0.5, 0.9f},
        {QUALITY_PRESET_HIGH, 0.5, 0.97f},   {QUALITY_PRESET_EXTREME, 1.0, 1.0f},
    };
    *steps = 0;
    // Custom takes its steps and resolution from its own parameters instead of the table.
    if (p->quality_presetE == QUALITY_PRESET_CUSTOM) {
        *steps = FloatParam(*p, PARAM_STEPS_MULTIPLIER);
        p->resolutionF = Percent(*p, PARAM_RESOLUTION);
        return;
    }
    // A preset missing from the table leaves steps at 0 and the resolution at its earlier value.
    for (const Preset& preset : kPresets) {
        if (preset.preset == p->quality_presetE) {
            *steps = preset.steps;
            p->resolutionF = preset.resolution;
        }
    }
}

void DeriveExponentialSettings(RenderParams* p) {
    double steps = 0;
    ReadQualityTable(p, &steps);
    // The steps are divided by the downsample scale, so Standard's 0.5 at half resolution becomes
    // 1.0 per pixel of radius.
    p->steps_multiplierF = static_cast<float>((1.0 / p->downsample_scaleF) * steps);
    p->level_countL = 10;
    p->max_channel_multF = 1;
    if (CheckboxParam(*p, PARAM_ENABLE_GLOW_ABERRATION)) {
        p->red_multF = Percent(*p, PARAM_MULTIPLY_RED);
        p->green_multF = Percent(*p, PARAM_MULTIPLY_GREEN);
        p->blue_multF = Percent(*p, PARAM_MULTIPLY_BLUE);
        // The aberration stays off when all three multipliers are 100%. When it is on, the largest
        // multiplier widens the reach used by the bounds.
        if (p->red_multF != 1 || p->green_multF != 1 || p->blue_multF != 1) {
            p->glow_aberrationB = true;
            p->max_channel_multF = std::max({p->red_multF, p->green_multF, p->blue_multF});
        }
    }
    p->aspect_ratioF = static_cast<float>(FloatParam(*p, PARAM_ASPECT_RATIO));
    p->aspect_xD = p->aspect_ratioF;
    // The two aspects sum to 2 for aspects up to 2. With aspect 1.5 they are 1.5 and 0.5, so
    // radius 100 gives radius_x 150 and radius_y 50.
    p->aspect_yD = std::fabs(2 - p->aspect_xD);
    p->angle_enabledB = CheckboxParam(*p, PARAM_ENABLE_ANGLE);
    if (p->angle_enabledB) {
        const float fixed = static_cast<float>(AngleParam(*p, PARAM_ASPECT_ANGLE));
        // The angle parameter is 16.16 fixed point, so dividing by 65536 gives degrees. fmod keeps
        // the sign, and -90 is then wrapped to 270.
        float degrees = static_cast<float>(std::fmod(fixed * (1.0 / 65536.0), 360.0));
        if (degrees < 0) {
            degrees += 360;
        }
        p->angle_radiansF = static_cast<float>(degrees * 0.017453292519943295);
    }
    p->radius_xD = p->radiusF * p->aspect_xD;
    p->radius_yD = p->radiusF * p->aspect_yD;
}

void ReadInputShaping(RenderParams* p) {
    p->half_floatB = CheckboxParam(*p, PARAM_HALF_FLOAT);
    p->thresholdF = Percent(*p, PARAM_THRESHOLD);
    p->threshold_smoothF =
        static_cast<float>(std::max(FloatParam(*p, PARAM_THRESHOLD_SMOOTH) * 0.01, 0.001));
    p->saturation_biasF = Percent(*p, PARAM_SATURATION_BIAS);
    p->blend_modeE = PopupParam(*p, PARAM_BLEND_MODE);
    // The exposure is floored at 0.001, so it never reaches zero or goes negative.
    p->exposureF = static_cast<float>(std::max(FloatParam(*p, PARAM_EXPOSURE), 0.001));
}

int32_t LensDirtMode(int32_t view) {
    switch (view) {
        case VIEW_FINAL_RESULT:
            return LENS_DIRT_MODE_COMPOSITE;
        case VIEW_LENS_DIRT_MATTE:
            return LENS_DIRT_MODE_MATTE;
        case VIEW_LENS_DIRT_MATTED:
            return LENS_DIRT_MODE_MATTED;
        default:
            // Every other view uses the dirt as plain input.
            return LENS_DIRT_MODE_INPUT;
    }
}

void DeriveLensDirt(RenderParams* p) {
    // Without a dirt or output world only the mode is set: the matte view keeps its matte mode and
    // every other view falls back to input. The refcon is left as it was.
    if (p->lens_dirt_worldP == nullptr || p->output_worldP == nullptr) {
        p->lens_dirt_modeE =
            p->view_modeE == VIEW_LENS_DIRT_MATTE ? LENS_DIRT_MODE_MATTE : LENS_DIRT_MODE_INPUT;
        return;
    }
    p->lens_dirt_modeE = LensDirtMode(p->view_modeE);
    LensDirtRefcon& r = p->lens_dirt_refcon;
    r.repeat_edgesB = CheckboxParam(*p, PARAM_REPEAT_EDGES);
    r.opacityF = Percent(*p, PARAM_LENS_DIRT_OPACITY);
    // An exposure of 0 gives a gain of 1. A gamma of 2 gives a power of 0.5, and the gamma is
    // floored so the division stays finite.
    r.matte_gainF = static_cast<float>(FloatParam(*p, PARAM_MATTE_EXPOSURE) + 1);
    r.matte_powerF = static_cast<float>(1 / std::max(FloatParam(*p, PARAM_MATTE_GAMMA), 0.00001));
    r.modeE = p->lens_dirt_modeE;
    // The difference is taken in 64 bits before clamping, so far-apart origins cannot overflow.
    r.offset_xL = ClampToLong(int64_t{p->lens_dirt_worldP->origin_x} - p->output_worldP->origin_x);
    r.offset_yL = ClampToLong(int64_t{p->lens_dirt_worldP->origin_y} - p->output_worldP->origin_y);
    r.dirt_worldP = p->lens_dirt_worldP;
    r.inherit_glow_colorF = Percent(*p, PARAM_INHERIT_GLOW_COLOR);
}

void ReadToneMapping(RenderParams* p) {
    p->tonemap_modeE = PopupParam(*p, PARAM_TONE_MAPPING_OPERATION);
    p->tonemap_mixF = Percent(*p, PARAM_TONE_MAPPING_MIX);
    // A mix of 0.1% or less turns tone mapping off entirely.
    if (p->tonemap_mixF <= 0.001f) {
        p->tonemap_modeE = TONEMAP_MODE_NONE;
    }
}

void ReadSource(RenderParams* p) {
    const double opacity = FloatParam(*p, PARAM_SOURCE_OPACITY);
    p->source_opacityF = static_cast<float>(opacity * 0.01);
    // An opacity of 50 gives 0.5 as a float and ceil(127.5) = 128 as a byte. Values outside 0 to
    // 100 are clamped into the byte range.
    p->source_opacity_u8 = static_cast<uint8_t>(std::clamp(std::ceil(opacity * 2.55), 0.0, 255.0));
    p->unmultB = CheckboxParam(*p, PARAM_UNMULT);
}

// Returns whether the tint is on; when it is off, its mode and strength say so.
bool ReadTint(RenderParams* p) {
    p->tint_modeE = PopupParam(*p, PARAM_TINT_MODE);
    p->tint_mixF = Percent(*p, PARAM_TINT_STRENGTH);
    // A tint that is off skips its blend mode, and InitParams then skips its colours.
    if (p->tint_mixF < 0.001f || p->tint_modeE == TINT_MODE_NONE) {
        p->tint_mixF = 0;
        p->tint_modeE = TINT_MODE_NONE;
        return false;
    }
    p->tint_blend_modeE = PopupParam(*p, PARAM_TINT_BLEND_MODE);
    return true;
}

void DeriveSceneGamma(RenderParams* p) {
    // With auto-detect on, the scene gamma keeps the value it already has. Manually, 50 gives 1 +
    // 0.6 = 1.6, which is above the threshold, so correction applies.
    if (!CheckboxParam(*p, PARAM_AUTO_DETECT_GAMMA)) {
        p->scene_gammaF =
            static_cast<float>(1 + FloatParam(*p, PARAM_GAMMA_CORRECTION) * 0.01 * 1.2);
    }
    p->gamma_correctB = GammaCorrectionApplies(p->scene_gammaF);
}

// The effect's own layer size is the only size a collapsed layer may be rendered at.
void ForceBufferExpansion(RenderParams* p) {
    if (p->view_modeE == VIEW_IRIS || p->view_modeE == VIEW_LENS_DIRT_INPUT) {
        p->buffer_expansion_modeE = BUFFER_EXPANSION_COMP_SIZE;
    }
    // This test wins over the one above, so a layer that is not collapsed always ends with Auto,
    // whatever the view.
    if (!p->layer_collapsedB) {
        p->buffer_expansion_modeE = BUFFER_EXPANSION_AUTO;
    }
}

}  // namespace

PF_Err InitParams(RenderParams* params, PF_InData* in_data, PF_OutData* out_data,
                  PF_SmartRenderExtra* extra) {
    RenderParams* p = params;
    // A cancel stops the host calls, not the derivations: the caller still gets a whole record.
    PF_Err err = CheckoutParamCopies(p, in_data, out_data);
    // A cancel is kept in `err` and passed along, so the caller still gets a full record and the
    // cancel code.
    if (err != PF_Err_NONE && err != PF_Interrupt_CANCEL) {
        return err;
    }
    err = ReadOutputPixelFormat(p, in_data, out_data, err);
    if (err != PF_Err_NONE && err != PF_Interrupt_CANCEL) {
        return err;
    }
    const bool lens_iris = p->glow_modeE == GLOW_MODE_LENS_IRIS;
    // The scale is read first because the radius, the aux expansion and the pixel offset below are
    // all multiplied by it.
    ReadScale(p, in_data, extra);
    p->debug_viewE = PopupParam(*p, PARAM_DEBUG_VIEW);
    p->simplified_exposureB = true;
    ReadQuality(p);
    ReadPixelAberration(p);
    p->mask_modeE = PopupParam(*p, PARAM_MASK_MODE);
    p->mask_invertB = CheckboxParam(*p, PARAM_MASK_INVERT);
    if (lens_iris) {
        DeriveIrisSettings(p);
    } else {
        DeriveExponentialSettings(p);
    }
    ReadInputShaping(p);
    DeriveLensDirt(p);
    // The angle flag is set only by the Exponential path. The iris path leaves it as it was.
    p->wrap_modeE = p->angle_enabledB ? kWrapClampToBorder : kWrapMirroredRepeat;
    ReadToneMapping(p);
    ReadSource(p);
    if (ReadTint(p)) {
        err = ReadTintColors(p, in_data, out_data, err);
    }
    // This runs after both are read, so the smoothing never exceeds the threshold. A threshold of
    // 0 forces it to 0.
    p->threshold_smoothF = std::min(p->threshold_smoothF, p->thresholdF);
    err = ReadLayerSettings(p, in_data, out_data, err);
    DeriveSceneGamma(p);
    if (p->output_worldP != nullptr && !lens_iris) {
        // The bloom levels are computed only for the Exponential glow with an output world, after
        // every setting they depend on has been read.
        ComputeBloomLevels(p);
    }
    // This runs last so it overrides the buffer expansion mode read in ReadQuality.
    ForceBufferExpansion(p);
    return err;
}
