// What the iris library draws: a flat image kept flat, a point spread into the shape, an iris
// without light, and the caller's state left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "IrisBlurFixture.h"

namespace {

using iris_testing::Image;
using iris_testing::IrisBlurTest;
using iris_testing::IrisLayer;
using iris_testing::Target;

// Each case blurs a uniform image and expects every output value to be the input times the case's
// gain, so any error in the weights or any leak at the edges shows as a drift beyond 1e-4.
TEST_F(IrisBlurTest, FlatImageStaysFlat) {
    // Disk with centre 10 and radius 10.5, so the whole 21x21 square is covered up to its corners'
    // cut.
    IrisLayer disk(21, 21, [](int x, int y) { return iris_testing::Disk(x, y, 21); });
    // Lit only for x below 10, which is half of a 20-wide layer.
    IrisLayer left_half(20, 20, [](int x, int) { return x < 10; });
    struct Case {
        PF_EffectWorld* iris;
        bool normalize;
        int level;
        float radius;
        float gain;
    };
    // The cases use radius 0 (no spread), radius 40 (wider than the 32x24 image, so taps reach
    // past every edge), a negative radius and level 9. The unnormalised half layer has gain 0.5
    // because its taps weigh only the lit fraction.
    const Case cases[] = {
        {disk.get(), true, 1, 0.0f, 1.0f},       {disk.get(), true, 3, 3.5f, 1.0f},
        {disk.get(), true, 5, 40.0f, 1.0f},      {left_half.get(), true, 2, 9.0f, 1.0f},
        {left_half.get(), false, 2, 9.0f, 0.5f}, {disk.get(), true, 9, -3.0f, 1.0f},
    };
    // Distinct channel values, so a swapped or dropped channel would fail the comparison.
    const Image flat(32, 24, 0.25f, 0.5f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " radius " + std::to_string(c.radius) +
                     (c.normalize ? "" : " not normalised"));
        const Image out = Blur(flat, c.iris, c.level, c.radius, c.normalize);
        for (size_t i = 0; i < out.rgb.size(); ++i) {
            // Output and input are compared value by value at the same index.
            ASSERT_NEAR(out.rgb[i], flat.rgb[i] * c.gain, 1e-4f) << "value " << i;
        }
    }
}

// A single point of light is blurred with a quadrant iris and compared against ReferenceBlur, and
// its light is checked to stay in the box above and left of the point.
TEST_F(IrisBlurTest, PointSpreadsIntoTheShapeUprightAtTheRadius) {
    // The iris's top-left quadrant is lit: light lands above and left of the point, up to one
    // radius away, and nowhere else.
    IrisLayer quadrant(16, 16, [](int x, int y) { return x < 8 && y < 8; });
    // The centre leaves 24 pixels on each side, more than the largest radius of 16 plus a pixel of
    // bilinear spread, so no light reaches an edge and gets clamped.
    const int cx = 24;
    const int cy = 24;
    Image point(48, 48);
    // The point holds a total light of 1 in each channel.
    point.at(cx, cy)[0] = point.at(cx, cy)[1] = point.at(cx, cy)[2] = 1.0f;
    for (const float radius : {3.0f, 8.0f, 16.0f}) {
        SCOPED_TRACE("radius " + std::to_string(radius));
        const Image out = Blur(point, quadrant.get(), 3, radius);
        // The reference gets taps from the same iris at the same level, so both blurs use the same
        // offsets and weights.
        const Image expected = iris_testing::ReferenceBlur(point, Taps(quadrant.get(), 3), radius);
        float inside = 0;
        float outside = 0;
        float peak = 0;
        for (int y = 0; y < point.height; ++y) {
            for (int x = 0; x < point.width; ++x) {
                // Only green is summed; all three channels are still compared to the reference
                // below.
                const float v = out.at(x, y)[1];
                // The box runs from cx - radius - 1 to cx + 1, with one pixel of slack for
                // bilinear spread; at radius 8 that is x and y from 15 to 25.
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
        // The far region is the outer half of the box; at radius 8 it covers x and y from 16 to
        // 20. The loop bound compares an int with a float, so at radius 3 it runs from 21 to 22.
        for (int y = cy - static_cast<int>(radius); y <= cy - radius / 2; ++y) {
            for (int x = cx - static_cast<int>(radius); x <= cx - radius / 2; ++x) {
                far += out.at(x, y)[1];
            }
        }
        EXPECT_GT(far, 0.15f);
        // No pixel holds half the light, so the point was actually spread rather than copied.
        EXPECT_LT(peak, 0.5f);
    }
}

// Both ways a blur fills its destination, drawing a shape and clearing for a dark one.
TEST_F(IrisBlurTest, LeavesTheCallersStateAndContextAsItFoundThem) {
    IrisLayer disk(9, 9, [](int x, int y) { return iris_testing::Disk(x, y, 9); });
    // Every pixel transparent, so this iris has no light and its blur is expected to clear to 0.
    IrisLayer dark(9, 9, [](int, int) { return false; });
    const struct {
        const char* what;
        PF_EffectWorld* iris;
        // The value expected everywhere in the destination: the flat 0.5 source for the disk, 0
        // for the dark iris.
        float blurred;
    } kCases[] = {{"disk", disk.get(), 0.5f}, {"dark", dark.get(), 0.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const Image source(16, 16, 0.5f, 0.5f, 0.5f);
        // `from` holds the source and `to` receives the blur; `elsewhere` is the caller's
        // framebuffer, which must still be bound afterwards.
        Target from(source);
        Target to(source);
        Target elsewhere(source);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        // A texture bound on unit 0 while unit 3 is active lets the test tell apart the restoring
        // of the active unit and of unit 0's binding.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glActiveTexture(GL_TEXTURE3);
        glBindFramebuffer(GL_FRAMEBUFFER, elsewhere.fbo());
        // Each of these settings would spoil the output if the library used it: blend ZERO, ZERO
        // writes black, the scissor keeps one pixel and the mask drops green and alpha. The
        // full-value check below shows they were set aside while drawing.
        glViewport(1, 2, 3, 4);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_ZERO);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
        glClearColor(0.125f, 0.25f, 0.375f, 0.5f);

        // A null cache is a failure, and message_ is printed with it.
        void* cache = Cache(from, source, c.iris);
        ASSERT_NE(cache, nullptr) << message_;
        EXPECT_EQ(IrisBlurGL(cache, 2, 4.0f, to.fbo(), 16, 16), IRIS_BLUR_OK);
        EXPECT_EQ(IrisBlurDisposeBlurCacheGL(cache), IRIS_BLUR_OK);

        EXPECT_EQ(eglGetCurrentContext(), context_.get());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Starts at -1 so that a query that writes nothing cannot pass as 0.
        const auto integer = [](GLenum what) {
            GLint v = -1;
            glGetIntegerv(what, &v);
            return v;
        };
        // Both bindings are checked because binding GL_FRAMEBUFFER above set both.
        EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(elsewhere.fbo()));
        EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(elsewhere.fbo()));
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));
        EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
        // Switching units here to query their bindings is undone by the cleanup below.
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
        glActiveTexture(GL_TEXTURE1);
        // Unit 1 must be left with no texture bound.
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
        EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
        EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        GLboolean mask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        // Compared as ints, matching the red-and-blue mask set above.
        EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{1, 0, 1, 0}));
        GLfloat clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(std::vector<float>(clear, clear + 4),
                  (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f}));

        // Filled in full although the caller's own state would have masked, blended and cut it.
        const Image out = to.Read();
        for (const float v : out.rgb) {
            ASSERT_NEAR(v, c.blurred, 1e-4f);
        }
        // The cleanup returns the context to these defaults so that the next case starts from the
        // same state.
        glDeleteTextures(1, &texture);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glActiveTexture(GL_TEXTURE0);
        glViewport(0, 0, 16, 16);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
}

