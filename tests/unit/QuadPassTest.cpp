/*
 * Runs PX_FBO's quad pass, InitQuadPod and the uniform makers against a live GL context from
 * GLTest. QuadPassTest builds a copy program and two 2x2 float targets, the source filled with
 * known texels; each test fills a UniformMap, renders into target_, then reads the pixels back
 * with Pixels and queries GL state. The checks are that a pass empties the map, leaves nothing
 * bound and unit 0 active, gives each sampler a unit of its own, and honours index buffers and the
 * recorded size. Failures are produced by swapping GLEW entry points with ScopedGlewStub for one
 * pass, and are checked through the result, the log and stderr.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gl/GLError.h"
#include "support/GLTestSupport.h"

namespace {

using host::ScopedWorld;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using testing_support::BuildProgram;
using testing_support::Contains;
using testing_support::GetInteger;
using testing_support::GLTest;
using testing_support::kCopyFragmentShader;
using testing_support::kQuadVertexShader;
using testing_support::ScopedGlewStub;

// The target's colour as RGB floats, bottom row first.
std::vector<float> Pixels(const PX_FBO& target) {
    // The size comes from the colour buffer's recorded width and height; the vector holds 3 floats
    // per texel in glReadPixels order, bottom row first.
    const auto w = static_cast<GLsizei>(target.m_colorBuffer.width);
    const auto h = static_cast<GLsizei>(target.m_colorBuffer.height);
    std::vector<float> pixels(static_cast<size_t>(3 * w * h));
    // The framebuffer is bound only for the read and unbound after it, so ExpectNothingBound run
    // after Pixels still sees only what the pass left.
    glBindFramebuffer(GL_FRAMEBUFFER, target.GetFBO());
    glReadPixels(0, 0, w, h, GL_RGB, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}

// The state a pass must hand back: each binding queried here reads 0 when nothing is bound.
void ExpectNothingBound() {
    EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(GetInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(GetInteger(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
}

class QuadPassTest : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        std::string log;
        copy_ = BuildProgram(kQuadVertexShader, kCopyFragmentShader, &log);
        ASSERT_NE(copy_, 0u) << log;
        // An ASSERT here ends the test before its body runs, so no test draws with a half-made
        // source.
        ASSERT_EQ(source_.InitFBO(in_data(), 2, 2, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
        // Four RGB texels, bottom row first: (0.1, 0.2, 0.3) and (0.4, 0.5, 0.6) at the bottom,
        // (0.7, 0.8, 0.9) and (1.0, 0.0, 0.5) at the top; the expected pixels below are worked
        // from these.
        const float texels[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f,
                                0.7f, 0.8f, 0.9f, 1.0f, 0.0f, 0.5f};
        glBindTexture(GL_TEXTURE_2D, source_.GetTAO());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGB, GL_FLOAT, texels);
        glBindTexture(GL_TEXTURE_2D, 0);
        ASSERT_EQ(target_.InitFBO(in_data(), 2, 2, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
    }
    // Releases what SetUp made before handing over to GLTest::TearDown, which runs last as
    // GLTest::SetUp ran first.
    void TearDown() override {
        glDeleteProgram(copy_);
        source_.DeleteGenericFBO();
        target_.DeleteGenericFBO();
        GLTest::TearDown();
    }

    // Stays 0 if SetUp stops before building it, and GL ignores glDeleteProgram(0), so TearDown is
    // harmless then.
    GLuint copy_ = 0;
    PX_FBO source_;
    PX_FBO target_;
};

// Each maker packs its value into 16 32-bit words and zeroes the rest; integers keep their
// two's-complement bits (-2 is 0xFFFFFFFE) and floats their IEEE bits (1.0f is 0x3F800000, 2.0f is
// 0x40000000).
TEST(RenderPod, MakersFillLeadingWordsAndZeroTheRest) {
    glm::mat4 m(1.0f);
    m[3][0] = 5.0f;
    struct Case {
        UniformValue value;
        UniformType type;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {UniformUInt(7), UNIFORM_UINT, {7}},
        {UniformInt(-2), UNIFORM_INT, {0xFFFFFFFEu}},
        {UniformIVec2({1, 2}), UNIFORM_IVEC2, {1, 2}},
        {UniformIVec3({1, 2, 3}), UNIFORM_IVEC3, {1, 2, 3}},
        {UniformIVec4({1, 2, 3, 4}), UNIFORM_IVEC4, {1, 2, 3, 4}},
        {UniformFloat(1.0f), UNIFORM_FLOAT, {0x3F800000u}},
        {UniformVec2({1.0f, 2.0f}), UNIFORM_VEC2, {0x3F800000u, 0x40000000u}},
        {UniformVec3(glm::vec3(2.0f)), UNIFORM_VEC3, {0x40000000u, 0x40000000u, 0x40000000u}},
        {UniformVec4(glm::vec4(1.0f)), UNIFORM_VEC4, std::vector<uint32_t>(4, 0x3F800000u)},
        {UniformSampler1D(9), UNIFORM_SAMPLER1D, {9}},
        {UniformSampler2D(11), UNIFORM_SAMPLER2D, {11}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.type, c.type);
        // All 16 words are checked for every kind, so a maker that leaves a stale word past its
        // value's size fails.
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(c.value.payload[i], i < c.words.size() ? c.words[i] : 0u) << c.type;
        }
    }
    // glm is column-major: m[3][0] is column 3, row 0, so it lands in word 3 * 4 + 0 = 12, while
    // word 0 is a diagonal 1 and word 3 (column 0, row 3) is 0.
    const UniformValue matrix = UniformMat4(m);
    EXPECT_EQ(matrix.type, UNIFORM_MAT4);
    EXPECT_EQ(PayloadFloat(matrix, 12), 5.0f);  // column 3, row 0
    EXPECT_EQ(PayloadFloat(matrix, 0), 1.0f);
    EXPECT_EQ(PayloadFloat(matrix, 3), 0.0f);

    const RenderPOD pod;
    EXPECT_EQ(pod.instanceCount, 1);
    // The scalar fields are summed so that one check covers all of them.
    EXPECT_EQ(pod.mode + pod.first + pod.count + pod.indexBuffer + pod.feedbackBuffer +
                  pod.feedbackPrimitive + pod.restartIndex + pod.cullFace + pod.program,
              0u);
    EXPECT_TRUE(pod.uniforms.empty() && pod.attributes.empty() && pod.ownedVBOs.empty());
}

// Program 7 is only recorded in the pod, which is never drawn here; two calls must give four
// distinct buffer names, none of them 0.
TEST_F(GLTest, QuadPodOwnsTwoFreshBuffers) {
    UniformMap uniforms;
    uniforms["threshold"] = UniformFloat(0.5f);
    RenderPOD first = InitQuadPod(7, uniforms);
    RenderPOD second = InitQuadPod(7, uniforms);
    EXPECT_EQ(first.mode, static_cast<GLenum>(GL_TRIANGLE_STRIP));
    EXPECT_EQ(first.count, 4);
    EXPECT_EQ(first.program, 7u);
    EXPECT_EQ(first.uniforms.size(), 1u);
    // The caller's map still holds its one entry after both calls, while the pod holds its own
    // copy.
    EXPECT_EQ(uniforms.size(), 1u);
    ASSERT_EQ(first.ownedVBOs.size(), 2u);
    ASSERT_EQ(second.ownedVBOs.size(), 2u);
    const std::set<GLuint> names = {first.ownedVBOs[0], first.ownedVBOs[1], second.ownedVBOs[0],
                                    second.ownedVBOs[1]};
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(names.count(0), 0u);

    // 64 bytes are four vertices of 4 floats (4 * 4 * 4) and 32 bytes four texture coordinates of
    // 2 floats (4 * 2 * 4), matching the strides of 16 and 8 checked below.
    const GLint sizes[] = {64, 32};
    for (int i = 0; i < 2; ++i) {
        glBindBuffer(GL_ARRAY_BUFFER, first.ownedVBOs[static_cast<size_t>(i)]);
        EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(first.ownedVBOs[i]));
        GLint size = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, sizes[i]);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // at() throws when a name is not in the map, which fails the test instead of reading an empty
    // attribute.
    const VertexAttrib& vertex = first.attributes.at("vertex");
    const VertexAttrib& tex = first.attributes.at("tex");
    const VertexAttrib& tex_in = first.attributes.at("texCoordIn");
    EXPECT_EQ(vertex.buffer, first.ownedVBOs[0]);
    EXPECT_EQ(vertex.components, 4);
    EXPECT_EQ(vertex.stride, 16);
    EXPECT_EQ(tex.buffer, first.ownedVBOs[1]);
    EXPECT_EQ(tex.components, 2);
    EXPECT_EQ(tex.stride, 8);
    EXPECT_EQ(tex_in.buffer, tex.buffer);
    // Deleted by the test, since nothing else here frees the pods' buffers.
    glDeleteBuffers(2, first.ownedVBOs.data());
    glDeleteBuffers(2, second.ownedVBOs.data());
}

TEST_F(QuadPassTest, SamplerOnUnitZeroDrawsTheWholeTargetAndEmptiesTheMap) {
    // Made first: creating a target unbinds the active unit's texture.
    PX_FBO again;
    ASSERT_EQ(again.InitFBO(in_data(), 2, 2, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
    // Another unit is left active before the pass, so the later check that unit 0 is active tests
    // the pass and not the starting state.
    glActiveTexture(GL_TEXTURE3);
    UniformMap uniforms;
    uniforms["videoTexture"] = UniformSampler2D(source_.GetTAO());
    uniforms["tint"] = UniformVec3({1.0f, 0.5f, 2.0f});
    // A name the program does not declare must be passed over without an error; the empty log at
    // the end checks this.
    uniforms["notInTheProgram"] = UniformFloat(3.0f);
    ASSERT_EQ(target_.RenderQuadPass(copy_, uniforms), PF_Err_NONE);
    EXPECT_TRUE(uniforms.empty());
    ExpectNothingBound();
    EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(source_.GetTAO()));
    GLint unit = -1;
    glGetUniformiv(copy_, glGetUniformLocation(copy_, "videoTexture"), &unit);
    EXPECT_EQ(unit, 0);
    // Each source texel times the tint (1, 0.5, 2): (0.1, 0.2, 0.3) gives (0.1, 0.1, 0.6) and
    // (1.0, 0.0, 0.5) gives (1.0, 0.0, 1.0); RGB32F keeps values above 1.
    const std::vector<float> expected = {0.1f, 0.1f, 0.6f, 0.4f, 0.25f, 1.2f,
                                         0.7f, 0.4f, 1.8f, 1.0f, 0.0f,  1.0f};
    const std::vector<float> drawn = Pixels(target_);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(drawn[i], expected[i], 1e-6) << i;
    }

    // A second pass with an empty map keeps what the program last received.
    ASSERT_EQ(again.RenderQuadPass(copy_, uniforms), PF_Err_NONE);
    // The program keeps its uniform values, with the sampler still on unit 0 and the source still
    // bound there, so the second target receives the same pixels.
    EXPECT_EQ(Pixels(again), drawn);
    EXPECT_EQ(LogText(), "");
}

TEST_F(QuadPassTest, ViewportIsTheRecordedSize) {
    ScopedWorld world(8, 6, PF_PixelFormat_ARGB32);
    // After an 8x6 world is uploaded into target_, the pass's viewport must still be target_'s 2x2
    // from InitFBO.
    ASSERT_EQ(target_.UploadToTexture(world.get(), 8, false), PF_Err_NONE);
    UniformMap uniforms;
    uniforms["videoTexture"] = UniformSampler2D(source_.GetTAO());
    ASSERT_EQ(target_.RenderQuadPass(copy_, uniforms), PF_Err_NONE);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 2, 2}));
}

TEST_F(GLTest, EveryUniformKindReachesTheProgram) {
    // The shader adds one component of each uniform kind into a single float, so the one pixel
    // read back shows whether every kind arrived.
    const char* fragment = R"(#version 150 core
uniform uint u; uniform int i; uniform ivec2 i2; uniform ivec3 i3; uniform ivec4 i4;
uniform float f; uniform vec2 f2; uniform vec3 f3; uniform vec4 f4; uniform mat4 m;
uniform sampler1D line; uniform sampler2D image;
uniform float aVeryLongUniformNameOf32Bytes_xy;
out vec4 color;
void main() {
    float s = float(u) + float(i) + float(i2.y) + float(i3.z) + float(i4.w) + f + f2.y + f3.z
        + f4.w + m[3][0] + texture(line, 0.5).r + texture(image, vec2(0.5)).r
        + aVeryLongUniformNameOf32Bytes_xy;
    color = vec4(s);
})";
    std::string log;
    const GLuint program = BuildProgram(testing_support::kQuadVertexShader, fragment, &log);
    ASSERT_NE(program, 0u) << log;
    GLuint line = 0;
    glGenTextures(1, &line);
    glBindTexture(GL_TEXTURE_1D, line);
    const float texel[3] = {0.25f, 0.0f, 0.0f};
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB32F, 1, 0, GL_RGB, GL_FLOAT, texel);
    // The default minifying filter uses mipmaps, which this one-level texture lacks; without
    // NEAREST the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_1D, 0);
    PX_FBO image;
    PX_FBO target;
    // The 1x1 image is never written; the expected sum counts its sample as 0.
    ASSERT_EQ(image.InitFBO(in_data(), 1, 1, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
    ASSERT_EQ(target.InitFBO(in_data(), 1, 1, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);

    glm::mat4 m(0.0f);
    m[3][0] = 5.0f;
    UniformMap uniforms;
    uniforms["u"] = UniformUInt(3);
    uniforms["i"] = UniformInt(-4);
    uniforms["i2"] = UniformIVec2({0, 6});
    uniforms["i3"] = UniformIVec3({0, 0, 7});
    uniforms["i4"] = UniformIVec4({0, 0, 0, 8});
    uniforms["f"] = UniformFloat(0.5f);
    uniforms["f2"] = UniformVec2({0.0f, 1.5f});
    uniforms["f3"] = UniformVec3({0.0f, 0.0f, 2.5f});
    uniforms["f4"] = UniformVec4({0.0f, 0.0f, 0.0f, 3.5f});
    uniforms["m"] = UniformMat4(m);
    uniforms["line"] = UniformSampler1D(line);
    uniforms["image"] = UniformSampler2D(image.GetTAO());
    uniforms["aVeryLongUniformNameOf32Bytes_xy"] = UniformFloat(100.0f);
    ASSERT_EQ(target.RenderQuadPass(program, uniforms), PF_Err_NONE);

    const auto location = [&](const char* name) { return glGetUniformLocation(program, name); };
    GLuint u = 0;
    glGetUniformuiv(program, location("u"), &u);
    EXPECT_EQ(u, 3u);
    GLint ints[4] = {};
    glGetUniformiv(program, location("i4"), ints);
    EXPECT_EQ(ints[3], 8);
    GLfloat floats[16] = {};
    glGetUniformfv(program, location("m"), floats);
    EXPECT_EQ(floats[12], 5.0f);
    glGetUniformfv(program, location("aVeryLongUniformNameOf32Bytes_xy"), floats);
    // floats[0] is still 0 from the array's initialiser, so the read does not report a stale
    // value.
    EXPECT_EQ(floats[0], 0.0f);  // its name arrives cut short, so it is never set

    // Each sampler sits on a unit of its own with its texture there.
    GLint line_unit = -1;
    GLint image_unit = -1;
    glGetUniformiv(program, location("line"), &line_unit);
    glGetUniformiv(program, location("image"), &image_unit);
    // The two samplers may take units 0 and 1 in either order, so the units are compared as a set.
    EXPECT_EQ(std::set<GLint>({line_unit, image_unit}), std::set<GLint>({0, 1}));
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(line_unit));
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_1D), static_cast<GLint>(line));
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(image_unit));
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(image.GetTAO()));
    // Unit 0 is made active again so the test ends in the state that passes leave.
    glActiveTexture(GL_TEXTURE0);

    const float expected = 3 - 4 + 6 + 7 + 8 + 0.5f + 1.5f + 2.5f + 3.5f + 5 + 0.25f + 0;
    EXPECT_FLOAT_EQ(Pixels(target)[0], expected);
    glDeleteTextures(1, &line);
    glDeleteProgram(program);
}

TEST_F(QuadPassTest, IndexedPodDrawsItsIndicesAndUnbindsThem) {
    const GLuint indices[] = {0, 1, 2};  // the lower-left triangle only
    GLuint index_buffer = 0;
    glGenBuffers(1, &index_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    // Unbound before the pass, so the element-buffer check in ExpectNothingBound judges only what
    // the pass leaves.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    UniformMap uniforms;
    uniforms["videoTexture"] = UniformSampler2D(source_.GetTAO());
    uniforms["tint"] = UniformVec3(glm::vec3(1.0f));
    RenderPOD pod = InitQuadPod(copy_, uniforms);
    pod.indexBuffer = index_buffer;
    pod.count = 3;
    // With count 3 and the index buffer set, only vertices 0, 1 and 2 of the strip are drawn,
    // covering the lower-left half of the 2x2 target.
    ASSERT_EQ(target_.RenderPOD2({0, 0, 2, 2}, pod), PF_Err_NONE);
    glDeleteBuffers(2, pod.ownedVBOs.data());
    glDeleteBuffers(1, &index_buffer);
    ExpectNothingBound();
    const std::vector<float> drawn = Pixels(target_);
    // Index 0 is the red of the lower-left texel, 0.1 times a tint of 1; index 9 is the red of the
    // upper-right texel (texel 3, times 3 floats).
    EXPECT_NEAR(drawn[0], 0.1f, 1e-6);  // lower left: drawn
    EXPECT_EQ(drawn[9], 0.0f);          // upper right: left clear
}

// The error a stub of glGenVertexArrays leaves pending.
void (*vertex_array_error)() = nullptr;

TEST_F(QuadPassTest, FailedPassesReportAndStillEmptyTheMap) {
    // Never linked, so glUseProgram on it fails, which the last case relies on.
    GLuint broken = glCreateProgram();  // never linked
    struct Case {
        std::function<PF_Err(UniformMap&)> pass;
        PF_Err result;
        std::string logged;
        std::string printed;
    };
    // The logged and printed messages are matched by containing this site text, built from
    // kGLRenderFile and the failing call.
    const std::string vao_site =
        std::string(kGLRenderFile) + " at line 901 in operation glGenVertexArrays(1, &vao)";
    // A pass whose vertex array the driver does not make, leaving `error` pending.
    const auto without_vertex_array = [&](void (*error)()) {
        // error is captured by value because the returned pass runs after without_vertex_array has
        // returned; target_ and copy_ are reached through the captured this.
        return [&, error](UniformMap& m) {
            vertex_array_error = error;
            ScopedGlewStub<PFNGLGENVERTEXARRAYSPROC> stub(__glewGenVertexArrays,
                                                          [](GLsizei n, GLuint* names) {
                                                              // Hands back the name 0 and raises the chosen error,
                                                              // so RenderPOD2 sees glGenVertexArrays fail.
                                                              std::fill(names, names + n, 0u);
                                                              vertex_array_error();
                                                          });
            return target_.RenderQuadPass(copy_, m);
        };
    };
    const Case cases[] = {
        {[&](UniformMap& m) {
             // Every buffer name comes back 0, so the quad pod's buffers are invalid and the pass
             // ends with PF_Err_OUT_OF_MEMORY and the logged message below.
             ScopedGlewStub<PFNGLGENBUFFERSPROC> stub(
                 __glewGenBuffers,
                 [](GLsizei n, GLuint* names) { std::fill(names, names + n, 0u); });
             return target_.RenderQuadPass(copy_, m);
         },
         PF_Err_OUT_OF_MEMORY, "quadPod.ownedVBOs invalid ID\r\n", ""},
        {without_vertex_array(testing_support::RaiseInvalidEnum), PF_Err_INVALID_CALLBACK,
         "OpenGL error occurred in RenderPOD2: " + vao_site,
         "OpenGL Error in " + vao_site + ": 1\n"},
        // The driver finding no memory for the vertex array or the draw is out of memory.
        {without_vertex_array(testing_support::RaiseOutOfMemory), PF_Err_OUT_OF_MEMORY,
         "OpenGL error occurred in RenderPOD2: " + vao_site + ": GL_OUT_OF_MEMORY\r\n",
         "OpenGL Error in " + vao_site + ": 4\n"},
        {[&](UniformMap& m) {
             // Only the draw fails: everything before it is set up as usual, then the stub raises
             // an out-of-memory error.
             ScopedGlewStub<PFNGLDRAWARRAYSINSTANCEDPROC> stub(
                 __glewDrawArraysInstanced,
                 [](GLenum, GLint, GLsizei, GLsizei) { testing_support::RaiseOutOfMemory(); });
             return target_.RenderQuadPass(copy_, m);
         },
         PF_Err_OUT_OF_MEMORY, "instanceCount): GL_OUT_OF_MEMORY\r\n",
         "glDrawArraysInstanced(mode, first, count, instanceCount): 4\n"},
        // An error left pending before the pass is blamed on the vertex array, which was made.
        {[&](UniformMap& m) {
             testing_support::RaiseInvalidEnum();
             return target_.RenderQuadPass(copy_, m);
         },
         PF_Err_NONE, "", "OpenGL Error in " + vao_site + ": 1\n"},
        // A program that cannot be used has no inputs to set, and its draw fails.
        {[&](UniformMap& m) { return target_.RenderQuadPass(broken, m); }, PF_Err_INVALID_CALLBACK,
         "OpenGL error occurred in RenderPOD2: ", "glDrawArraysInstanced"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh map, so an emptied map from the previous case cannot make its own
        // pass succeed trivially.
        UniformMap uniforms;
        uniforms["videoTexture"] = UniformSampler2D(source_.GetTAO());
        // Pending errors are cleared before every case, so an error left by one case is not blamed
        // on the next.
        ClearPendingGLErrors();
        CaptureStderr();
        // The expected log text is streamed so that a failing result names its case.
        EXPECT_EQ(c.pass(uniforms), c.result) << c.logged;
        const std::string printed = GetCapturedStderr();
        // Whatever the failure, each case must empty the map and leave nothing bound.
        EXPECT_TRUE(uniforms.empty());
        EXPECT_TRUE(Contains(LogText(), c.logged));
        EXPECT_TRUE(Contains(printed, c.printed));
        ExpectNothingBound();
    }
    glDeleteProgram(broken);
}

}  // namespace
