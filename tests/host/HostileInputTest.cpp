// Whatever a host sends, the pre-render's rectangle arithmetic neither wraps round nor converts a
// NaN to int (the sanitizer build checks every conversion), and the answer stays well formed.
#include <cmath>
#include <functional>

#include "support/HostileValues.h"
#include "support/PreRenderFixture.h"

namespace {

using testing_support::PreRenderTest;
using testing_support::RectText;

using testing_support::kInf;
using testing_support::kNaN;
constexpr A_long kMax = testing_support::kLongMax;
constexpr A_long kMin = testing_support::kLongMin;

// What the defaults give for a 1920 x 1080 layer.
constexpr PF_LRect kDefaultRect = {-543, -543, 2463, 1623};

struct HostileCase {
    const char* name;
    std::function<void(host::Host&)> setup;
    // Set: the answer must be this rectangle; unset: any well-formed answer.
    std::optional<PF_LRect> expected;
};

// Writes the raw double into the parameter's float-slider value, so NaN and infinity reach the
// pre-render exactly as given.
void SetFloat(host::Host& h, int index, double value) {
    h.params().at(index).u.fs_d.value = value;
}

void SetSlider(host::Host& h, int index, A_long value) {
    h.params().at(index).u.sd.value = value;
}

// A failing ASSERT_TRUE here returns only from this helper: the calling setup goes on, and the
// test records the failure.
void LensIris(host::Host& h, const host::LayerImage& iris) {
    ASSERT_TRUE(h.params().SetValue(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS));
    h.smart_render().SetLayer(PARAM_IRIS_LAYER, iris);
}

const HostileCase kCases[] = {
    // Settings that are no number stand for their defaults.
    {"NaNRadius", [](host::Host& h) { SetFloat(h, PARAM_RADIUS, kNaN); }, kDefaultRect},
    {"InfiniteRadius", [](host::Host& h) { SetFloat(h, PARAM_RADIUS, kInf); }, kDefaultRect},
    {"NaNAspect", [](host::Host& h) { SetFloat(h, PARAM_ASPECT_RATIO, -kNaN); }, kDefaultRect},
    {"NaNMultipliers",
     [](host::Host& h) {
         SetFloat(h, PARAM_MULTIPLY_RED, kNaN);
         SetFloat(h, PARAM_MULTIPLY_GREEN, -kInf);
         SetFloat(h, PARAM_MULTIPLY_BLUE, kNaN);
         // Turning aberration on brings the colour multipliers into the rectangle, so the NaN and
         // -inf values must fall back to their defaults rather than spread.
         ASSERT_TRUE(h.params().SetValue(PARAM_ENABLE_GLOW_ABERRATION, 1));
     },
     PF_LRect{-641, -641, 2561, 1721}},  // the default multipliers, Blue 120 %
    // A downsample without a size is full resolution.
    {"ZeroDenominator",
     [](host::Host& h) {
         // Both downsample factors become {1, 0}, a zero denominator. The expected answer is the
         // unscaled default rectangle.
         h.in_data().downsample_x = h.in_data().downsample_y = {1, 0};
     },
     kDefaultRect},
    // Sizes and values far beyond any real layer: answered, clamped to the int range.
    {"HugeRadius", [](host::Host& h) { SetFloat(h, PARAM_RADIUS, 1e30); }, std::nullopt},
    {"LargestLayer",
     [](host::Host& h) {
         h.smart_render().SetOwnLayer({kMax, kMax, std::nullopt});
     },
     std::nullopt},
    {"LayerExtentAtTheLimits",
     [](host::Host& h) {
         // The extent spans the whole A_long range, so right minus left, kMax minus kMin, does not
         // fit in an A_long.
         h.smart_render().SetOwnLayer({1920, 1080, PF_LRect{kMin, kMin, kMax, kMax}});
     },
     std::nullopt},
    {"LargestAuxExpansion",
     [](host::Host& h) {
         // The largest expansion slider value is added on top of the largest layer, so the sums
         // run past the int range.
         SetSlider(h, PARAM_AUX_BUFFER_EXPANSION, kMax);
         h.smart_render().SetOwnLayer({kMax, kMax, std::nullopt});
     },
     std::nullopt},
    {"CollapsedCompSizeAtTheLimits",
     [](host::Host& h) {
         // A collapsed layer with comp-size expansion takes the comp-size path, here fed an extent
         // at the limits.
         h.effect_layer().flags = AEGP_LayerFlag_COLLAPSE;
         ASSERT_TRUE(h.params().SetValue(PARAM_BUFFER_EXPANSION_MODE, BUFFER_EXPANSION_COMP_SIZE));
         h.smart_render().SetOwnLayer({kMax, kMax, PF_LRect{kMin, kMin, kMax, kMax}});
     },
     std::nullopt},
    {"IrisWiderThanAnyInt",
     [](host::Host& h) {
         // The iris layer is kMax wide and one row tall, with an extent over the whole int range,
         // and the radius is then scaled far past it.
         LensIris(h, {kMax, 1, PF_LRect{kMin, 0, kMax, 1}});
         SetFloat(h, PARAM_RADIUS, 1e30);
     },
     std::nullopt},
    {"IrisNaNSettingsAndEndlessIterations",
     [](host::Host& h) {
         LensIris(h, {200, 100, std::nullopt});
         SetFloat(h, PARAM_RADIUS, kNaN);
         SetFloat(h, PARAM_PIXEL_OFFSET, kInf);
         SetFloat(h, PARAM_RADII_EASING, kNaN);
         ASSERT_TRUE(h.params().SetValue(PARAM_ENABLE_PIXEL_ABERRATION, 1));
         // The iteration count is the slider's largest value.
         SetSlider(h, PARAM_IRIS_ITERATIONS, kMax);
     },
     std::nullopt},
};

class HostileInput : public PreRenderTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileInput, PreRenderAnswersAWellFormedRectangle) {
    // Setup must run before Run() so that the host holds the hostile state when the pre-render
    // reads it.
    GetParam().setup(h());
    const host::PreRenderAnswer answer = Run();
    // ASSERT stops the test on an error, so no rectangle from a failed answer is checked.
    ASSERT_EQ(answer.err, PF_Err_NONE) << Message();
    const PF_LRect& r = answer.output.result_rect;
    EXPECT_LE(r.left, r.right);
    EXPECT_LE(r.top, r.bottom);
    // The maximum rectangle must equal the result. Comparing them as text prints both on a
    // mismatch.
    EXPECT_EQ(RectText(answer.output.max_result_rect), RectText(r));
    if (GetParam().expected) {
        EXPECT_EQ(RectText(r), RectText(*GetParam().expected));
    }
    // Every layer checkout made during the pre-render must also ask for a well-formed rectangle.
    // The streamed index names the checkout that failed.
    for (const host::LayerCheckout& c : Checkouts()) {
        EXPECT_LE(c.request.rect.left, c.request.rect.right) << c.index;
        EXPECT_LE(c.request.rect.top, c.request.rect.bottom) << c.index;
    }
}

// Lets googletest print a case by its name rather than by its raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case's name becomes its test's suffix, so names must be unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
