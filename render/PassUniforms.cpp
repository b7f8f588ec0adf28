/*
 * Translates the render settings into the named uniform values of the pre-process, post-process
 * and per-level blur shader passes. Each function only assigns entries of the caller's map, so any
 * entry it does not write keeps whatever an earlier call left. Pixel distances become
 * texture-coordinate steps of the target's size, and tint colours are clamped before they reach
 * the blend.
 */
#include "PassUniforms.h"

#include <algorithm>
#include <cmath>

namespace {

// Booleans go to the shaders as ints, 1 for true and 0 for false.
UniformValue Flag(bool on) {
    return UniformInt(on ? 1 : 0);
}

// A tint colour below black would be raised to a fractional power by the overlay blend, which has
// no real answer; it counts as black.
glm::vec3 TintColour(const PF_PixelFloat& colour) {
    return glm::vec3(std::max(colour.red, 0.0f), std::max(colour.green, 0.0f),
                     std::max(colour.blue, 0.0f));
}

// One output texel in texture coordinates; an output without pixels has no texels to shift by.
float PerTexel(float pixels, A_long size) {
    return size > 0 ? pixels / static_cast<float>(size) : 0.0f;
}

}  // namespace

void SetPreProcUniforms(UniformMap& uniforms, const RenderParams& params) {
    const RenderParams& p = params;
    uniforms["satBiasF"] = UniformFloat(p.saturation_biasF);
    uniforms["threshold"] = UniformFloat(p.thresholdF);
    uniforms["thresholdSmooth"] = UniformFloat(p.threshold_smoothF);
    uniforms["exposure"] = UniformFloat(p.exposureF);
    uniforms["gammaCorrect"] = Flag(p.gamma_correctB);
    uniforms["custom_gammaF"] = UniformFloat(p.scene_gammaF);
    uniforms["blendModeE"] = UniformInt(p.blend_modeE);
    uniforms["viewE"] = UniformInt(p.view_modeE);
    uniforms["aberration_modeE"] = UniformInt(p.aberration_channelsE);
    // Without an output world both sizes are 0, and PerTexel then gives a zero offset instead of
    // dividing by zero; with a 1920 by 1080 world and a 3 pixel offset the uniform is (0.0015625,
    // 0.0027778).
    const A_long width = p.output_worldP != nullptr ? p.output_worldP->width : 0;
    const A_long height = p.output_worldP != nullptr ? p.output_worldP->height : 0;
    uniforms["aberration_amountF"] =
        UniformVec2(glm::vec2(PerTexel(p.pixel_offsetF, width), PerTexel(p.pixel_offsetF, height)));
    uniforms["simple_exposureB"] = Flag(p.simplified_exposureB);
}

void SetPostProcUniforms(UniformMap& uniforms, const RenderParams& params) {
    const RenderParams& p = params;
    // The outer colour is used only in the multi tint mode; in any other mode it is sent as black,
    // so the shader always gets a defined value.
    const bool duocolor = p.tint_modeE == TINT_MODE_MULTI;
    uniforms["simple_exposureB"] = Flag(p.simplified_exposureB);
    uniforms["gammaCorrect"] = Flag(p.gamma_correctB);
    uniforms["custom_gammaF"] = UniformFloat(p.scene_gammaF);
    uniforms["blendMode"] = UniformInt(p.blend_modeE);
    uniforms["exposure"] = UniformFloat(p.exposureF);
    uniforms["tintMix"] = UniformFloat(p.tint_mixF);
    uniforms["clampMixF"] = UniformFloat(p.tonemap_mixF);
    uniforms["tonemapE"] = UniformInt(p.tonemap_modeE);
    uniforms["tintColor"] = UniformVec3(TintColour(p.tint_color_inner));
    uniforms["tintMode"] = UniformInt(p.tint_blend_modeE);
    uniforms["tintMultiB"] = Flag(duocolor);
    uniforms["tintColorOuter"] =
        UniformVec3(duocolor ? TintColour(p.tint_color_outer) : glm::vec3(0.0f));
}

void SetBlurUniforms(UniformMap& uniforms, const RenderParams& params, bool width_pass, int level) {
    const RenderParams& p = params;
    // A level outside params.levels leaves the map untouched, so the uniforms of the previous call
    // stay in place.
    if (level < 0 || static_cast<size_t>(level) >= p.levels.size()) {
        return;  // no such level: nothing to blur by
    }
    const BloomLevel& l = p.levels[static_cast<size_t>(level)];
    const float width = static_cast<float>(l.widthL);
    const float height = static_cast<float>(l.heightL);
    float stride_x = 0.0f;
    float stride_y = 0.0f;
    // With an angle, both passes step along a direction in texture coordinates, scaled down by the
    // steps multiplier: theta 0, a 100 texel wide level and a multiplier of 2 give strideX 0.005
    // and strideY 0 on the width pass.
    if (p.angle_enabledB) {
        // The perpendicular is formed with this constant in double precision; the first direction
        // in single precision.
        const float theta = p.angle_radiansF;
        if (width_pass) {
            stride_x = std::cos(theta) / width / p.steps_multiplierF;
            stride_y = std::sin(theta) / height / p.steps_multiplierF;
        } else {
            const double across = static_cast<double>(theta) + 1.5708;
            stride_x = static_cast<float>(std::cos(across) / width / p.steps_multiplierF);
            stride_y = static_cast<float>(std::sin(across) / height / p.steps_multiplierF);
        }
    } else if (width_pass) {
        stride_x = l.stride_xF;
    } else {
        stride_y = l.stride_yF;
    }
    uniforms["STEPS"] = UniformFloat(static_cast<float>(width_pass ? l.steps_xL : l.steps_yL));
    // The level weight is applied on the width pass only, so the second pass does not multiply it
    // in again.
    uniforms["fadeMultiplier"] = UniformFloat(width_pass ? l.weightF : 1.0f);
    uniforms["bypassB"] =
        Flag(p.debug_viewE == (width_pass ? DEBUG_VIEW_BLUR_H : DEBUG_VIEW_BLUR_W));
    uniforms["isBlurWidthB"] = Flag(width_pass);
    uniforms["isAngleB"] = Flag(p.angle_enabledB);
    uniforms["strideX"] = UniformFloat(stride_x);
    uniforms["strideY"] = UniformFloat(stride_y);
    uniforms["is_glow_aberrationB"] = Flag(p.glow_aberrationB);
    uniforms["redMultF"] = UniformFloat(p.red_multF);
    uniforms["greenMultF"] = UniformFloat(p.green_multF);
    uniforms["blueMultF"] = UniformFloat(p.blue_multF);
}
