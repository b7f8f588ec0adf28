// Random parameter sets drawn from the parameter table's own ranges, rendered on a tiny layer:
// every frame renders, and a float frame holds no NaN or infinity.
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "support/RenderFixture.h"

namespace {

using testing_support::RenderTest;
using testing_support::SolidLayer;

constexpr A_long kTinyWidth = 16;
constexpr A_long kTinyHeight = 12;

// A 16 x 12 layer with bright, dim, half-transparent and fully transparent pixels.
host::LayerImage TinyLayer() {
    auto pixels = std::make_shared<std::vector<PF_PixelFloat>>();
    for (A_long y = 0; y < kTinyHeight; ++y) {
        for (A_long x = 0; x < kTinyWidth; ++x) {
            const float a = x < 4 ? 0.0f : (x < 8 ? 0.5f : 1.0f);
            const float v = (x + y) % 5 == 0 ? 1.0f : 0.1f * static_cast<float>(y % 4);
            pixels->push_back({a, v * a, 0.5f * v * a, (1 - v) * a});
        }
    }
    return host::LayerImage(kTinyWidth, kTinyHeight, std::nullopt, pixels);
}

// Sliders that set how far the glow reaches or how many passes run. Their full ranges make
// frames of thousands of pixels a side from a 16 x 12 layer, far too slow on a software GL;
// here they keep within a small range, edges included.
struct SmallRange {
    int index;
    double min;
    double max;
};
const SmallRange kSmallRanges[] = {
    {PARAM_RADIUS, 0, 24},
    {PARAM_AUX_BUFFER_EXPANSION, 0, 24},
    {PARAM_PIXEL_OFFSET, -24, 24},
    {PARAM_IRIS_ITERATIONS, 1, 4},
};

class FuzzParamsTest : public RenderTest {};

TEST_F(FuzzParamsTest, RandomSetsRenderFinite) {
    constexpr unsigned kSeed = 20261212;
    constexpr int kCases = 2000;
    std::mt19937 rng(kSeed);
    host::HostParams& params = h().params();
    std::vector<PF_ParamDef> defaults;
    for (int i = 0; i < params.count(); ++i) {
        defaults.push_back(params.at(i));
    }
    const host::LayerImage layer = TinyLayer();
    const auto uniform = [&](double lo, double hi) {
        // A tenth of the draws sit on an edge of the range.
        const int pick = std::uniform_int_distribution<int>(0, 19)(rng);
        if (pick == 0) {
            return lo;
        }
        if (pick == 1) {
            return hi;
        }
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };

    for (int n = 0; n < kCases; ++n) {
        std::ostringstream changed;
        const auto note = [&](int index, double value) { changed << " " << index << "=" << value; };
        for (int i = 1; i < params.count(); ++i) {
            PF_ParamDef& def = params.at(i);
            def = defaults[static_cast<size_t>(i)];
            // About half of the parameters keep their defaults in each set.
            if (!host::HoldsValue(def.param_type) || (rng() & 1) == 0) {
                continue;
            }
            double lo = 0;
            double hi = 0;
            switch (def.param_type) {
                case PF_Param_FLOAT_SLIDER:
                    lo = def.u.fs_d.valid_min;
                    hi = def.u.fs_d.valid_max;
                    break;
                case PF_Param_SLIDER:
                    lo = def.u.sd.valid_min;
                    hi = def.u.sd.valid_max;
                    break;
                case PF_Param_CHECKBOX:
                    hi = 1;
                    break;
                case PF_Param_ANGLE:
                    lo = -720;
                    hi = 720;
                    break;
                case PF_Param_POPUP: {
                    // Items a user can choose: not the separators.
                    std::vector<int> items;
                    std::istringstream names(def.u.pd.namesptr != nullptr ? def.u.pd.namesptr : "");
                    std::string item;
                    for (int k = 1; std::getline(names, item, '|'); ++k) {
                        if (item != "(-" && k <= def.u.pd.num_choices) {
                            items.push_back(k);
                        }
                    }
                    const int v = items.empty() ? 1 : items[rng() % items.size()];
                    params.SetValue(i, v);
                    note(i, v);
                    continue;
                }
                case PF_Param_COLOR: {
                    const PF_Pixel c = {255, static_cast<A_u_char>(rng()),
                                        static_cast<A_u_char>(rng()), static_cast<A_u_char>(rng())};
                    params.SetColor(i, c);
                    changed << " " << i << "=(" << int(c.red) << "," << int(c.green) << ","
                            << int(c.blue) << ")";
                    continue;
                }
                default:
                    continue;
            }
            for (const SmallRange& r : kSmallRanges) {
                if (r.index == i) {
                    lo = r.min;
                    hi = r.max;
                }
            }
            double v = uniform(lo, hi);
            if (def.param_type == PF_Param_SLIDER || def.param_type == PF_Param_CHECKBOX) {
                v = std::round(v);
            }
            params.SetValue(i, v);
            note(i, v);
        }
        // The layers: each there or not; the iris layer also the effect's own.
        const auto maybe = [&](int index, const host::LayerImage& image) {
            const bool there = (rng() & 1) != 0;
            h().smart_render().SetLayer(
                index, there ? std::optional<host::LayerImage>(image) : std::nullopt);
            changed << " layer" << index << (there ? "=on" : "=none");
        };
        h().smart_render().SetOwnLayer(layer);
        maybe(PARAM_MASK_LAYER, layer);
        maybe(PARAM_LENS_DIRT_TEXTURE, SolidLayer(8, 6, {1, 0.6f, 0.3f, 0.1f}));
        maybe(PARAM_IRIS_LAYER, SolidLayer(5, 5, {1, 1, 1, 1}));
        const int depth = (rng() & 1) != 0 ? 32 : 8;
        h().smart_render().render_depth = depth;

        const std::string what = "seed " + std::to_string(kSeed) + ", case " + std::to_string(n) +
                                 ", depth " + std::to_string(depth) + ":" + changed.str();
        const host::RenderAnswer answer = Render();
        ASSERT_EQ(answer.err, PF_Err_NONE) << what << "\n" << answer.return_msg;
        if (answer.output == nullptr || depth != 32) {
            continue;
        }
        const PF_EffectWorld& w = **answer.output;
        for (A_long y = 0; y < w.height; ++y) {
            for (A_long x = 0; x < w.width; ++x) {
                const PF_PixelFloat& p = *host::PixelAt<PF_PixelFloat>(w, x, y);
                ASSERT_TRUE(std::isfinite(p.alpha) && std::isfinite(p.red) &&
                            std::isfinite(p.green) && std::isfinite(p.blue))
                    << "pixel (" << x << ", " << y << ") is " << p.red << ", " << p.green << ", "
                    << p.blue << ", " << p.alpha << " in " << what;
            }
        }
    }
    EXPECT_EQ(LogMessages(), std::vector<std::string>{});
}

}  // namespace
