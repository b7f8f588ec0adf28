// The pre-process program on the GPU against the CPU reference: aberration, threshold, saturation
// bias, Screen clamp, gamma and the channel order, through both of its vertex shaders.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <string>

#include "support/ShaderTestSupport.h"

namespace {

using shader_reference::Edge;
using shader_reference::Image;
using shader_reference::PreProcessSettings;
using testing_support::Matches;
using testing_support::Pattern;
using testing_support::ShaderPassTest;

constexpr int kWidth = 12;
constexpr int kHeight = 10;

// Built from the reference settings like the post-process uniforms. simple_exposureB is fixed at 1
// and the aberration amount is already in texture-size fractions.
UniformMap PreProcessUniforms(const PreProcessSettings& s) {
    UniformMap u;
    u["satBiasF"] = UniformFloat(static_cast<float>(s.sat_bias));
    u["threshold"] = UniformFloat(static_cast<float>(s.threshold));
    u["thresholdSmooth"] = UniformFloat(static_cast<float>(s.threshold_smooth));
    u["exposure"] = UniformFloat(5.0f);  // must have no effect here
    u["gammaCorrect"] = UniformInt(s.gamma_correct ? 1 : 0);
    u["custom_gammaF"] = UniformFloat(static_cast<float>(s.gamma));
    u["blendModeE"] = UniformInt(s.blend_mode);
    u["viewE"] = UniformInt(s.view);
    u["aberration_modeE"] = UniformInt(s.aberration_mode);
    u["aberration_amountF"] =
        UniformVec2({static_cast<float>(s.offset_u), static_cast<float>(s.offset_v)});
    u["simple_exposureB"] = UniformInt(1);
    return u;
}

// Negative values, values about the thresholds and far above them; the first row holds the
// colours the cases below care about most.
Image Source() {
    // Values run from -0.5 to 3.0 before the first row is overwritten.
    Image image = Pattern(kWidth, kHeight, -0.5f, 3.0f, 7);
    // From left: over-range red, over-range white, mid grey, a slightly saturated near-grey for
    // the bias, a negative red, and black.
    image.at(0, 0) = {2.0, 0.0, 0.0};
    image.at(1, 0) = {2.0, 2.0, 2.0};
    image.at(2, 0) = {0.5, 0.5, 0.5};
    image.at(3, 0) = {0.55, 0.45, 0.6};
    image.at(4, 0) = {-1.0, 0.7, 0.0};
    image.at(5, 0) = {0.0, 0.0, 0.0};
    return image;
}

// A settings value for the table below.
PreProcessSettings Settings(double threshold, double smooth, double bias, int blend = 2,
                            double gamma = 0.0, int view = 1) {
    // Blend 2 is Add and 1 is Screen. View 1 is the normal view and 2 the Glow Input view. A gamma
    // of 0 or less turns gamma correction off with gamma 1.
    PreProcessSettings s;
    s.threshold = threshold;
    s.threshold_smooth = smooth;
    s.sat_bias = bias;
    s.blend_mode = blend;
    s.gamma_correct = gamma > 0.0;
    s.gamma = gamma > 0.0 ? gamma : 1.0;
    s.view = view;
    return s;
}

PreProcessSettings Aberration(PreProcessSettings s, int mode, double pixels) {
    s.aberration_mode = mode;
    // Pixels become texture fractions per axis. For example, 2 pixels give 2 / 12 ≈ 0.167 in u and
    // 2 / 10 = 0.2 in v.
    s.offset_u = pixels / kWidth;
    s.offset_v = pixels / kHeight;
    return s;
}

TEST_F(ShaderPassTest, PreProcessMatchesTheReference) {
    struct Case {
        std::string name;
        PreProcessSettings settings;
        Edge edge;
    };
    const Case cases[] = {
        {"no threshold: the bias is ignored", Settings(0.0, 0.0, 0.7), Edge::kMirror},
        {"no threshold, whatever the smoothness", Settings(0.0, 0.2, 0.7), Edge::kMirror},
        {"threshold", Settings(0.5, 0.1, 0.0), Edge::kMirror},
        {"saturation bias 1", Settings(0.5, 0.1, 1.0), Edge::kMirror},
        {"negative bias, Screen, gamma", Settings(0.8, 0.3, -0.6, 1, 2.2), Edge::kMirror},
        {"threshold below its minimum smoothness", Settings(0.0005, 0.0005, 0.4, 2, 1.8),
         Edge::kMirror},
        {"Add mode keeps values above 1", Settings(0.3, 0.2, 0.25, 2, 2.2), Edge::kMirror},
        {"Glow Input view: source order, no clamp, no gamma", Settings(0.5, 0.2, 0.5, 1, 2.2, 2),
         Edge::kMirror},
        {"other views are processed", Settings(0.5, 0.2, 0.5, 1, 2.2, 7), Edge::kMirror},
        {"aberration red-green", Aberration(Settings(0.0, 0.0, 0.0), 1, 2.0), Edge::kMirror},
        {"aberration red-blue at a border", Aberration(Settings(0.3, 0.1, 0.0), 2, 2.0),
         Edge::kBorder},
        {"aberration green-blue", Aberration(Settings(0.4, 0.1, -0.3, 1, 2.2), 3, 1.0),
         Edge::kMirror},
        {"any other aberration mode shifts green and blue",
         Aberration(Settings(0.0, 0.0, 0.0), 7, 3.0), Edge::kBorder},
        {"aberration in the Glow Input view",
         Aberration(Settings(0.2, 0.1, 0.0, 1, 0.0, 2), 1, 1.0), Edge::kMirror},
    };
    const GLuint program = Program(kVertIdentityShader, kPreProcessShader);
    ASSERT_NE(program, 0u);
    const Image source = Source();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image drawn =
            Draw(program, source, kWidth, kHeight, c.edge, PreProcessUniforms(c.settings));
        EXPECT_TRUE(Matches(drawn, shader_reference::PreProcess(source, c.settings, c.edge)));
    }
}

