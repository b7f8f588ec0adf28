// The settings of one pre-render or render call: the call's copy of the parameters, the host
// worlds in use and everything derived from them. A record lives on the stack of one command
// handler and is never copied.
#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <vector>

#include "BloomLevel.h"
#include "base/Params.h"
#include "sdk/HostSDK.h"

// How the lens dirt is applied; the lens-dirt pixel functions and the shaders share the numbers.
enum : int32_t {
    LENS_DIRT_MODE_INPUT = 0,
    LENS_DIRT_MODE_MATTE = 1,
    LENS_DIRT_MODE_MATTED = 2,
    LENS_DIRT_MODE_COMPOSITE = 3,
};

// Texture wrap modes of the output and pyramid buffers (the GL enum values).
constexpr int32_t kWrapClampToBorder = 0x812D;
constexpr int32_t kWrapMirroredRepeat = 0x8370;

// Settings of the lens-dirt pixel functions; filled only in render with a lens-dirt world.
struct LensDirtRefcon {
    int32_t offset_xL = 0;  // lens-dirt world's origin minus the output world's
    int32_t offset_yL = 0;
    PF_EffectWorld* dirt_worldP = nullptr;
    bool repeat_edgesB = false;
    float opacityF = 0;
    float matte_powerF = 0;
    float matte_gainF = 0;
    float inherit_glow_colorF = 0;
    int32_t modeE = 0;
};

struct RenderParams {
    RenderParams() = default;
    RenderParams(const RenderParams&) = delete;
    RenderParams& operator=(const RenderParams&) = delete;

    // Entries 0, PARAM_IRIS_LAYER and PARAM_LENS_DIRT_TEXTURE stay zero: those layers come as
    // worlds.
    PF_ParamDef param_copies[PARAM_COUNT] = {};
    PF_PixelFormat pixel_format = PF_PixelFormat{};  // render only
    int16_t bit_depth = 0;                           // render only: 8 or 32

    // Host worlds, none owned. Pre-render has none; render sets them before InitParams, and
    // `output_worldP` tells the two apart.
    PF_EffectWorld* input_worldP = nullptr;
    PF_EffectWorld* output_worldP = nullptr;
    PF_EffectWorld* iris_worldP = nullptr;
    PF_EffectWorld* lens_dirt_worldP = nullptr;
    PF_EffectWorld* matte_layer_worldP = nullptr;
    PF_EffectWorld* glow_source_worldP = nullptr;
    PF_EffectWorld matte_world = {};
    PF_EffectWorld iris_gamma_world = {};

    bool mask_invertB = false;
    bool layer_collapsedB = false;
    bool adjustment_layerB = false;
    bool skip_glowB = false;
    bool half_floatB = false;
    int32_t glow_modeE = 0;
    int32_t blend_modeE = 0;
    int32_t aberration_channelsE = 0;
    int32_t tint_modeE = 0;
    int32_t tint_blend_modeE = 0;
    int32_t tonemap_modeE = 0;
    int32_t mask_modeE = 0;
    int32_t quality_presetE = 0;
    int32_t iris_sampling_levelL = 0;
    int32_t buffer_expansion_modeE = 0;
    int32_t debug_viewE = 0;
    int32_t view_modeE = 0;  // in the numbering of PARAM_VIEW_LENS_IRIS
    int32_t lens_dirt_modeE = 0;
    int32_t aux_buffer_expansionL = 0;
    float steps_multiplierF = 0;
    int32_t level_countL = 0;
    std::vector<BloomLevel> levels;
    glm::mat4 xform_matrix = glm::mat4(0.0f);  // layer to output, stored row by row
    int32_t wrap_modeE = 0;
    float downsample_scaleF = 0;
    std::vector<float> iris_radii;
    std::vector<float> iris_radii_eased;
    bool gamma_correctB = false;
    float scene_gammaF = 0;
    float thresholdF = 0;
    float threshold_smoothF = 0;
    float saturation_biasF = 0;
    float radiusF = 0;
    double radius_xD = 0;
    double radius_yD = 0;
    float aspect_ratioF = 0;
    double aspect_xD = 0;
    double aspect_yD = 0;
    bool angle_enabledB = false;
    float angle_radiansF = 0;
    float exposureF = 0;
    float resolutionF = 0;
    bool glow_aberrationB = false;
    float red_multF = 0;
    float green_multF = 0;
    float blue_multF = 0;
    float max_channel_multF = 0;
    float pixel_offsetF = 0;
    PF_PixelFloat tint_color_inner = {};
    PF_PixelFloat tint_color_outer = {};
    float tint_mixF = 0;
    uint8_t source_opacity_u8 = 0;
    float source_opacityF = 0;
    bool unmultB = false;
    float tonemap_mixF = 0;
    LensDirtRefcon lens_dirt_refcon;
    bool simplified_exposureB = false;
};

// Reads the glow mode and the view into `glow_modeE` and `view_modeE`.
PF_Err ReadViewParams(RenderParams* params, PF_InData* in_data);

// Checks out the parameters and derives every setting. `extra` is the render's extra, or null in
// pre-render; in render the caller has set the worlds first.
PF_Err InitParams(RenderParams* params, PF_InData* in_data, PF_OutData* out_data,
                  PF_SmartRenderExtra* extra);

// Frees what the record owns.
void DestroyRenderParams(RenderParams* params);

// Destroys the record on every way out of a handler, a thrown code included.
class RenderParamsScope {
  public:
    explicit RenderParamsScope(RenderParams* params) : params_(params) {}
    ~RenderParamsScope() { DestroyRenderParams(params_); }
    RenderParamsScope(const RenderParamsScope&) = delete;
    RenderParamsScope& operator=(const RenderParamsScope&) = delete;

  private:
    RenderParams* params_;
};
