// The iris library's tests through its five functions: a context of the test's own, current,
// with a pipeline made in it and a host for the suites.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IrisTestSupport.h"
#include "host/Host.h"
#include "iris/IrisBlurSDK.h"

namespace iris_testing {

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

}  // namespace iris_testing
