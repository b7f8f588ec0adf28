/*
 * Computes, in double precision on the CPU, the image passes of a glow, so that their results can
 * be compared pixel by pixel. Each pass builds a whole target with EachPixel, which calls a
 * per-pixel function at the texture coordinate of each pixel's centre; that function reads its
 * source through Sample, which filters bilinearly and treats out-of-range texels by the chosen
 * Edge. PreProcess turns red, green, blue into the green, blue, red order that Downsample,
 * Upsample and Blur carry unchanged. PostProcess reads that order back, then applies exposure,
 * tint, tone mapping and inverse gamma.
 */
#include "support/ShaderReference.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace shader_reference {

namespace {

enum { kRed = 0, kGreen = 1, kBlue = 2 };

// The texel index that a wrap mode answers for index i of a row of `size` texels; -1 is the
// border.
int WrapIndex(int i, int size, Edge edge) {
    if (edge == Edge::kBorder) {
        return i >= 0 && i < size ? i : -1;
    }
    const int period = 2 * size;
    const int j = ((i % period) + period) % period;
    return j < size ? j : period - 1 - j;
}

// Both axes are wrapped on their own, so a texel outside the border on either axis reads as black.
Colour Texel(const Image& image, int x, int y, Edge edge) {
    const int wx = WrapIndex(x, image.width, edge);
    const int wy = WrapIndex(y, image.height, edge);
    if (wx < 0 || wy < 0) {
        return {0.0, 0.0, 0.0};
    }
    return image.at(wx, wy);
}

Colour Scaled(const Colour& c, double k) {
    return {c[0] * k, c[1] * k, c[2] * k};
}

void AddScaled(Colour& sum, const Colour& c, double k) {
    for (int i = 0; i < 3; ++i) {
        sum[i] += c[i] * k;
    }
}

double Mix(double a, double b, double w) {
    return a * (1.0 - w) + b * w;
}

// Every pixel of a target, from the texture coordinate of its centre.
Image EachPixel(int width, int height, const std::function<Colour(double, double)>& pixel) {
    // At the source's own size, (x + 0.5) / width puts Sample exactly on texel x with zero blend
    // weights, so a same-size pass reads texels unmixed except where it adds offsets.
    Image out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.at(x, y) = pixel((x + 0.5) / width, (y + 0.5) / height);
        }
    }
    return out;
}

double Overlay(double glow, double colour) {
    return glow < 0.5 ? 2.0 * glow * colour : 1.0 - 2.0 * (1.0 - glow) * (1.0 - colour);
}

double SoftLight(double glow, double colour) {
    return (1.0 - 2.0 * colour) * glow * glow + 2.0 * colour * glow;
}

// One channel tinted with one colour; the overlay comes back from display gamma with `back`.
double TintChannel(double glow, double colour, int blend, double back) {
    // Blend 1 multiplies, 2 overlays, 3 is soft light, and any other value leaves the glow as it
    // is.
    switch (blend) {
        case 1:
            return glow * colour;
        case 2:
            return std::pow(Overlay(std::pow(glow, 0.45), std::pow(colour, 0.45)), back);
        case 3:
            return SoftLight(glow, colour);
        default:
            return glow;
    }
}

double HablePartial(double x) {
    const double A = 0.15, B = 0.50, C = 0.10, D = 0.20, E = 0.02, F = 0.30;
    // Inputs at or below 0.00001 are raised to it, so zero and negative values all give the
    // curve's value there.
    x = std::max(x, 0.00001);
    return (x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F) - E / F;
}

}  // namespace

// Texel centres sit at half-integer coordinates. For width 4 and u = 0.5, tx is 1.5, so texels 1
// and 2 get weight 0.5 each. The four weights always sum to 1.
Colour Sample(const Image& image, double u, double v, Edge edge) {
    const double tx = u * image.width - 0.5;
    const double ty = v * image.height - 0.5;
    const int x0 = static_cast<int>(std::floor(tx));
    const int y0 = static_cast<int>(std::floor(ty));
    const double a = tx - x0;
    const double b = ty - y0;
    Colour out = {0.0, 0.0, 0.0};
    AddScaled(out, Texel(image, x0, y0, edge), (1.0 - a) * (1.0 - b));
    AddScaled(out, Texel(image, x0 + 1, y0, edge), a * (1.0 - b));
    AddScaled(out, Texel(image, x0, y0 + 1, edge), (1.0 - a) * b);
    AddScaled(out, Texel(image, x0 + 1, y0 + 1, edge), a * b);
    return out;
}

