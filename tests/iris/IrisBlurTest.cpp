#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IrisTestSupport.h"
#include "host/Host.h"
#include "iris/IrisBlurSDK.h"

namespace {

using iris_testing::Context;
using iris_testing::Image;
using iris_testing::IrisLayer;
using iris_testing::Target;

// Stands for the effect's record of its context; the library only keeps the pointer.
struct FakeGLContext {
    void* hwnd;
    void* hglrc;
    void* hdc;
};

constexpr int kMessageMax = 1023;

// A context of the test's own, current, with a pipeline made in it and a host for the suites.
class IrisBlurTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(context_.MakeCurrent());
        pipeline_ = CreateIrisPipelineOBJ(gl_context());
        ASSERT_NE(pipeline_, nullptr);
    }
    void TearDown() override {
        ASSERT_TRUE(context_.MakeCurrent());
        EXPECT_EQ(DeletePipelineCtx(pipeline_), IRIS_BLUR_OK);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        eglMakeCurrent(iris_testing::Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

    GLContext* gl_context() { return reinterpret_cast<GLContext*>(&fake_); }

    // The cache of `source` with the effect's settings, or null with the message in message_.
    void* Cache(const Target& source, const Image& size, PF_EffectWorld* iris,
                bool normalize = true) {
        std::memset(message_, 0, sizeof(message_));
        return CreateIrisBlurImageCacheGL(&host_.in_data(), pipeline_, 8, iris, 50, normalize,
                                          source.fbo(), size.width, size.height, message_,
                                          kMessageMax);
    }

    // The source blurred through the library's three per-level calls.
    Image Blur(const Image& source, PF_EffectWorld* iris, int level, float radius,
               bool normalize = true) {
        Target from(source);
        Target to(Image(source.width, source.height));
        void* cache = Cache(from, source, iris, normalize);
        EXPECT_NE(cache, nullptr) << message_;
        EXPECT_EQ(IrisBlurGL(cache, level, radius, to.fbo(), source.width, source.height),
                  IRIS_BLUR_OK);
        EXPECT_EQ(IrisBlurDisposeBlurCacheGL(cache), IRIS_BLUR_OK);
        return to.Read();
    }

    // The taps the library draws with for `iris` at `level`.
    static std::vector<iris::Tap> Taps(PF_EffectWorld* iris, int level) {
        iris::Shape shape;
        EXPECT_EQ(iris::ReadShape(*iris, iris::PixelDepth::k8, 50, 8, &shape), "");
        return iris::ShapeTaps(shape, level, true);
    }

    Context context_;
    host::Host host_;
    FakeGLContext fake_{};
    void* pipeline_ = nullptr;
    char message_[kMessageMax + 1] = {};
};

TEST_F(IrisBlurTest, FlatImageStaysFlat) {
    IrisLayer disk(21, 21, [](int x, int y) { return iris_testing::Disk(x, y, 21); });
    IrisLayer left_half(20, 20, [](int x, int) { return x < 10; });
    struct Case {
        PF_EffectWorld* iris;
        bool normalize;
        int level;
        float radius;
        float gain;
    };
    const Case cases[] = {
        {disk.get(), true, 1, 0.0f, 1.0f},       {disk.get(), true, 3, 3.5f, 1.0f},
        {disk.get(), true, 5, 40.0f, 1.0f},      {left_half.get(), true, 2, 9.0f, 1.0f},
        {left_half.get(), false, 2, 9.0f, 0.5f}, {disk.get(), true, 9, -3.0f, 1.0f},
    };
    const Image flat(32, 24, 0.25f, 0.5f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " radius " + std::to_string(c.radius) +
                     (c.normalize ? "" : " not normalised"));
        const Image out = Blur(flat, c.iris, c.level, c.radius, c.normalize);
        for (size_t i = 0; i < out.rgb.size(); ++i) {
            ASSERT_NEAR(out.rgb[i], flat.rgb[i] * c.gain, 1e-4f) << "value " << i;
        }
    }
}

TEST_F(IrisBlurTest, PointSpreadsIntoTheShapeUprightAtTheRadius) {
    // The iris's top-left quadrant is lit: light lands above and left of the point, up to one
    // radius away, and nowhere else.
    IrisLayer quadrant(16, 16, [](int x, int y) { return x < 8 && y < 8; });
    const int cx = 24;
    const int cy = 24;
    Image point(48, 48);
    point.at(cx, cy)[0] = point.at(cx, cy)[1] = point.at(cx, cy)[2] = 1.0f;
    for (const float radius : {3.0f, 8.0f, 16.0f}) {
        SCOPED_TRACE("radius " + std::to_string(radius));
        const Image out = Blur(point, quadrant.get(), 3, radius);
        const Image expected = iris_testing::ReferenceBlur(point, Taps(quadrant.get(), 3), radius);
        float inside = 0;
        float outside = 0;
        float peak = 0;
        for (int y = 0; y < point.height; ++y) {
            for (int x = 0; x < point.width; ++x) {
                const float v = out.at(x, y)[1];
                const bool in_quadrant =
                    x >= cx - radius - 1 && x <= cx + 1 && y >= cy - radius - 1 && y <= cy + 1;
                (in_quadrant ? inside : outside) += v;
                peak = std::max(peak, v);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_NEAR(out.at(x, y)[c], expected.at(x, y)[c], 2e-3f)
                        << "at " << x << ", " << y;
                }
            }
        }
        EXPECT_NEAR(inside, 1.0f, 1e-3f);  // the point's light, all of it, in the quadrant
        EXPECT_LT(outside, 1e-5f);
        // The far corner of the quadrant is reached: the spread is as wide as the radius.
        float far = 0;
        for (int y = cy - static_cast<int>(radius); y <= cy - radius / 2; ++y) {
            for (int x = cx - static_cast<int>(radius); x <= cx - radius / 2; ++x) {
                far += out.at(x, y)[1];
            }
        }
        EXPECT_GT(far, 0.15f);
        EXPECT_LT(peak, 0.5f);
    }
}

