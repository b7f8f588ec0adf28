/*
 * Works out on the CPU the images the standard and custom glow drivers should produce. Both paths
 * run PreProcess on the source and return at that point for VIEW_INPUT. Otherwise, the standard
 * path downsamples level by level, blurs each level in two passes, and blends the levels back up
 * from the smallest. The custom path blurs one working image at every level and sums the results.
 * PostProcess runs last on both. The blur settings are read back from SetBlurUniforms through a
 * UniformMap, so the reference uses the numbers the passes receive.
 */
#include "support/GlowReference.h"

#include <algorithm>

#include "render/PassUniforms.h"

namespace testing_support {

using shader_reference::Colour;
using shader_reference::Edge;
using shader_reference::Image;

namespace {

Edge WrapEdge(const RenderParams& p) {
    // Any wrap mode other than mirrored repeat samples with a border.
    return p.wrap_modeE == kWrapMirroredRepeat ? Edge::kMirror : Edge::kBorder;
}

// The post-process pass draws into the output target, sampling its source at the output's texels.
Image Resampled(const Image& image, int width, int height, Edge edge) {
    Image out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Samples at texel centres: x = 0 of a 4-wide output samples u = 0.125.
            out.at(x, y) =
                shader_reference::Sample(image, (x + 0.5) / width, (y + 0.5) / height, edge);
        }
    }
    return out;
}

Image Pyramid(const RenderParams& p, const Image& pre) {
    const Edge edge = WrapEdge(p);
    // The levels used are capped by both the count parameter and the levels vector: level_countL 5
    // with 3 levels gives 3.
    const int n = std::min(p.level_countL, static_cast<int>(p.levels.size()));
    std::vector<Image> blurred;
    Image down = pre;
    for (int i = 0; i < n; ++i) {
        const BloomLevel& l = p.levels[static_cast<size_t>(i)];
        // Each level downsamples the previous level's image, not the source, so the sizes cascade.
        down = shader_reference::Downsample(down, l.widthL, l.heightL, edge);
        // On each level the width pass runs before the height pass.
        const Image width = shader_reference::Blur(down, BlurSettingsOf(p, true, i), edge);
        blurred.push_back(shader_reference::Blur(width, BlurSettingsOf(p, false, i), edge));
    }
    // Works up from the smallest level. With n = 3, level 2 is upsampled to level 1's size and
    // blended onto it, then that result onto level 0, so blurred[0] ends up holding every level.
    for (int j = n - 1; j >= 1; --j) {
        Image& below = blurred[static_cast<size_t>(j - 1)];
        below = Blend(shader_reference::Upsample(blurred[static_cast<size_t>(j)], below.width,
                                                 below.height, edge),
                      below, p.blend_modeE);
    }
    return blurred[0];
}

Image Accumulate(const RenderParams& p, const Image& pre) {
    const Edge edge = WrapEdge(p);
    const BloomLevel& l0 = p.levels[0];
    // At any resolution other than 1, the work happens at level 0's size and the sum is upsampled
    // back to the source size at the end; at 1 the pre-processed image is used as it is.
    const bool scaled = p.resolutionF != 1.0f;
    const Image work =
        scaled ? shader_reference::Downsample(pre, l0.widthL, l0.heightL, edge) : pre;
    // sum has the work image's size, which Blend needs because it walks dst's texels.
    Image sum(work.width, work.height);
    const int n = std::min(p.level_countL, static_cast<int>(p.levels.size()));
    for (int i = 0; i < n; ++i) {
        const Image width = shader_reference::Blur(work, BlurSettingsOf(p, true, i), edge);
        // Every level blurs the same work image; only the settings change from level to level.
        sum = Blend(shader_reference::Blur(width, BlurSettingsOf(p, false, i), edge), sum,
                    p.blend_modeE);
    }
    return scaled ? shader_reference::Upsample(sum, pre.width, pre.height, edge) : sum;
}

}  // namespace

shader_reference::PreProcessSettings PreProcessSettingsOf(const RenderParams& p) {
    shader_reference::PreProcessSettings s;
    s.sat_bias = p.saturation_biasF;
    s.threshold = p.thresholdF;
    s.threshold_smooth = p.threshold_smoothF;
    s.gamma_correct = p.gamma_correctB;
    s.gamma = p.scene_gammaF;
    s.blend_mode = p.blend_modeE;
    s.view = p.view_modeE;
    s.aberration_mode = p.aberration_channelsE;
    // Turns the pixel offset into a texture-coordinate offset: 2 pixels on a 1000-wide output
    // gives 0.002.
    s.offset_u = p.pixel_offsetF / static_cast<float>(p.output_worldP->width);
    s.offset_v = p.pixel_offsetF / static_cast<float>(p.output_worldP->height);
    return s;
}

