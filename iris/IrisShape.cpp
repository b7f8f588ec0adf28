#include "IrisShape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace iris {

namespace {

constexpr float kMax8 = 255.0f;
constexpr float kMax16 = 32768.0f;

float Finite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

struct Pixel16 {
    uint16_t alpha, red, green, blue;
};
struct PixelF {
    float alpha, red, green, blue;
};

size_t PixelBytes(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8:
            return 4;
        case PixelDepth::k16:
            return 8;
        default:
            return 16;
    }
}

// The weight of pixel x of a row that starts at `row`.
float WeightAt(const unsigned char* row, A_long x, PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8: {
            const auto& p = reinterpret_cast<const PF_Pixel8*>(row)[x];
            return PixelWeight(p.red / kMax8, p.green / kMax8, p.blue / kMax8, p.alpha / kMax8);
        }
        case PixelDepth::k16: {
            const auto& p = reinterpret_cast<const Pixel16*>(row)[x];
            return PixelWeight(p.red / kMax16, p.green / kMax16, p.blue / kMax16, p.alpha / kMax16);
        }
        default: {
            const auto& p = reinterpret_cast<const PixelF*>(row)[x];
            return PixelWeight(p.red, p.green, p.blue, p.alpha);
        }
    }
}

// Rounds every cell to `bits` bits of the strongest cell. Cells are finite and not negative; when
// none holds light there is nothing to divide by and they all stay 0.
void Quantise(std::vector<float>& cells, int bits) {
    const float strongest = *std::max_element(cells.begin(), cells.end());
    if (!(strongest > 0.0f)) {
        return;
    }
    const float steps = static_cast<float>((1 << bits) - 1);
    for (float& c : cells) {
        c = std::round(c / strongest * steps) / steps * strongest;
    }
}

}  // namespace

float PixelWeight(float red, float green, float blue, float alpha) {
    const float luminance = 0.2126f * std::max(Finite(red), 0.0f) +
                            0.7152f * std::max(Finite(green), 0.0f) +
                            0.0722f * std::max(Finite(blue), 0.0f);
    // Channels near the largest float add up beyond it; the weight stays finite.
    return std::min(luminance * std::clamp(Finite(alpha), 0.0f, 1.0f),
                    std::numeric_limits<float>::max());
}

std::string ReadShape(const PF_EffectWorld& world, PixelDepth depth, int max_cells, int weight_bits,
                      Shape* shape) {
    if (world.data == nullptr || world.width <= 0 || world.height <= 0) {
        return "The iris layer has no pixels.";
    }
    if (world.rowbytes < 0 || static_cast<size_t>(world.rowbytes) <
                                  static_cast<size_t>(world.width) * PixelBytes(depth)) {
        return "The iris layer's rows are shorter than its width.";
    }
    const long long width = world.width;
    const long long height = world.height;
    const long long longer = std::max(width, height);
    const long long cells = std::min<long long>(std::clamp(max_cells, 1, kMaxShapeCells), longer);
    Shape s;
    s.columns = static_cast<int>(std::max<long long>(1, (width * cells + longer / 2) / longer));
    s.rows = static_cast<int>(std::max<long long>(1, (height * cells + longer / 2) / longer));
    s.half_width = static_cast<float>(width) / static_cast<float>(longer);
    s.half_height = static_cast<float>(height) / static_cast<float>(longer);
    // Summed in double: a cell of many bright float pixels would overflow a float's sum.
    std::vector<double> sums(static_cast<size_t>(s.columns) * s.rows, 0.0);
    std::vector<long long> counts(sums.size(), 0);

    const auto* base = reinterpret_cast<const unsigned char*>(world.data);
    for (long long y = 0; y < height; ++y) {
        const unsigned char* row = base + y * world.rowbytes;
        const size_t cell_row = static_cast<size_t>(y * s.rows / height) * s.columns;
        for (long long x = 0; x < width; ++x) {
            const size_t cell = cell_row + static_cast<size_t>(x * s.columns / width);
            sums[cell] += WeightAt(row, static_cast<A_long>(x), depth);
            ++counts[cell];
        }
    }
    s.cells.resize(sums.size());
    for (size_t i = 0; i < sums.size(); ++i) {
        // A mean of finite weights is no larger than the largest of them: it fits a float.
        s.cells[i] = counts[i] > 0 ? static_cast<float>(sums[i] / counts[i]) : 0.0f;
    }
    // A layer without visible pixels (faded out, say) keeps every cell at 0: a shape with no
    // light, which blurs to nothing.
    Quantise(s.cells, std::clamp(weight_bits, 1, kMaxWeightBits));
    *shape = std::move(s);
    return std::string();
}

int GridSide(int sampling_level) {
    // Level 1 is the finest: the effect asks for it at its "Extreme" sampling quality and for 5 at
    // "Lowest".
    return 4 * (kMaxSamplingLevel + 1 -
                std::clamp(sampling_level, kMinSamplingLevel, kMaxSamplingLevel)) +
           1;
}

std::vector<Tap> ShapeTaps(const Shape& shape, int sampling_level, bool normalize) {
    const int side = GridSide(sampling_level);
    struct Bin {
        double weight = 0, x = 0, y = 0;
    };
    std::vector<Bin> bins(static_cast<size_t>(side) * side);
    const auto bin_of = [side](double v) {
        return std::clamp(static_cast<int>(std::floor((v + 1.0) * 0.5 * side)), 0, side - 1);
    };
    for (int r = 0; r < shape.rows; ++r) {
        const double y = ((r + 0.5) / shape.rows * 2.0 - 1.0) * shape.half_height;
        for (int c = 0; c < shape.columns; ++c) {
            const double w = shape.cells[static_cast<size_t>(r) * shape.columns + c];
            if (w <= 0.0) {
                continue;
            }
            const double x = ((c + 0.5) / shape.columns * 2.0 - 1.0) * shape.half_width;
            Bin& b = bins[static_cast<size_t>(bin_of(y)) * side + bin_of(x)];
            b.weight += w;
            b.x += w * x;
            b.y += w * y;
        }
    }
    double total = 0;
    for (const Bin& b : bins) {
        total += b.weight;
    }
    const double scale = normalize ? (total > 0 ? 1.0 / total : 0.0)
                                   : 1.0 / (static_cast<double>(shape.columns) * shape.rows);
    std::vector<Tap> taps;
    for (const Bin& b : bins) {
        if (b.weight > 0) {
            taps.push_back({static_cast<float>(b.x / b.weight), static_cast<float>(b.y / b.weight),
                            static_cast<float>(b.weight * scale)});
        }
    }
    return taps;
}

}  // namespace iris
