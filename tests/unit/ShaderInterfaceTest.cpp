// The passes bind their values by name, and a value whose name or type does not match the program
// is dropped without a word: every name a pass sends must be an active input of the linked program
// with the type the pass sends it as.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/ShaderTestSupport.h"

namespace {

using testing_support::ShaderPassTest;

struct Input {
    std::string name;
    GLenum type;
};

struct ProgramInterface {
    const char* name;
    const char* vertex;
    const char* fragment;
    std::vector<Input> uniforms;  // every name the pass sends
    // Sent, but only read under settings the renderer never uses: exposure is applied once, in
    // the post-process pass, and the pre-process pass leaves it alone. A compiler drops such
    // uniforms from the active list, which the pass's binding accepts.
    std::set<std::string> unread;
    const char* output;
};

const std::vector<Input> kPreProcessUniforms = {
    {"videoTexture", GL_SAMPLER_2D},
    {"satBiasF", GL_FLOAT},
    {"threshold", GL_FLOAT},
    {"thresholdSmooth", GL_FLOAT},
    {"exposure", GL_FLOAT},
    {"gammaCorrect", GL_INT},
    {"custom_gammaF", GL_FLOAT},
    {"blendModeE", GL_INT},
    {"viewE", GL_INT},
    {"aberration_modeE", GL_INT},
    {"aberration_amountF", GL_FLOAT_VEC2},
    {"simple_exposureB", GL_INT},
};

std::vector<Input> With(std::vector<Input> inputs, const Input& more) {
    inputs.push_back(more);
    return inputs;
}

const ProgramInterface kPrograms[] = {
    {"PRE_PROC_XFORM_P",
     kVertShader,
     kPreProcessShader,
     With(kPreProcessUniforms, {"xform", GL_FLOAT_MAT4}),
     {"exposure", "simple_exposureB"},
     "FragColour"},
    {"PRE_PROC_IDENTITY_P",
     kVertIdentityShader,
     kPreProcessShader,
     kPreProcessUniforms,
     {"exposure", "simple_exposureB"},
     "FragColour"},
    {"DOWNSAMPLE_P",
     kVertIdentityShader,
     kDownsampleShader,
     {{"videoTexture", GL_SAMPLER_2D}, {"srcResolution", GL_FLOAT_VEC2}},
     {},
     "colourOut"},
    {"UPSAMPLE_P",
     kVertIdentityShader,
     kUpsampleShader,
     {{"videoTexture", GL_SAMPLER_2D}, {"in_res", GL_FLOAT_VEC2}, {"out_res", GL_FLOAT_VEC2}},
     {},
     "colourOut"},
    {"BLUR_UNIFIED_P",
     kVertIdentityShader,
     kBlurUnifiedShader,
     {{"videoTexture", GL_SAMPLER_2D},
      {"STEPS", GL_FLOAT},
      {"strideX", GL_FLOAT},
      {"strideY", GL_FLOAT},
      {"fadeMultiplier", GL_FLOAT},
      {"isAngleB", GL_BOOL},
      {"isBlurWidthB", GL_BOOL},
      {"is_glow_aberrationB", GL_BOOL},
      {"redMultF", GL_FLOAT},
      {"greenMultF", GL_FLOAT},
      {"blueMultF", GL_FLOAT},
      {"bypassB", GL_BOOL}},
     {},
     "FragColour"},
    {"POST_PROC_P",
     kVertIdentityShader,
     kPostProcessShader,
     {{"videoTexture", GL_SAMPLER_2D},
      {"simple_exposureB", GL_INT},
      {"gammaCorrect", GL_INT},
      {"custom_gammaF", GL_FLOAT},
      {"blendMode", GL_INT},
      {"exposure", GL_FLOAT},
      {"tintMix", GL_FLOAT},
      {"clampMixF", GL_FLOAT},
      {"tonemapE", GL_INT},
      {"tintColor", GL_FLOAT_VEC3},
      {"tintMode", GL_INT},
      {"tintMultiB", GL_INT},
      {"tintColorOuter", GL_FLOAT_VEC3}},
     {"simple_exposureB"},
     "FragColour"},
    {"IDENTITY",
     kVertIdentityShader,
     kIdentityShader,
     {{"videoTexture", GL_SAMPLER_2D}},
     {},
     "FragColor"},
};

// Active inputs of a program by name, with their types.
std::map<std::string, GLenum> ActiveInputs(GLuint program, GLenum count_query, bool uniforms) {
    GLint count = 0;
    glGetProgramiv(program, count_query, &count);
    std::map<std::string, GLenum> inputs;
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        if (uniforms) {
            glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type,
                               name);
        } else {
            glGetActiveAttrib(program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type,
                              name);
        }
        if (std::string(name).rfind("gl_", 0) != 0) {
            inputs[name] = type;
        }
    }
    return inputs;
}

TEST(EmbeddedShaders, EveryTextIsFramedAsStored) {
    const std::string head = "\n// begin shader\n#version 330\n";
    const std::string tail = "\n// end shader\n";
    for (const char* text :
         {kVertShader, kVertIdentityShader, kPreProcessShader, kDownsampleShader, kUpsampleShader,
          kBlurUnifiedShader, kPostProcessShader, kIdentityShader}) {
        const std::string s(text);
        EXPECT_EQ(s.substr(0, head.size()), head);
        ASSERT_GE(s.size(), head.size() + tail.size());
        EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
    }
}

TEST_F(ShaderPassTest, EveryNameAPassSendsIsAnActiveInputOfItsType) {
    for (const ProgramInterface& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const GLuint program = Program(p.vertex, p.fragment);
        ASSERT_NE(program, 0u);

        const std::map<std::string, GLenum> active =
            ActiveInputs(program, GL_ACTIVE_UNIFORMS, true);
        std::set<std::string> sent;
        for (const Input& u : p.uniforms) {
            sent.insert(u.name);
            // The pass reads names into 32 bytes; a longer one would never be set.
            EXPECT_LT(u.name.size(), 32u) << u.name;
            const auto found = active.find(u.name);
            if (p.unread.count(u.name) != 0) {
                // Declared with the type the pass sends, whether or not the compiler kept it.
                if (found != active.end()) {
                    EXPECT_EQ(found->second, u.type) << u.name;
                }
                EXPECT_NE(std::string(p.fragment).find(" " + u.name + ";"), std::string::npos)
                    << u.name;
                continue;
            }
            ASSERT_NE(found, active.end()) << u.name << " is not an active uniform";
            EXPECT_EQ(found->second, u.type) << u.name;
        }
        // A uniform the pass never sends would keep whatever the program last received.
        for (const auto& [name, type] : active) {
            EXPECT_EQ(sent.count(name), 1u) << name << " is read but never sent";
        }

        const std::map<std::string, GLenum> attributes =
            ActiveInputs(program, GL_ACTIVE_ATTRIBUTES, false);
        EXPECT_EQ(attributes, (std::map<std::string, GLenum>{{"vertex", GL_FLOAT_VEC3},
                                                             {"tex", GL_FLOAT_VEC2}}));
        EXPECT_EQ(glGetFragDataLocation(program, p.output), 0) << p.output;
    }
}

}  // namespace