// An iris without visible pixels is a shape with no light: its cache is made and its blur is
// transparent black, whatever the destination held.
TEST_F(IrisBlurTest, AnIrisWithoutLightBlursToTransparentBlack) {
    struct Case {
        const char* what;
        PF_PixelFormat format;
        // An 8-bit value is the float times 255, truncated, so 1 gives 255 and 0 gives 0.
        float alpha, red, green, blue;  // every pixel; 8 bits take 0 or 1
    };
    // Each case gives no light, whether through black colour, zero alpha, NaN, negative colour or
    // infinity in every channel.
    const Case cases[] = {
        {"opaque black", PF_PixelFormat_ARGB32, 1, 0, 0, 0},
        {"transparent white", PF_PixelFormat_ARGB32, 0, 1, 1, 1},
        {"NaN", PF_PixelFormat_ARGB128, NAN, NAN, NAN, NAN},
        {"negative", PF_PixelFormat_ARGB128, 1, -1, -1, -1},
        {"infinite", PF_PixelFormat_ARGB128, INFINITY, INFINITY, INFINITY, INFINITY},
    };
    // The destination starts at another colour, so an all-zero result proves the blur wrote it
    // rather than leaving it.
    const Image source(16, 8, 1, 0.5f, 0.25f);
    for (const Case& c : cases) {
        host::ScopedWorld iris(9, 7, c.format);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 9; ++x) {
                if (c.format == PF_PixelFormat_ARGB32) {
                    const auto v = [](float f) { return static_cast<A_u_char>(f * 255); };
                    *host::PixelAt<PF_Pixel8>(*iris, x, y) = {v(c.alpha), v(c.red), v(c.green),
                                                              v(c.blue)};
                } else {
                    *host::PixelAt<PF_PixelFloat>(*iris, x, y) = {c.alpha, c.red, c.green, c.blue};
                }
            }
        }
        // Both normalisations and levels 1 and 5, the finest and coarsest, are run for each iris.
        for (const bool normalize : {true, false}) {
            for (const int level : {1, 5}) {
                SCOPED_TRACE(std::string(c.what) + " level " + std::to_string(level) +
                             (normalize ? "" : " not normalised"));
                Target from(source);
                Target to(Image(16, 8, 0.25f, 0.5f, 0.75f));
                void* cache = Cache(from, source, iris.get(), normalize);
                ASSERT_NE(cache, nullptr) << message_;
                EXPECT_EQ(IrisBlurGL(cache, level, 6.0f, to.fbo(), 16, 8), IRIS_BLUR_OK);
                EXPECT_EQ(IrisBlurDisposeBlurCacheGL(cache), IRIS_BLUR_OK);
                for (const float v : to.Read().rgb) {
                    // Exact equality, not a tolerance: even a NaN or infinite iris must give
                    // exactly 0.
                    ASSERT_EQ(v, 0.0f);
                }
                // No GL error may be left behind by any case.
                EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            }
        }
    }
}

}  // namespace
