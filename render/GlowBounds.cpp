/*
 * Works out how far the glow spreads beyond its source rectangle. ExtendCorner pushes each corner
 * of the base rectangle outward by the radius scaled by the largest channel multiplier, blending a
 * diagonal push with pushes along and across the glow angle by the aspect ratio. ComputeGlowBounds
 * builds the rectangle from those four corners and grows it by padding for the preset and the
 * downsample. ComputeIrisBounds grows the input by the radius, split between the iris's longer and
 * shorter sides, plus the padding for the preset and the pixel offset.
 */
#include "GlowBounds.h"

#include <algorithm>
#include <cmath>

#include "Rects.h"

namespace {

// Adding this to the glow angle gives the angle of the cross axis.
constexpr double kQuarterTurn = 1.5707963267948966;

// Pixels of padding round the Exponential glow per preset at full resolution; the blur kernels
// of the coarser presets spread further than the radius.
float ExponentialPadding(int32_t preset) {
    // Custom and any other value get no padding from this table; ComputeGlowBounds sets the Custom
    // padding itself.
    switch (preset) {
        case QUALITY_PRESET_DRAFT:
            return 75;
        case QUALITY_PRESET_LOW:
            return 55;
        case QUALITY_PRESET_MEDIUM:
            return 45;
        case QUALITY_PRESET_STANDARD:
            return 40;
        case QUALITY_PRESET_HIGH:
            return 30;
        case QUALITY_PRESET_EXTREME:
            return 10;
        default:
            return 0;
    }
}

// Custom and any other value get 0 here, so only the radius and the pixel offset grow the iris
// bounds.
double IrisPadding(int32_t preset) {
    switch (preset) {
        case QUALITY_PRESET_DRAFT:
            return 250;
        case QUALITY_PRESET_LOW:
            return 200;
        case QUALITY_PRESET_MEDIUM:
            return 150;
        case QUALITY_PRESET_STANDARD:
            return 100;
        case QUALITY_PRESET_HIGH:
            return 50;
        case QUALITY_PRESET_EXTREME:
            return 25;
        default:
            return 0;
    }
}

// Of p - axis and p + axis, the one further out in each coordinate for this corner.
glm::dvec2 Outward(const glm::dvec2& p, const glm::dvec2& axis, const glm::dvec2& direction) {
    // For example, with p = (0, 0) and axis = (100, 0), a is (-100, 0) and b is (100, 0). The
    // top-left direction (-1, -1) then picks (-100, 0).
    const glm::dvec2 a = p - axis;
    const glm::dvec2 b = p + axis;
    return {direction.x < 0 ? std::min(a.x, b.x) : std::max(a.x, b.x),
            direction.y < 0 ? std::min(a.y, b.y) : std::max(a.y, b.y)};
}

}  // namespace