// Red 2.0 and green 0.25 against a threshold of 0.5. After processing, channel 0 holds the
// source's green, cut to 0 below the threshold, and channel 2 holds the red. The Glow Input view
// keeps red in channel 0.
TEST_F(ShaderPassTest, PreProcessRotatesChannelsExceptForTheGlowInputView) {
    const GLuint program = Program(kVertIdentityShader, kPreProcessShader);
    ASSERT_NE(program, 0u);
    Image red(2, 2);
    for (auto& texel : red.texels) {
        texel = {2.0, 0.25, 0.0};
    }
    const Image processed =
        Draw(program, red, 2, 2, Edge::kMirror, PreProcessUniforms(Settings(0.5, 0.1, 0.0)));
    // (1, 1) is the texel diagonally opposite (0, 0) in the 2 by 2 target.
    EXPECT_NEAR(processed.at(1, 1)[0], 0.0, 1e-6);  // green, below the threshold
    EXPECT_NEAR(processed.at(1, 1)[2], 2.0, 1e-6);  // red, in the third channel
    const Image input = Draw(program, red, 2, 2, Edge::kMirror,
                             PreProcessUniforms(Settings(0.5, 0.1, 0.0, 1, 2.2, 2)));
    EXPECT_NEAR(input.at(1, 1)[0], 2.0, 1e-6);
}

// The layer transform places the source one texel per pixel inside a larger output; the rest of
// the target keeps its clear colour.
TEST_F(ShaderPassTest, TransformVertexShaderPlacesTheSourceInTheOutput) {
    // Traced: sx = sy = 0.5, ox = (6 / 16) / 0.5 = 0.75 and oy = (1 / 8) / 0.5 = 0.25. A quad
    // corner x = -1 maps to -1 + 1.5 + 1, times 0.5, minus 1 = -0.25, which is pixel (-0.25 + 1) /
    // 2 × 16 = 6 = kLeft. Likewise x = 1 lands on pixel 14 and y = -1 on row 1.
    constexpr int kOutW = 16, kOutH = 8, kSrcW = 8, kSrcH = 4, kLeft = 6, kBottom = 1;
    const float sx = float(kSrcW) / kOutW, sy = float(kSrcH) / kOutH;
    const float ox = (float(kLeft) / kOutW) / sx, oy = (float(kBottom) / kOutH) / sy;
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, -1.0f, 0.0f)) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(sx, sy, 1.0f)) *
                        glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, 0.0f)) *
                        glm::translate(glm::mat4(1.0f), glm::vec3(2.0f * ox, 2.0f * oy, 0.0f));

    const GLuint program = Program(kVertShader, kPreProcessShader);
    ASSERT_NE(program, 0u);
    const Image source = Pattern(kSrcW, kSrcH, 0.1f, 2.0f, 3);
    const PreProcessSettings settings = Settings(0.0, 0.0, 0.0);
    UniformMap uniforms = PreProcessUniforms(settings);
    // Stored row by row, so that the row vector times the uploaded matrix is m times the column.
    uniforms["xform"] = UniformMat4(glm::transpose(m));
    const Image drawn = Draw(program, source, kOutW, kOutH, Edge::kBorder, uniforms);

    // Expected texels come from the same reference run on the unplaced source, with border edges
    // like the draw.
    const Image processed = shader_reference::PreProcess(source, settings, Edge::kBorder);
    // Texels outside the placed rectangle stay as Image constructs them, which must equal the
    // clear colour the draw leaves there.
    Image expected(kOutW, kOutH);
    for (int y = 0; y < kSrcH; ++y) {
        for (int x = 0; x < kSrcW; ++x) {
            // Each source texel moves right by kLeft and up by kBottom, the same offsets that the
            // transform's ox and oy encode.
            expected.at(x + kLeft, y + kBottom) = processed.at(x, y);
        }
    }
    EXPECT_TRUE(Matches(drawn, expected));
}

}  // namespace
