// What each GLSL pass of the renderer computes, worked out on the CPU in double precision from the
// written formulas, for the GPU tests to compare against. Images are laid out as the passes see
// them: row 0 is texture row 0, channels in the order the texture holds them.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace shader_reference {

using Colour = std::array<double, 3>;

struct Image {
    Image() = default;
    Image(int w, int h) : width(w), height(h), texels(static_cast<size_t>(w * h)) {}
    Colour& at(int x, int y) { return texels[static_cast<size_t>(y * width + x)]; }
    const Colour& at(int x, int y) const { return texels[static_cast<size_t>(y * width + x)]; }

    int width = 0;
    int height = 0;
    std::vector<Colour> texels;
};

// How a lookup outside 0..1 is answered: GL_MIRRORED_REPEAT, or GL_CLAMP_TO_BORDER with the
// border transparent black.
enum class Edge { kMirror, kBorder };

// A bilinear lookup at texture coordinate (u, v), as OpenGL filters a texture.
Colour Sample(const Image& image, double u, double v, Edge edge);

// GLSL's smoothstep for lo < hi.
double SmoothStep(double lo, double hi, double x);

// The pre-process pass. The offset is in texture coordinates; `view` and the modes use the
// effect's popup numbers.
struct PreProcessSettings {
    double sat_bias = 0.0;
    double threshold = 0.0;
    double threshold_smooth = 0.0;
    bool gamma_correct = false;
    double gamma = 1.0;
    int blend_mode = 2;
    int view = 1;
    int aberration_mode = 0;
    double offset_u = 0.0;
    double offset_v = 0.0;
};

// The saturation measure that biases the threshold: HSV saturation up to 1, partly saturated for
// brighter neutral colours.
double SaturationMeasure(const Colour& colour);

// One pixel of the pass from its texel and the two aberration texels (red, green, blue each).
Colour PreProcessPixel(const Colour& here, const Colour& ahead, const Colour& behind,
                       const PreProcessSettings& settings);
Image PreProcess(const Image& source, const PreProcessSettings& settings, Edge edge);

// The post-process pass.
struct PostProcessSettings {
    bool gamma_correct = false;
    double gamma = 1.0;
    int blend_mode = 2;
    double exposure = 1.0;
    double tint_mix = 0.0;
    double tonemap_mix = 0.0;
    int tonemap = 1;
    Colour tint_inner = {1.0, 1.0, 1.0};
    int tint_blend = 1;
    bool tint_duocolor = false;
    Colour tint_outer = {0.0, 0.0, 0.0};
};

// The tint and the tone-mapping step on a (red, green, blue) colour, each as the pass applies it
// once its condition holds.
Colour Tint(const Colour& colour, const PostProcessSettings& settings);
Colour ToneMap(const Colour& colour, const PostProcessSettings& settings);
// The operator alone, before the mix with the untouched colour.
Colour ToneMapOperator(const Colour& colour, int mode);

// One pixel from the pyramid's texel (green, blue, red); the result is (red, green, blue).
Colour PostProcessPixel(const Colour& texel, const PostProcessSettings& settings);
Image PostProcess(const Image& source, const PostProcessSettings& settings);

// The 13-tap downsample into a target of the given size, which is also the tap spacing.
Image Downsample(const Image& source, int width, int height, Edge edge);

// The tent upsample into a target of out_width x out_height; the taps are one target texel apart.
Image Upsample(const Image& source, int out_width, int out_height, Edge edge);

// One blur pass.
struct BlurSettings {
    double steps = 1.0;
    double stride_x = 0.0;
    double stride_y = 0.0;
    double fade = 1.0;
    bool angle = false;
    bool width_pass = true;
    bool glow_aberration = false;
    double red_mult = 1.0;
    double green_mult = 1.0;
    double blue_mult = 1.0;
    bool bypass = false;
};

// The Gaussian weight of a tap at normalised position t (-1 to 1).
double BlurWeight(double t);
Image Blur(const Image& source, const BlurSettings& settings, Edge edge);

}  // namespace shader_reference