glm::dvec2 ExtendCorner(const RenderParams& params, const glm::dvec2& point, int corner) {
    // This table is indexed by `corner & 3`, so any integer maps to one of the four directions.
    static constexpr glm::dvec2 kDirections[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const glm::dvec2 direction = kDirections[corner & 3];
    // The reach is scaled by the largest channel multiplier, so a channel stretched by glow
    // aberration still fits. Radius 100 with multiplier 1.2 gives a reach of 120.
    const double reach = params.max_channel_multF * params.radiusF;
    // This is the diagonal push. With a reach of 100 it is 49 without the angle and 63 with it.
    const float d =
        static_cast<float>(params.angle_enabledB ? reach * 0.9 * 0.7 : reach * 0.7 * 0.7);
    const double theta = params.angle_radiansF;
    const glm::dvec2 main_axis = reach * glm::dvec2(std::cos(theta), std::sin(theta));
    const glm::dvec2 cross_axis =
        reach * glm::dvec2(std::cos(theta + kQuarterTurn), std::sin(theta + kQuarterTurn));
    const glm::dvec2 diagonal = point + static_cast<double>(d) * direction;
    const glm::dvec2 along_main = Outward(point, main_axis, direction);
    const glm::dvec2 along_cross = Outward(point, cross_axis, direction);
    // Aspect 1 spreads evenly, 2 only along the main axis, 0 only across it.
    const double r = params.aspect_ratioF;
    // With aspect 1.5, t = 0.5, giving half the diagonal push and half the push along the main
    // axis. Aspects above 2 clamp to the main axis alone.
    if (r >= 1) {
        const double t = std::clamp(r - 1, 0.0, 1.0);
        return (1 - t) * diagonal + t * along_main;
    }
    // With aspect 0.25, t = 0.25, giving 0.75 of the cross-axis push and 0.25 of the diagonal
    // push. Negative aspects clamp to the cross axis alone.
    const double t = std::clamp(r, 0.0, 1.0);
    return (1 - t) * along_cross + t * diagonal;
}

PF_LRect ComputeGlowBounds(const RenderParams& params, const PF_LRect& base) {
    const glm::dvec2 corners[] = {{base.left, base.top},
                                  {base.right, base.top},
                                  {base.right, base.bottom},
                                  {base.left, base.bottom}};
    glm::dvec2 e[4];
    for (int k = 0; k < 4; ++k) {
        e[k] = ExtendCorner(params, corners[k], k);
    }
    // Each edge is taken from the two extended corners on that side, rounded to whole pixels and
    // clamped into the A_long range.
    PF_LRect r = {ClampToLong(std::floor(std::min(e[0].x, e[3].x))),
                  ClampToLong(std::ceil(std::max(e[0].y, e[1].y))),
                  ClampToLong(std::floor(std::min(e[1].x, e[2].x))),
                  ClampToLong(std::ceil(std::max(e[2].y, e[3].y)))};
    const float scale = params.downsample_scaleF;
    // The preset padding is scaled with the downsample. Standard at half resolution gives 0.5 × 40
    // = 20 pixels.
    A_long pad =
        ClampToLong(static_cast<double>(scale * ExponentialPadding(params.quality_presetE)));
    // This margin grows as the downsample shrinks. Scale 1 gives 8 and scale 0.5 gives 16.
    A_long g = ClampToLong(std::ceil(8.0 / scale));
    if (params.quality_presetE == QUALITY_PRESET_CUSTOM) {
        // Custom pads by how far its pyramid resolution falls below 1.1. Resolution 0.9 at full
        // scale gives 0.2 × 40 = 8 pixels, and the margin is halved, from 8 to 4.
        pad = ClampToLong((1.1 - params.resolutionF) * (scale * 40.0f));
        g = ClampToLong(std::ceil(g * 0.5));
    }
    return GrowRect(GrowRect(r, pad), g);
}

PF_LRect ComputeIrisBounds(const RenderParams& params, const PF_LRect& input_max,
                           const PF_LRect& iris_max) {
    // The width and height are computed in 64 bits, so extreme edges cannot overflow the
    // subtraction.
    const int64_t w = int64_t{iris_max.right} - iris_max.left;
    const int64_t h = int64_t{iris_max.bottom} - iris_max.top;
    float x = 0;
    float y = 0;
    // An empty iris leaves x and y at 0, so only the padding and the offset grow the rectangle.
    if (w >= 1 && h >= 1) {
        const float fw = static_cast<float>(w);
        const float fh = static_cast<float>(h);
        // For a 1920×1080 iris with radius 100, x is 100 and y is 100 / (1920 / 1080) = 56.25.
        if (w >= h) {
            x = params.radiusF;
            y = params.radiusF / (fw / fh);
        } else {
            x = params.radiusF / (fh / fw);
            y = params.radiusF;
        }
    }
    const double padding = IrisPadding(params.quality_presetE);
    // Continuing that example with Standard padding 100, the rectangle grows by ceil(200) = 200
    // pixels across and ceil(156.25) = 157 pixels down.
    const PF_LRect r = GrowRect(input_max, ClampToLong(std::ceil(x + padding)),
                                ClampToLong(std::ceil(y + padding)));
    // The pixel aberration can shift reads either way, so the rectangle grows by its magnitude.
    return GrowRect(r,
                    ClampToLong(std::ceil(std::fabs(static_cast<double>(params.pixel_offsetF)))));
}
