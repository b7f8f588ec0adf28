// The output rectangles of smart pre-render, through EffectMain.
#include <functional>

#include "support/PreRenderFixture.h"

namespace {

using testing_support::PreRenderTest;
using testing_support::RectText;

struct RectCase {
    const char* name;
    std::function<void(host::Host&)> setup;
    PF_LRect expected;
};

void SetValue(host::Host& h, int index, double value) {
    ASSERT_TRUE(h.params().SetValue(index, value));
}

void Downsample(host::Host& h, A_u_long den) {
    h.in_data().downsample_x = {1, den};
    h.in_data().downsample_y = {1, den};
}

void LensIris(host::Host& h, A_long iris_width, A_long iris_height) {
    SetValue(h, PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    h.smart_render().SetLayer(PARAM_IRIS_LAYER, host::LayerImage{iris_width, iris_height, {}});
}

// Radius 1000, Medium, aspect 1 and a 1920 x 1080 layer unless a case says otherwise: the glow
// reaches 0.49 of the radius diagonally, then 45 pixels of padding and 8 of blur guard.
const RectCase kCases[] = {
    {"Defaults", [](host::Host&) {}, {-543, -543, 2463, 1623}},
    // Any angle at aspect 1 reaches 0.63 of the radius.
    {"AngleEnabled",
     [](host::Host& h) {
         SetValue(h, PARAM_ENABLE_ANGLE, 1);
         SetValue(h, PARAM_ASPECT_ANGLE, 37);
     },
     {-683, -683, 2603, 1763}},
    {"HalfResolution", [](host::Host& h) { Downsample(h, 2); }, {-283, -283, 1243, 823}},
    // The largest multiplier (Blue 120 %) widens the reach, not the padding.
    {"GlowAberration",
     [](host::Host& h) { SetValue(h, PARAM_ENABLE_GLOW_ABERRATION, 1); },
     {-641, -641, 2561, 1721}},
    {"Custom75",
     [](host::Host& h) {
         SetValue(h, PARAM_QUALITY_PRESET, QUALITY_PRESET_CUSTOM);
         SetValue(h, PARAM_RESOLUTION, 75);
     },
     {-508, -508, 2428, 1588}},
    {"Draft",
     [](host::Host& h) { SetValue(h, PARAM_QUALITY_PRESET, QUALITY_PRESET_DRAFT); },
     {-573, -573, 2493, 1653}},
    // Aspect 2 spreads along the angle only (here the width), aspect 0 across it.
    {"Aspect2",
     [](host::Host& h) { SetValue(h, PARAM_ASPECT_RATIO, 2); },
     {-1053, -53, 2973, 1133}},
    {"Aspect0",
     [](host::Host& h) { SetValue(h, PARAM_ASPECT_RATIO, 0); },
     {-54, -1053, 1973, 2133}},
    {"Radius0", [](host::Host& h) { SetValue(h, PARAM_RADIUS, 0); }, {-53, -53, 1973, 1133}},
    // The longer side of the iris gets the whole radius; 150 pixels of padding at Medium.
    {"IrisWide", [](host::Host& h) { LensIris(h, 200, 100); }, {-1150, -650, 3070, 1730}},
    {"IrisTall", [](host::Host& h) { LensIris(h, 100, 200); }, {-650, -1150, 2570, 2230}},
    {"IrisNone",
     [](host::Host& h) {
         SetValue(h, PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
         h.smart_render().SetLayer(PARAM_IRIS_LAYER, std::nullopt);
     },
     {-150, -150, 2070, 1230}},
    // By default the iris is the effect's own layer.
    {"IrisOwnLayer",
     [](host::Host& h) { SetValue(h, PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS); },
     {-1150, -713, 3070, 1793}},
    {"IrisPixelAberration",
     [](host::Host& h) {
         LensIris(h, 200, 100);
         SetValue(h, PARAM_ENABLE_PIXEL_ABERRATION, 1);
         SetValue(h, PARAM_PIXEL_OFFSET, -2.5);
     },
     {-1153, -653, 3073, 1733}},
    // A collapsed or adjustment layer keeps within 50 pixels (25 at half resolution) of itself.
    {"Collapsed",
     [](host::Host& h) { h.effect_layer().flags = AEGP_LayerFlag_COLLAPSE; },
     {-50, -50, 1970, 1130}},
    {"AdjustmentHalfResolution",
     [](host::Host& h) {
         h.effect_layer().flags = AEGP_LayerFlag_ADJUSTMENT_LAYER;
         Downsample(h, 2);
     },
     {-25, -25, 985, 565}},
    {"CollapsedLensIris",
     [](host::Host& h) {
         h.effect_layer().flags = AEGP_LayerFlag_COLLAPSE;
         LensIris(h, 200, 100);
     },
     {-50, -50, 1970, 1130}},
    {"CompSizeOnCollapsedLayer",
     [](host::Host& h) {
         h.effect_layer().flags = AEGP_LayerFlag_COLLAPSE;
         SetValue(h, PARAM_BUFFER_EXPANSION_MODE, BUFFER_EXPANSION_COMP_SIZE);
         h.smart_render().SetOwnLayer({1920, 1080, PF_LRect{-100, -100, 2020, 1180}});
     },
     {-50, -50, 1970, 1130}},
    {"CompSizeWithinTheLayer",
     [](host::Host& h) {
         h.effect_layer().flags = AEGP_LayerFlag_COLLAPSE;
         SetValue(h, PARAM_BUFFER_EXPANSION_MODE, BUFFER_EXPANSION_COMP_SIZE);
         SetValue(h, PARAM_AUX_BUFFER_EXPANSION, 10);
         h.smart_render().SetOwnLayer({1920, 1080, PF_LRect{-20, 0, 1920, 1100}});
     },
     {-30, -10, 1930, 1110}},
    // Comp Size only ever holds for a collapsed layer.
    {"CompSizeIgnoredWhenNotCollapsed",
     [](host::Host& h) { SetValue(h, PARAM_BUFFER_EXPANSION_MODE, BUFFER_EXPANSION_COMP_SIZE); },
     {-543, -543, 2463, 1623}},
    {"AuxExpansionHalfResolution",
     [](host::Host& h) {
         Downsample(h, 2);
         SetValue(h, PARAM_AUX_BUFFER_EXPANSION, 100);
     },
     {-333, -333, 1293, 873}},
    {"MaskInverted",
     [](host::Host& h) {
         h.smart_render().SetLayer(PARAM_MASK_LAYER,
                                   host::LayerImage{0, 0, PF_LRect{-500, -500, -100, -100}});
         SetValue(h, PARAM_MASK_INVERT, 1);
     },
     {-543, -543, 2463, 1623}},
    // Only the right and bottom edges of the mask are compared.
    {"MaskBesideTheInput",
     [](host::Host& h) {
         h.smart_render().SetLayer(PARAM_MASK_LAYER,
                                   host::LayerImage{0, 0, PF_LRect{2000, 0, 2500, 500}});
     },
     {-543, -543, 2463, 1623}},
    // A mask that does not reach the input leaves nothing to show; that is a valid answer.
    {"MaskMissesTheInput",
     [](host::Host& h) {
         h.smart_render().SetLayer(PARAM_MASK_LAYER,
                                   host::LayerImage{0, 0, PF_LRect{-500, -500, -100, -100}});
     },
     {0, 0, 0, 0}},
};

class PreRenderRects : public PreRenderTest, public ::testing::WithParamInterface<RectCase> {};

TEST_P(PreRenderRects, ResultAndMaximumRectangles) {
    GetParam().setup(h());
    const host::PreRenderAnswer answer = Run();
    ASSERT_EQ(answer.err, PF_Err_NONE) << Message();
    EXPECT_EQ(RectText(answer.output.result_rect), RectText(GetParam().expected));
    EXPECT_EQ(RectText(answer.output.max_result_rect), RectText(GetParam().expected));
    EXPECT_EQ(answer.output.flags, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
    EXPECT_EQ(Message(), "");
}

void PrintTo(const RectCase& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PreRenderRects, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The host's own rectangles are widened to hold the glow, and the flag word is replaced.
TEST_F(PreRenderTest, UnitesWithWhatTheHostPutThere) {
    PF_PreRenderOutput start = {};
    start.result_rect = {-1000, 0, 10, 10};
    start.flags = 0x7E;
    const host::PreRenderAnswer answer = Run(start);
    ASSERT_EQ(answer.err, PF_Err_NONE);
    EXPECT_EQ(RectText(answer.output.result_rect), "(-1000, -543, 2463, 1623)");
    EXPECT_EQ(RectText(answer.output.max_result_rect), "(-543, -543, 2463, 1623)");
    EXPECT_EQ(answer.output.flags, 1);
}

}  // namespace
