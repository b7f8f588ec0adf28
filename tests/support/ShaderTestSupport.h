// Runs one of the renderer's GLSL passes over a small float image on the test's own context and
// compares what it drew with the CPU reference.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Shaders/EmbeddedShaders.h"
#include "support/GLTestSupport.h"
#include "support/ShaderReference.h"

namespace testing_support {

inline GLint EdgeMode(shader_reference::Edge edge) {
    return edge == shader_reference::Edge::kMirror ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_BORDER;
}

// A repeatable image of float values between lo and hi (each stored as the texture will hold it).
inline shader_reference::Image Pattern(int width, int height, float lo, float hi, uint32_t seed) {
    shader_reference::Image image(width, height);
    uint32_t state = seed;
    for (shader_reference::Colour& texel : image.texels) {
        for (double& v : texel) {
            state = state * 1664525u + 1013904223u;
            const float unit = static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
            v = lo + (hi - lo) * unit;
        }
    }
    return image;
}

// Each channel within an absolute plus a relative tolerance: enough for float arithmetic, the
// transcendental functions of real GPUs and their bilinear weights (the tests put taps on whole
// or quarter texels), far below what a wrong weight, channel or operator changes.
inline testing::AssertionResult Matches(const shader_reference::Image& drawn,
                                        const shader_reference::Image& expected,
                                        double absolute = 1e-4, double relative = 1e-3) {
    if (drawn.width != expected.width || drawn.height != expected.height) {
        return testing::AssertionFailure()
               << "drawn " << drawn.width << "x" << drawn.height << ", expected " << expected.width
               << "x" << expected.height;
    }
    std::ostringstream misses;
    int count = 0;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double got = drawn.at(x, y)[c];
                const double want = expected.at(x, y)[c];
                if (!(std::abs(got - want) <= absolute + relative * std::abs(want)) &&
                    count++ < 8) {
                    misses << "  (" << x << ", " << y << ") channel " << c << ": drawn " << got
                           << ", expected " << want << "\n";
                }
            }
        }
    }
    if (count > 0) {
        return testing::AssertionFailure() << count << " channels differ:\n" << misses.str();
    }
    return testing::AssertionSuccess();
}

// A context, the programs a test builds from the embedded texts, and one pass at a time.
class ShaderPassTest : public GLTest {
  protected:
    void TearDown() override {
        for (GLuint program : programs_) {
            glDeleteProgram(program);
        }
        GLTest::TearDown();
    }

    // The program of two embedded texts; 0 (and a failure) when it does not build.
    GLuint Program(const char* vertex, const char* fragment) {
        std::string log;
        const GLuint program = BuildProgram(vertex, fragment, &log);
        EXPECT_NE(program, 0u) << log;
        if (program != 0) {
            programs_.push_back(program);
        }
        return program;
    }

    // Draws `program` over `source` (an RGB32F texture with the given edge) into a fresh
    // width x height RGB32F target and reads the target back.
    shader_reference::Image Draw(GLuint program, const shader_reference::Image& source, int width,
                                 int height, shader_reference::Edge edge, UniformMap uniforms) {
        shader_reference::Image drawn(width, height);
        PX_FBO texture;
        PX_FBO target;
        const auto w = static_cast<uint32_t>(source.width);
        const auto h = static_cast<uint32_t>(source.height);
        EXPECT_EQ(texture.InitFBO(in_data(), w, h, EdgeMode(edge), GL_RGB32F), PF_Err_NONE);
        EXPECT_EQ(target.InitFBO(in_data(), static_cast<uint32_t>(width),
                                 static_cast<uint32_t>(height), GL_CLAMP_TO_BORDER, GL_RGB32F),
                  PF_Err_NONE);
        std::vector<float> texels;
        for (const shader_reference::Colour& texel : source.texels) {
            texels.insert(texels.end(), texel.begin(), texel.end());
        }
        glBindTexture(GL_TEXTURE_2D, texture.GetTAO());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, source.width, source.height, GL_RGB, GL_FLOAT,
                        texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);

        uniforms["videoTexture"] = UniformSampler2D(texture.GetTAO());
        EXPECT_EQ(target.RenderQuadPass(program, uniforms), PF_Err_NONE);

        std::vector<float> pixels(static_cast<size_t>(3 * width * height));
        glBindFramebuffer(GL_FRAMEBUFFER, target.GetFBO());
        glReadPixels(0, 0, width, height, GL_RGB, GL_FLOAT, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (size_t i = 0; i < drawn.texels.size(); ++i) {
            for (size_t c = 0; c < 3; ++c) {
                drawn.texels[i][c] = pixels[3 * i + c];
            }
        }
        return drawn;
    }

  private:
    std::vector<GLuint> programs_;
};

}  // namespace testing_support