double SmoothStep(double lo, double hi, double x) {
    const double t = std::clamp((x - lo) / (hi - lo), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double SaturationMeasure(const Colour& colour) {
    const double largest = std::max({colour[0], colour[1], colour[2]});
    // An all-black or all-negative colour measures 0, which keeps the division below from dividing
    // by zero.
    if (largest == 0.0) {
        return 0.0;
    }
    // Only the smallest channel is divided, and only when the largest is over 1. For (2, 1, 0.5),
    // smallest becomes 0.25 and the measure is (2 - 0.25) / 2 = 0.875.
    const double divisor = largest > 1.0 ? largest : 1.0;
    const double smallest = std::min({colour[0], colour[1], colour[2]}) / divisor;
    return (largest - smallest) / largest;
}

Colour PreProcessPixel(const Colour& here, const Colour& ahead, const Colour& behind,
                       const PreProcessSettings& s) {
    Colour c = here;  // red, green, blue throughout; the order is chosen when writing
    // Aberration takes one channel from the sample ahead along the offset and one from the sample
    // behind. Mode 1 moves red and green, mode 2 red and blue, and any other non-zero mode green
    // and blue.
    switch (s.aberration_mode) {
        case 0:
            break;
        case 1:
            c[kRed] = ahead[kRed];
            c[kGreen] = behind[kGreen];
            break;
        case 2:
            c[kRed] = ahead[kRed];
            c[kBlue] = behind[kBlue];
            break;
        default:
            c[kGreen] = ahead[kGreen];
            c[kBlue] = behind[kBlue];
            break;
    }
    // Negatives are cut before thresholding, so the saturation measure below never sees them.
    for (double& v : c) {
        v = std::max(v, 0.0);
    }
    // Each channel is scaled by a smooth step of its own value across threshold plus or minus
    // threshold_smooth. With threshold 0.5 and smooth 0.1, 0.6 passes whole, while 0.5 gets factor
    // 0.5 and becomes 0.25.
    if (s.threshold > 0.0) {
        const Colour copy = c;
        const double lo = s.threshold - s.threshold_smooth;
        const double hi = s.threshold + s.threshold_smooth;
        for (double& v : c) {
            v *= SmoothStep(lo, hi, v);
        }
        // The bias blends toward the unthresholded colour scaled by a smooth step of its
        // saturation measure, or of one minus it when the bias is negative. The weight of that
        // blend is the size of the bias.
        if (s.sat_bias != 0.0) {
            double measure = SaturationMeasure(copy);
            if (s.sat_bias < 0.0) {
                measure = 1.0 - measure;
            }
            const Colour biased = Scaled(copy, SmoothStep(lo, hi, measure));
            for (int i = 0; i < 3; ++i) {
                c[i] = Mix(c[i], biased[i], std::abs(s.sat_bias));
            }
        }
    }
    // View 2 returns before clamping and gamma, and still in red, green, blue order.
    if (s.view == 2) {
        return c;
    }
    for (double& v : c) {
        if (s.blend_mode == 1) {
            v = std::min(v, 1.0);
        }
        if (s.gamma_correct) {
            v = std::pow(v, s.gamma);
        }
    }
    // Stored as green, blue, red; PostProcessPixel and Blur's channel multipliers expect this
    // order.
    return {c[kGreen], c[kBlue], c[kRed]};
}

Image PreProcess(const Image& source, const PreProcessSettings& s, Edge edge) {
    return EachPixel(source.width, source.height, [&](double u, double v) {
        return PreProcessPixel(Sample(source, u, v, edge),
                               Sample(source, u + s.offset_u, v + s.offset_v, edge),
                               Sample(source, u - s.offset_u, v - s.offset_v, edge), s);
    });
}

Colour Tint(const Colour& colour, const PostProcessSettings& s) {
    Colour out;
    for (int i = 0; i < 3; ++i) {
        // Soft light is given glows of at most 1.
        const double glow = s.tint_blend == 3 ? std::min(colour[i], 1.0) : colour[i];
        double t = TintChannel(glow, s.tint_inner[i], s.tint_blend, 2.22);
        // The inner and outer colours are mixed by the glow clamped to 1. A glow of 0.25 gives 75%
        // inner and 25% outer, and glows of 1 or more give outer alone.
        if (s.tint_duocolor) {
            const double outer = TintChannel(glow, s.tint_outer[i], s.tint_blend, 2.2);
            t = Mix(t, outer, std::min(glow, 1.0));
        }
        // tint_mix blends from the untinted glow to the tint, and the result is cut at 0.
        out[i] = std::max(Mix(glow, t, s.tint_mix), 0.0);
    }
    return out;
}

Colour ToneMapOperator(const Colour& c, int mode) {
    Colour t = c;
    // Mode 9 pulls each channel toward the weighted luminance by that luminance clamped to 0..1. A
    // luminance of 0.5 moves halfway to grey, and 1 or more goes fully grey.
    if (mode == 9) {
        const double l = 0.2126 * c[kRed] + 0.7152 * c[kGreen] + 0.0722 * c[kBlue];
        for (int i = 0; i < 3; ++i) {
            t[i] = std::max(Mix(c[i], l, std::clamp(l, 0.0, 1.0)), 0.0);
        }
        return t;
    }
    for (double& x : t) {
        switch (mode) {
            case 3:
                x = std::clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
                break;
            case 4: {
                const double X = std::max(0.0, x - 0.004);
                x = std::pow((X * (6.2 * X + 0.5)) / (X * (6.2 * X + 1.7) + 0.06), 2.2);
                break;
            }
            case 5:
                // Dividing by the curve at 11.2 makes an input of 5.6 map to exactly 1.
                x = HablePartial(2.0 * x) / HablePartial(11.2);
                break;
            case 6:
                x = x / (x + 1.0);
                break;
            case 7:
                x = x * (1.0 + x / 16.0) / (1.0 + x);
                break;
            default:
                break;
        }
    }
    return t;
}

Colour ToneMap(const Colour& colour, const PostProcessSettings& s) {
    const Colour t = ToneMapOperator(colour, s.tonemap);
    return {Mix(colour[0], t[0], s.tonemap_mix), Mix(colour[1], t[1], s.tonemap_mix),
            Mix(colour[2], t[2], s.tonemap_mix)};
}

Colour PostProcessPixel(const Colour& texel, const PostProcessSettings& s) {
    // The texel's green, blue, red order is put back to red, green, blue before exposure scales
    // it.
    Colour c = Scaled({texel[2], texel[0], texel[1]}, s.exposure);
    if (s.tint_mix > 0.0) {
        c = Tint(c, s);
    }
    // Modes below 3, and mixes of 0.01 or less, skip tone mapping entirely.
    if (s.tonemap >= 3 && s.tonemap_mix > 0.01) {
        c = ToneMap(c, s);
    }
    // The reverse of PreProcessPixel's order: here gamma comes before the clamp to 1, undoing the
    // gamma applied there.
    for (double& v : c) {
        if (s.gamma_correct) {
            v = std::pow(v, 1.0 / s.gamma);
        }
        if (s.blend_mode == 1) {
            v = std::min(v, 1.0);
        }
    }
    return c;
}

Image PostProcess(const Image& source, const PostProcessSettings& s) {
    return EachPixel(source.width, source.height, [&](double u, double v) {
        return PostProcessPixel(Sample(source, u, v, Edge::kBorder), s);
    });
}

Image Downsample(const Image& source, int width, int height, Edge edge) {
    struct Tap {
        int dx, dy;
        double weight;
    };
    // Thirteen taps whose weights sum to 1 (0.125 + 4 x 0.03125 + 4 x 0.0625 + 4 x 0.125). Offsets
    // are counted in output pixels, so each reaches two source texels per step when halving.
    const Tap taps[] = {
        {0, 0, 0.125},  {-2, 2, 0.03125}, {2, 2, 0.03125}, {-2, -2, 0.03125}, {2, -2, 0.03125},
        {0, 2, 0.0625}, {-2, 0, 0.0625},  {2, 0, 0.0625},  {0, -2, 0.0625},   {-1, 1, 0.125},
        {1, 1, 0.125},  {-1, -1, 0.125},  {1, -1, 0.125},
    };
    return EachPixel(width, height, [&](double u, double v) {
        Colour sum = {0.0, 0.0, 0.0};
        for (const Tap& t : taps) {
            AddScaled(sum,
                      Sample(source, u + t.dx / double(width), v + t.dy / double(height), edge),
                      t.weight);
        }
        return sum;
    });
}

Image Upsample(const Image& source, int out_width, int out_height, Edge edge) {
    return EachPixel(out_width, out_height, [&](double u, double v) {
        Colour sum = {0.0, 0.0, 0.0};
        for (int b = -1; b <= 1; ++b) {
            for (int a = -1; a <= 1; ++a) {
                // A 3 x 3 tent with weights 1, 2, 1 on each axis over 16. The corners give 4/16,
                // the edges 8/16 and the centre 4/16, for a total of 1.
                const double weight = (a == 0 ? 2.0 : 1.0) * (b == 0 ? 2.0 : 1.0) / 16.0;
                AddScaled(
                    sum,
                    Sample(source, u + a / double(out_width), v + b / double(out_height), edge),
                    weight);
            }
        }
        return sum;
    });
}

double BlurWeight(double t) {
    // A Gaussian in t with variance 0.06. At the ends, t = ±1, a tap weighs about 0.00024 of the
    // centre tap.
    return std::exp(-0.5 * t * t / 0.06);
}

Image Blur(const Image& source, const BlurSettings& s, Edge edge) {
    // Taps at -steps, -steps + 1, ... up to steps: floor(2 steps) + 1 of them.
    const auto blur = [&](double u, double v, double steps, double sx, double sy) {
        Colour sum = {0.0, 0.0, 0.0};
        double total = 0.0;
        // With steps 2, five taps fall at -2..2. With steps 2.5, six taps fall at -2.5..2.5.
        // Dividing by total keeps the weights summing to 1.
        const int taps = static_cast<int>(std::floor(2.0 * steps)) + 1;
        for (int k = 0; k < taps; ++k) {
            const double i = -steps + k;
            const double w = BlurWeight(i / steps);
            AddScaled(sum, Sample(source, u + i * sx, v + i * sy, edge), w);
            total += w;
        }
        return Scaled(sum, 1.0 / total);
    };
    return EachPixel(source.width, source.height, [&](double u, double v) {
        if (s.bypass) {
            return Sample(source, u, v, edge);
        }
        Colour c;
        if (!s.glow_aberration) {
            c = blur(u, v, s.steps, s.stride_x, s.stride_y);
        } else {
            double sx = s.stride_x;
            double sy = s.stride_y;
            // Without angle, the stride across the pass's direction is zeroed: a width pass blurs
            // along x only, any other pass along y only.
            if (!s.angle) {
                (s.width_pass ? sy : sx) = 0.0;
            }
            // Texture channels hold green, blue, red.
            const double mults[3] = {s.green_mult, s.blue_mult, s.red_mult};
            for (int i = 0; i < 3; ++i) {
                // Each channel is blurred with its own reach, never fewer than 1 step, and only
                // that channel of the result is kept.
                c[i] = blur(u, v, std::max(s.steps * mults[i], 1.0), sx, sy)[i];
            }
        }
        // Fade scales only width passes.
        return s.width_pass ? Scaled(c, s.fade) : c;
    });
}

}  // namespace shader_reference
