// The post-process program on the GPU against the CPU reference: exposure, every tint blend with
// one and two colours, every tone-mapping operator and its mix, gamma and the Screen clamp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ShaderTestSupport.h"

namespace {

using shader_reference::Colour;
using shader_reference::Edge;
using shader_reference::Image;
using shader_reference::PostProcessSettings;
using testing_support::Matches;
using testing_support::Pattern;
using testing_support::ShaderPassTest;

constexpr int kWidth = 12;
constexpr int kHeight = 10;

// Narrows the reference's double colour to floats for a vec3 uniform.
glm::vec3 Vec3(const Colour& c) {
    return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
}

// Builds the uniforms directly from the reference settings rather than through
// SetPostProcUniforms, so the shader and the CPU reference see the same numbers. simple_exposureB
// is fixed at 1.
UniformMap PostProcessUniforms(const PostProcessSettings& s) {
    UniformMap u;
    u["simple_exposureB"] = UniformInt(1);
    u["gammaCorrect"] = UniformInt(s.gamma_correct ? 1 : 0);
    u["custom_gammaF"] = UniformFloat(static_cast<float>(s.gamma));
    u["blendMode"] = UniformInt(s.blend_mode);
    u["exposure"] = UniformFloat(static_cast<float>(s.exposure));
    u["tintMix"] = UniformFloat(static_cast<float>(s.tint_mix));
    u["clampMixF"] = UniformFloat(static_cast<float>(s.tonemap_mix));
    u["tonemapE"] = UniformInt(s.tonemap);
    u["tintColor"] = UniformVec3(Vec3(s.tint_inner));
    u["tintMode"] = UniformInt(s.tint_blend);
    u["tintMultiB"] = UniformInt(s.tint_duocolor ? 1 : 0);
    u["tintColorOuter"] = UniformVec3(Vec3(s.tint_outer));
    return u;
}

// The blend defaults to 2, the Add mode in the case names, while 1 is Screen. A gamma of 0 or less
// turns gamma correction off and sets gamma to 1. For example, Exposure(0.7, 1, 2.2) gives Screen
// with gamma 2.2 on.
PostProcessSettings Exposure(double exposure, int blend = 2, double gamma = 0.0) {
    PostProcessSettings s;
    s.exposure = exposure;
    s.blend_mode = blend;
    s.gamma_correct = gamma > 0.0;
    s.gamma = gamma > 0.0 ? gamma : 1.0;
    return s;
}

// Takes and returns the settings by value, so the builders nest, as in Duo(Tinted(Exposure(...))).
PostProcessSettings Tinted(PostProcessSettings s, int blend, double mix, Colour inner) {
    s.tint_blend = blend;
    s.tint_mix = mix;
    s.tint_inner = inner;
    return s;
}

PostProcessSettings Duo(PostProcessSettings s, Colour outer) {
    s.tint_duocolor = true;
    s.tint_outer = outer;
    return s;
}

PostProcessSettings ToneMapped(PostProcessSettings s, int mode, double mix) {
    s.tonemap = mode;
    s.tonemap_mix = mix;
    return s;
}

struct Case {
    std::string name;
    PostProcessSettings settings;
};

class PostProcessTest : public ShaderPassTest {
  protected:
    // Compiles the program once, then draws every case from the same source with border edges and
    // compares each result with the reference for the same settings.
    void Check(const std::vector<Case>& cases) {
        const GLuint program = Program(kVertIdentityShader, kPostProcessShader);
        ASSERT_NE(program, 0u);
        // The accumulated glow, from nothing to well past 1.
        const Image source = Pattern(kWidth, kHeight, 0.0f, 4.0f, 11);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Image drawn = Draw(program, source, kWidth, kHeight, Edge::kBorder,
                                     PostProcessUniforms(c.settings));
            EXPECT_TRUE(Matches(drawn, shader_reference::PostProcess(source, c.settings)));
        }
    }
};

// Each channel differs between the two colours, so using the wrong colour for a channel changes
// the result.
const Colour kInner = {0.9, 0.3, 0.6};
const Colour kOuter = {0.1, 0.5, 1.0};

TEST_F(PostProcessTest, ExposureGammaAndClamp) {
    Check({
        {"exposure 2, Add: unclamped", Exposure(2.0)},
        {"exposure 2, Screen: clamped", Exposure(2.0, 1)},
        {"gamma before the Screen clamp", Exposure(0.7, 1, 2.2)},
        {"gamma in Add mode", Exposure(1.5, 2, 1.8)},
        {"a tint of strength 0 is no tint", Tinted(Exposure(1.0), 2, 0.0, {1.0, 0.0, 0.0})},
    });
}

TEST_F(PostProcessTest, EveryTintBlendWithOneAndTwoColours) {
    // Tint blend codes are 1 multiply, 2 overlay and 3 soft light. Code 5 stands for any other
    // value.
    Check({
        {"multiply by red", Tinted(Exposure(1.0), 1, 1.0, {1.0, 0.0, 0.0})},
        {"multiply, half strength", Tinted(Exposure(1.0), 1, 0.5, kInner)},
        {"multiply past 100 % stops at 0", Tinted(Exposure(1.0), 1, 1.5, {1.0, 0.0, 0.3})},
        {"multiply duocolor", Duo(Tinted(Exposure(0.5), 1, 0.8, kInner), kOuter)},
        {"overlay", Tinted(Exposure(0.6), 2, 1.0, kInner)},
        {"overlay duocolor extrapolated", Duo(Tinted(Exposure(0.6), 2, 1.5, kInner), kOuter)},
        {"soft light clamps the glow", Tinted(Exposure(1.0), 3, 0.5, kInner)},
        {"soft light duocolor at double strength",
         Duo(Tinted(Exposure(0.4), 3, 2.0, kInner), kOuter)},
        {"an unknown blend leaves the colour", Tinted(Exposure(1.0), 5, 1.0, kInner)},
    });
}

TEST_F(PostProcessTest, EveryToneMappingOperatorAndItsMix) {
    std::vector<Case> cases;
    // Operators 1 to 9 all run at exposure 3, so values well above 1 reach every operator.
    for (int mode = 1; mode <= 9; ++mode) {
        cases.push_back({"operator " + std::to_string(mode), ToneMapped(Exposure(3.0), mode, 1.0)});
    }
    cases.push_back({"Hable half mixed", ToneMapped(Exposure(1.0), 5, 0.5)});
    cases.push_back({"Clamp Chroma mostly mixed", ToneMapped(Exposure(0.5), 9, 0.8)});
    // A tone-map mix of 0.005 is 0.5 %.
    cases.push_back({"a mix of 0.5 % skips the operator", ToneMapped(Exposure(1.0), 3, 0.005)});
    cases.push_back({"tint, ACES, gamma and Screen together",
                     ToneMapped(Tinted(Exposure(1.2, 1, 2.2), 2, 0.7, kInner), 3, 0.9)});
    cases.push_back(
        {"duocolor, Filmic and gamma in Add mode",
         ToneMapped(Duo(Tinted(Exposure(2.0, 2, 2.2), 1, 1.0, kInner), kOuter), 4, 1.0)});
    Check(cases);
}

}  // namespace