TEST_F(IrisBlurTest, LeavesTheCallersStateAndContextAsItFoundThem) {
    IrisLayer disk(9, 9, [](int x, int y) { return iris_testing::Disk(x, y, 9); });
    const Image source(16, 16, 0.5f, 0.5f, 0.5f);
    Target from(source);
    Target to(source);
    Target elsewhere(source);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE3);
    glBindFramebuffer(GL_FRAMEBUFFER, elsewhere.fbo());
    glViewport(1, 2, 3, 4);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ZERO);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);

    void* cache = Cache(from, source, disk.get());
    ASSERT_NE(cache, nullptr) << message_;
    EXPECT_EQ(IrisBlurGL(cache, 2, 4.0f, to.fbo(), 16, 16), IRIS_BLUR_OK);
    EXPECT_EQ(IrisBlurDisposeBlurCacheGL(cache), IRIS_BLUR_OK);

    EXPECT_EQ(eglGetCurrentContext(), context_.get());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const auto integer = [](GLenum what) {
        GLint v = -1;
        glGetIntegerv(what, &v);
        return v;
    };
    EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(elsewhere.fbo()));
    EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(elsewhere.fbo()));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
    glActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{1, 0, 1, 0}));

    // Drawn in full although the caller's own state would have masked, blended and cut it.
    const Image out = to.Read();
    for (const float v : out.rgb) {
        ASSERT_NEAR(v, 0.5f, 1e-4f);
    }
    glDeleteTextures(1, &texture);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(IrisBlurTest, CacheFailuresGiveNullAndSayWhy) {
    IrisLayer disk(9, 9, [](int x, int y) { return iris_testing::Disk(x, y, 9); });
    IrisLayer black(9, 9, [](int, int) { return false; });
    const Image source(16, 8, 1, 1, 1);
    Target from(source);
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
    const Case cases[] = {
        {"no pipeline", in, nullptr, disk.get(), from.fbo(), 16, 8, "No iris pipeline"},
        {"no iris", in, pipeline_, nullptr, from.fbo(), 16, 8, "No iris layer"},
        {"no size", in, pipeline_, disk.get(), from.fbo(), 0, 8, "The source level's size 0x8"},
        {"no host", nullptr, pipeline_, disk.get(), from.fbo(), 16, 8, "Cannot tell the iris"},
        {"black iris", in, pipeline_, black.get(), from.fbo(), 16, 8, "The iris layer has no vis"},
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
        EXPECT_EQ(std::string(message).rfind(c.why, 0), 0u) << message;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(eglGetCurrentContext(), context_.get());
    }
    // The message keeps to the caller's bound.
    char message[16];
    std::memset(message, 'x', sizeof(message));
    EXPECT_EQ(CreateIrisBlurImageCacheGL(in, nullptr, 8, disk.get(), 50, true, from.fbo(), 16, 8,
                                         message, 10),
              nullptr);
    EXPECT_STREQ(message, "No iris pi");
    EXPECT_EQ(message[11], 'x');
    glDeleteFramebuffers(1, &renderless);
}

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
    for (const float v : small.Read().rgb) {
        ASSERT_EQ(v, 0.25f);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(IrisBlurDisposeBlurCacheGL(cache), IRIS_BLUR_OK);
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
    void* other_pipeline = CreateIrisPipelineOBJ(gl_context());
    ASSERT_NE(other_pipeline, nullptr);
    // Names of the other context that the first one's objects may share.
    const GLuint program = glCreateProgram();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    Target other_from(source);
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
    EXPECT_EQ(DeletePipelineCtx(other_pipeline), IRIS_BLUR_OK);

    ASSERT_TRUE(context_.MakeCurrent());
    void* leftover = CreateIrisPipelineOBJ(gl_context());
    ASSERT_TRUE(other.MakeCurrent());
    EXPECT_EQ(IrisBlurDisposeBlurCacheGL(cache), IRIS_BLUR_WRONG_CONTEXT);
    EXPECT_EQ(DeletePipelineCtx(leftover), IRIS_BLUR_WRONG_CONTEXT);
    EXPECT_TRUE(glIsProgram(program));
    EXPECT_TRUE(glIsTexture(texture));
    glDeleteProgram(program);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
