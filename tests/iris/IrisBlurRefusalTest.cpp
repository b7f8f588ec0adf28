// What the iris library refuses: caches it cannot make, destinations it cannot fill, and a
// pipeline used with another context current.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IrisBlurFixture.h"

namespace {

using iris_testing::Context;
using iris_testing::Image;
using iris_testing::IrisBlurTest;
using iris_testing::IrisLayer;
using iris_testing::kMessageMax;
using iris_testing::Target;

// Each case changes one argument of a call that otherwise makes a cache, and expects null, a
// message starting with the case's text, no OpenGL error left behind and the test's own context
// still current.
TEST_F(IrisBlurTest, CacheFailuresGiveNullAndSayWhy) {
    IrisLayer disk(9, 9, [](int x, int y) { return iris_testing::Disk(x, y, 9); });
    const Image source(16, 8, 1, 1, 1);
    Target from(source);
    // Binding the generated name once makes it a framebuffer object; binding 0 again leaves it
    // existing but with no colour attachment.
    GLuint renderless = 0;  // a framebuffer without colour
    glGenFramebuffers(1, &renderless);
    glBindFramebuffer(GL_FRAMEBUFFER, renderless);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    struct Case {
        const char* what;
        PF_InData* in_data;
        void* pipeline;
        PF_EffectWorld* iris;
        GLuint fbo;
        int width, height;
        std::string why;
    };
    PF_InData* in = &host_.in_data();
    // "unknown name" uses 4242, which is never generated here, and "too small" asks for 17x8 from
    // the 16x8 source.
    const Case cases[] = {
        {"no pipeline", in, nullptr, disk.get(), from.fbo(), 16, 8, "No iris pipeline"},
        {"no iris", in, pipeline_, nullptr, from.fbo(), 16, 8, "No iris layer"},
        {"no size", in, pipeline_, disk.get(), from.fbo(), 0, 8, "The source level's size 0x8"},
        {"no host", nullptr, pipeline_, disk.get(), from.fbo(), 16, 8, "Cannot tell the iris"},
        {"no framebuffer", in, pipeline_, disk.get(), 0, 16, 8, "The source 0 is not a frame"},
        {"unknown name", in, pipeline_, disk.get(), 4242, 16, 8, "The source 4242 is not a"},
        {"no colour", in, pipeline_, disk.get(), renderless, 16, 8, "The source framebuffer"},
        {"too small", in, pipeline_, disk.get(), from.fbo(), 17, 8, "The source framebuffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char message[kMessageMax + 1] = {};
        EXPECT_EQ(CreateIrisBlurImageCacheGL(c.in_data, c.pipeline, 8, c.iris, 50, true, c.fbo,
                                             c.width, c.height, message, kMessageMax),
                  nullptr);
        // rfind from position 0 gives 0 only when the message begins with the expected text.
        EXPECT_EQ(std::string(message).rfind(c.why, 0), 0u) << message;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(eglGetCurrentContext(), context_.get());
    }
    // The message keeps to the caller's bound.
    char message[16];
    // Filling with 'x' shows how far the library writes: with a bound of 10 it writes ten
    // characters and a terminator at index 10, and index 11 keeps its 'x'.
    std::memset(message, 'x', sizeof(message));
    EXPECT_EQ(CreateIrisBlurImageCacheGL(in, nullptr, 8, disk.get(), 50, true, from.fbo(), 16, 8,
                                         message, 10),
              nullptr);
    EXPECT_STREQ(message, "No iris pi");
    EXPECT_EQ(message[11], 'x');
    glDeleteFramebuffers(1, &renderless);
}

// The cache is made for 16x8, so a width of 15, framebuffer 0, the never-made 4242, and an 8x8
// target each refuse without drawing.
TEST_F(IrisBlurTest, BlurRefusesADestinationItCannotFill) {
    IrisLayer disk(9, 9, [](int x, int y) { return iris_testing::Disk(x, y, 9); });
    const Image source(16, 8, 1, 1, 1);
    Target from(source);
    Target small(Image(8, 8, 0.25f, 0.25f, 0.25f));
    void* cache = Cache(from, source, disk.get());
    ASSERT_NE(cache, nullptr) << message_;
    EXPECT_EQ(IrisBlurGL(nullptr, 1, 2.0f, from.fbo(), 16, 8), IRIS_BLUR_BAD_ARGUMENT);
    EXPECT_EQ(IrisBlurGL(cache, 1, 2.0f, from.fbo(), 15, 8), IRIS_BLUR_BAD_ARGUMENT);
    EXPECT_EQ(IrisBlurGL(cache, 1, 2.0f, 0, 16, 8), IRIS_BLUR_BAD_FRAMEBUFFER);
    EXPECT_EQ(IrisBlurGL(cache, 1, 2.0f, 4242, 16, 8), IRIS_BLUR_BAD_FRAMEBUFFER);
    EXPECT_EQ(IrisBlurGL(cache, 1, 2.0f, small.fbo(), 16, 8), IRIS_BLUR_BAD_FRAMEBUFFER);
    // The small target still holds only its 0.25 fill, so the refused call wrote nothing to it.
    for (const float v : small.Read().rgb) {
        ASSERT_EQ(v, 0.25f);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(IrisBlurDisposeBlurCacheGL(cache), IRIS_BLUR_OK);
    // Null caches and null pipelines are accepted by the disposers, and no pipeline is made
    // without a context record.
    EXPECT_EQ(IrisBlurDisposeBlurCacheGL(nullptr), IRIS_BLUR_OK);
    EXPECT_EQ(DeletePipelineCtx(nullptr), IRIS_BLUR_OK);
    EXPECT_EQ(CreateIrisPipelineOBJ(nullptr), nullptr);
}

// A pipeline is bound to the context it was made in: with another current nothing of it is
// used, and nothing of the other context is touched.
TEST_F(IrisBlurTest, PipelineNeverWorksInAnotherContext) {
    IrisLayer disk(9, 9, [](int x, int y) { return iris_testing::Disk(x, y, 9); });
    const Image source(16, 8, 1, 1, 1);
    Target from(source);
    void* cache = Cache(from, source, disk.get());
    ASSERT_NE(cache, nullptr) << message_;

    Context other;
    ASSERT_TRUE(other.MakeCurrent());
    // Both pipelines get the same gl_context() pointer, so only the context current when each is
    // made can tell them apart.
    void* other_pipeline = CreateIrisPipelineOBJ(gl_context());
    ASSERT_NE(other_pipeline, nullptr);
    // Names of the other context that the first one's objects may share.
    const GLuint program = glCreateProgram();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    Target other_from(source);
    // The 0.75 fill reveals any write by a refused blur.
    Target other_to(Image(16, 8, 0.75f, 0.75f, 0.75f));

    char message[kMessageMax + 1] = {};
    EXPECT_EQ(CreateIrisBlurImageCacheGL(&host_.in_data(), pipeline_, 8, disk.get(), 50, true,
                                         other_from.fbo(), 16, 8, message, kMessageMax),
              nullptr);
    EXPECT_STREQ(message,
                 "The iris pipeline belongs to another OpenGL context than the current one.");
    EXPECT_EQ(IrisBlurGL(cache, 1, 2.0f, other_to.fbo(), 16, 8), IRIS_BLUR_WRONG_CONTEXT);
    for (const float v : other_to.Read().rgb) {
        ASSERT_EQ(v, 0.75f);
    }
    // This pipeline was made with the other context current, so deleting it here succeeds.
    EXPECT_EQ(DeletePipelineCtx(other_pipeline), IRIS_BLUR_OK);

    ASSERT_TRUE(context_.MakeCurrent());
    // A pipeline made in the first context is then asked to be deleted with the other current,
    // alongside the first context's cache.
    void* leftover = CreateIrisPipelineOBJ(gl_context());
    ASSERT_TRUE(other.MakeCurrent());
    EXPECT_EQ(IrisBlurDisposeBlurCacheGL(cache), IRIS_BLUR_WRONG_CONTEXT);
    EXPECT_EQ(DeletePipelineCtx(leftover), IRIS_BLUR_WRONG_CONTEXT);
    // The program and texture still exist afterwards, so the refused calls removed nothing in the
    // other context.
    EXPECT_TRUE(glIsProgram(program));
    EXPECT_TRUE(glIsTexture(texture));
    glDeleteProgram(program);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