shader_reference::PostProcessSettings PostProcessSettingsOf(const RenderParams& p) {
    shader_reference::PostProcessSettings s;
    s.gamma_correct = p.gamma_correctB;
    s.gamma = p.scene_gammaF;
    s.blend_mode = p.blend_modeE;
    s.exposure = p.exposureF;
    s.tint_mix = p.tint_mixF;
    s.tonemap_mix = p.tonemap_mixF;
    s.tonemap = p.tonemap_modeE;
    const PF_PixelFloat& in = p.tint_color_inner;
    const PF_PixelFloat& out = p.tint_color_outer;
    // Negative tint components are raised to 0; tint_outer is set only in multi tint mode and
    // otherwise keeps its default.
    s.tint_inner = {std::max(in.red, 0.0f), std::max(in.green, 0.0f), std::max(in.blue, 0.0f)};
    s.tint_blend = p.tint_blend_modeE;
    s.tint_duocolor = p.tint_modeE == TINT_MODE_MULTI;
    if (s.tint_duocolor) {
        s.tint_outer = {std::max(out.red, 0.0f), std::max(out.green, 0.0f),
                        std::max(out.blue, 0.0f)};
    }
    return s;
}

// The settings as the pass receives them, read back from the uniforms the drivers send.
shader_reference::BlurSettings BlurSettingsOf(const RenderParams& p, bool width_pass, int level) {
    // Fills a map the way the drivers do and reads each value back, so a change to SetBlurUniforms
    // reaches the reference.
    UniformMap u;
    SetBlurUniforms(u, p, width_pass, level);
    const auto f = [&](const char* name) { return PayloadFloat(u.at(name), 0); };
    const auto b = [&](const char* name) { return PayloadInt(u.at(name), 0) != 0; };
    shader_reference::BlurSettings s;
    s.steps = f("STEPS");
    s.stride_x = f("strideX");
    s.stride_y = f("strideY");
    s.fade = f("fadeMultiplier");
    s.angle = b("isAngleB");
    s.width_pass = b("isBlurWidthB");
    s.glow_aberration = b("is_glow_aberrationB");
    s.red_mult = f("redMultF");
    s.green_mult = f("greenMultF");
    s.blue_mult = f("blueMultF");
    s.bypass = b("bypassB");
    return s;
}

Image Blend(const Image& src, const Image& dst, int blend_mode) {
    Image out(dst.width, dst.height);
    for (size_t i = 0; i < out.texels.size(); ++i) {
        for (size_t c = 0; c < 3; ++c) {
            const double s = src.texels[i][c];
            const double d = dst.texels[i][c];
            // Screen with s = 0.5 and d = 0.5 gives 0.75, while any other mode adds and gives 1.0;
            // only the three colour channels are written.
            out.texels[i][c] = blend_mode == BLEND_MODE_SCREEN ? s + d * (1 - s) : s + d;
        }
    }
    return out;
}

Image ExpectedStandardGlow(const RenderParams& p, const Image& source) {
    // Pre-processing samples with a border whatever the wrap mode.
    const Image pre = shader_reference::PreProcess(source, PreProcessSettingsOf(p), Edge::kBorder);
    if (p.view_modeE == VIEW_INPUT) {
        return pre;
    }
    // The pyramid's result has level 0's size; resampling at texel centres brings it back to the
    // source size before PostProcess.
    return shader_reference::PostProcess(
        Resampled(Pyramid(p, pre), pre.width, pre.height, WrapEdge(p)), PostProcessSettingsOf(p));
}

Image ExpectedCustomGlow(const RenderParams& p, const Image& source) {
    const Image pre = shader_reference::PreProcess(source, PreProcessSettingsOf(p), Edge::kBorder);
    if (p.view_modeE == VIEW_INPUT) {
        return pre;
    }
    return shader_reference::PostProcess(Accumulate(p, pre), PostProcessSettingsOf(p));
}

}  // namespace testing_support
