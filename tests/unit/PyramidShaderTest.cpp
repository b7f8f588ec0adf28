// The pyramid programs on the GPU against the CPU reference: the 13-tap downsample, the tent
// upsample, the copy and the blur in each of its branches, at both edge behaviours.
#include <gtest/gtest.h>

#include <string>

#include "support/ShaderTestSupport.h"

namespace {

using shader_reference::BlurSettings;
using shader_reference::Edge;
using shader_reference::Image;
using testing_support::Matches;
using testing_support::Pattern;
using testing_support::ShaderPassTest;

// Every pass that can sample beyond the image is drawn at both edge behaviours, so the shader and
// the CPU reference must agree on texels taken from outside it as well as inside.
constexpr Edge kEdges[] = {Edge::kMirror, Edge::kBorder};

// Used only to label SCOPED_TRACE, so a failed expectation inside an edge loop reports which edge
// it was drawn with.
const char* EdgeName(Edge edge) {
    return edge == Edge::kMirror ? "mirrored" : "border";
}

// The source is 16x12 and the target 8x6, so each target texel covers a 2x2 block of source
// texels; srcResolution is given the target's 8x6, which is what the test name means by taps in
// target texels.
TEST_F(ShaderPassTest, DownsampleTakesThirteenTapsInTargetTexels) {
    const GLuint program = Program(kVertIdentityShader, kDownsampleShader);
    ASSERT_NE(program, 0u);
    const Image source = Pattern(16, 12, 0.0f, 3.0f, 5);
    for (Edge edge : kEdges) {
        SCOPED_TRACE(EdgeName(edge));
        UniformMap uniforms;
        uniforms["srcResolution"] = UniformVec2({8.0f, 6.0f});
        // The same source and edge go to Draw and to shader_reference::Downsample, so a mismatch
        // can only come from the shader's own sampling or weighting.
        EXPECT_TRUE(Matches(Draw(program, source, 8, 6, edge, uniforms),
                            shader_reference::Downsample(source, 8, 6, edge)));
    }
}

TEST_F(ShaderPassTest, UpsampleSpreadsATentOverTargetTexels) {
    const GLuint program = Program(kVertIdentityShader, kUpsampleShader);
    ASSERT_NE(program, 0u);
    const Image source = Pattern(8, 6, 0.0f, 3.0f, 9);
    for (Edge edge : kEdges) {
        SCOPED_TRACE(EdgeName(edge));
        UniformMap uniforms;
        // Both sizes are passed because the upsample goes from 8x6 to 16x12 and the tent's
        // placement between source texels depends on both.
        uniforms["in_res"] = UniformVec2({8.0f, 6.0f});
        uniforms["out_res"] = UniformVec2({16.0f, 12.0f});
        EXPECT_TRUE(Matches(Draw(program, source, 16, 12, edge, uniforms),
                            shader_reference::Upsample(source, 16, 12, edge)));
    }
}

TEST_F(ShaderPassTest, IdentityCopies) {
    const GLuint program = Program(kVertIdentityShader, kIdentityShader);
    ASSERT_NE(program, 0u);
    const Image source = Pattern(12, 10, -1.0f, 5.0f, 13);
    // Compared with the source itself rather than with a reference image, and drawn at the
    // source's own 12x10 size with one edge only.
    EXPECT_TRUE(Matches(Draw(program, source, 12, 10, Edge::kMirror, {}), source));
}

// Maps each BlurSettings field to the uniform name kBlurUnifiedShader reads: doubles become floats
// and bools become 0 or 1 ints, so the shader gets the reference's settings rounded to float.
UniformMap BlurUniforms(const BlurSettings& s) {
    UniformMap u;
    u["STEPS"] = UniformFloat(static_cast<float>(s.steps));
    u["strideX"] = UniformFloat(static_cast<float>(s.stride_x));
    u["strideY"] = UniformFloat(static_cast<float>(s.stride_y));
    u["fadeMultiplier"] = UniformFloat(static_cast<float>(s.fade));
    u["isAngleB"] = UniformInt(s.angle ? 1 : 0);
    u["isBlurWidthB"] = UniformInt(s.width_pass ? 1 : 0);
    u["is_glow_aberrationB"] = UniformInt(s.glow_aberration ? 1 : 0);
    u["redMultF"] = UniformFloat(static_cast<float>(s.red_mult));
    u["greenMultF"] = UniformFloat(static_cast<float>(s.green_mult));
    u["blueMultF"] = UniformFloat(static_cast<float>(s.blue_mult));
    u["bypassB"] = UniformInt(s.bypass ? 1 : 0);
    return u;
}

// One texel of the 16x12 source in texture coordinates; the cases give strides in these units, so
// kTexelX steps one texel across and 0.25 * kTexelX a quarter.
constexpr double kTexelX = 1.0 / 16;
constexpr double kTexelY = 1.0 / 12;

// A plain width or height pass with no aberration and no bypass; any BlurSettings field not set
// here keeps its default.
BlurSettings Pass(bool width, double steps, double stride_x, double stride_y, double fade = 0.7) {
    BlurSettings s;
    s.width_pass = width;
    s.steps = steps;
    s.stride_x = stride_x;
    s.stride_y = stride_y;
    s.fade = fade;
    return s;
}

// Glow aberration with the channel multipliers of red, green and blue.
BlurSettings Aberrated(BlurSettings s, bool angle, double red, double green, double blue) {
    // Takes the settings by value and returns the changed copy, so a case can wrap Pass in
    // Aberrated and then in Bypassed.
    s.glow_aberration = true;
    s.angle = angle;
    s.red_mult = red;
    s.green_mult = green;
    s.blue_mult = blue;
    return s;
}

BlurSettings Bypassed(BlurSettings s) {
    s.bypass = true;
    return s;
}

// Each case is a set of uniforms for one program, and each is drawn at both edges; the trace joins
// the case's name and the edge.
TEST_F(ShaderPassTest, BlurMatchesTheReferenceInEveryBranch) {
    struct Case {
        std::string name;
        BlurSettings settings;
    };
    const Case cases[] = {
        {"width pass carries the level weight", Pass(true, 3, kTexelX, 0)},
        {"height pass does not", Pass(false, 2, 0, kTexelY)},
        {"one step is nearly a copy", Pass(true, 1, kTexelX, 0, 1.0)},
        {"half-texel steps", Pass(false, 4, 0, 0.5 * kTexelY)},
        {"along an angle", Pass(true, 2, kTexelX, kTexelY)},
        {"bypassed width pass drops the weight", Bypassed(Pass(true, 3, kTexelX, 0, 0.5))},
        {"bypassed height pass", Bypassed(Pass(false, 3, 0, kTexelY))},
        // Without the angle the unused stride is ignored; a multiplier of 0 still takes 3 taps.
        {"aberration, width pass",
         Aberrated(Pass(true, 2, kTexelX, kTexelY, 0.6), false, 0, 0.5, 2)},
        // 5 x 0.5 = 2.5 steps: taps between whole offsets, none at the centre.
        {"aberration, height pass, fractional steps",
         Aberrated(Pass(false, 5, kTexelX, kTexelY), false, 1, 0.5, 1.25)},
        {"aberration along an angle",
         Aberrated(Pass(false, 2, 0.5 * kTexelX, kTexelY), true, 1.5, 1, 0.5)},
        {"aberration bypassed", Bypassed(Aberrated(Pass(true, 2, kTexelX, 0), false, 2, 2, 2))},
        // Thousands of taps, wrapping round the image many times: the weights, positions and
        // totals must keep their precision in float. Taps stay on quarter texels.
        {"thousands of taps", Pass(true, 2000, 0.25 * kTexelX, 0)},
        {"thousands of taps along an angle", Pass(false, 1500, 0.25 * kTexelX, 0.25 * kTexelY)},
        // 2498.75, 999.5 and 1999 steps: the first two fall between whole offsets.
        {"aberration, thousands of taps, fractional steps",
         Aberrated(Pass(true, 1999, kTexelX, kTexelY), false, 1, 1.25, 0.5)},
    };
    const GLuint program = Program(kVertIdentityShader, kBlurUnifiedShader);
    ASSERT_NE(program, 0u);
    // The source is 16x12 so that kTexelX and kTexelY are exactly one of its texels, keeping the
    // quarter-texel taps of the long cases on quarter texels.
    const Image source = Pattern(16, 12, 0.0f, 3.0f, 17);
    for (const Case& c : cases) {
        for (Edge edge : kEdges) {
            SCOPED_TRACE(c.name + ", " + EdgeName(edge));
            // The uniforms are rebuilt from the case's settings for every draw, so nothing set by
            // one case carries into the next.
            const Image drawn = Draw(program, source, 16, 12, edge, BlurUniforms(c.settings));
            EXPECT_TRUE(Matches(drawn, shader_reference::Blur(source, c.settings, edge)));
        }
    }
}

// A flat image stays flat through every pass where the edge gives back the image: each weighting
// adds up to 1, whatever the reference says.
TEST_F(ShaderPassTest, PyramidKeepsAFlatImageFlat) {
    // A constant colour whose channels differ, so a weighting that mixes channels or does not sum
    // to 1 shows in at least one of them.
    Image flat(16, 12);
    for (auto& texel : flat.texels) {
        texel = {0.25, 1.5, 3.0};
    }
    UniformMap down;
    down["srcResolution"] = UniformVec2({8.0f, 6.0f});
    // The passes are chained as the pyramid chains them: downsample to 8x6, upsample back to
    // 16x12, then blur, each reading the previous output.
    const Image small =
        Draw(Program(kVertIdentityShader, kDownsampleShader), flat, 8, 6, Edge::kMirror, down);
    UniformMap up;
    up["in_res"] = UniformVec2({8.0f, 6.0f});
    up["out_res"] = UniformVec2({16.0f, 12.0f});
    const Image large =
        Draw(Program(kVertIdentityShader, kUpsampleShader), small, 16, 12, Edge::kMirror, up);
    // The blur chosen is aberrated and angled, with green at 0.5 of 5 steps, that is 2.5 steps, so
    // its taps fall between whole offsets.
    const Image blurred =
        Draw(Program(kVertIdentityShader, kBlurUnifiedShader), large, 16, 12, Edge::kMirror,
             BlurUniforms(Aberrated(Pass(false, 5, kTexelX, kTexelY), true, 1, 0.5, 1.25)));
    // The intermediate images are checked too, so an error in the downsample cannot be hidden by
    // the passes after it; the tolerance is 1e-5 on values up to 3.
    for (const Image* image : {&small, &large, &blurred}) {
        for (const auto& texel : image->texels) {
            EXPECT_NEAR(texel[0], 0.25, 1e-5);
            EXPECT_NEAR(texel[1], 1.5, 1e-5);
            EXPECT_NEAR(texel[2], 3.0, 1e-5);
        }
    }
}

}  // namespace
