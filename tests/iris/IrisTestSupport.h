// Helpers for the iris library's tests: an OpenGL 3.2 core context of their own over EGL, float
// render targets, iris layers drawn from a rule, and the blur computed on the CPU.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
// Defined before glcorearb.h so that it declares GL function prototypes and the tests can call GL
// directly.
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "host/HostWorlds.h"
#include "iris/IrisShape.h"

namespace iris_testing {

inline EGLDisplay Display() {
    // Made once on first use; EGL_NO_DISPLAY, returned when the surfaceless platform extension is
    // missing or initialisation fails, is kept too, so later calls do not retry.
    static const EGLDisplay display = [] {
        const auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay made = get_display != nullptr ? get_display(EGL_PLATFORM_SURFACELESS_MESA,
                                                               EGL_DEFAULT_DISPLAY, nullptr)
                                                 : EGL_NO_DISPLAY;
        EGLint major = 0;
        EGLint minor = 0;
        return made != EGL_NO_DISPLAY && eglInitialize(made, &major, &minor) == EGL_TRUE
                   ? made
                   : EGL_NO_DISPLAY;
    }();
    return display;
}

// A surfaceless 3.2 core context; it draws only into framebuffers of its own.
class Context {
  public:
    // On any failure context_ stays EGL_NO_CONTEXT, and MakeCurrent then returns false.
    Context() {
        const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                         EGL_PBUFFER_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (Display() == EGL_NO_DISPLAY ||
            eglChooseConfig(Display(), config_attribs, &config, 1, &count) != EGL_TRUE ||
            count < 1) {
            return;
        }
        // The API bound at creation picks the context's API, so this must come before
        // eglCreateContext to get desktop OpenGL.
        eglBindAPI(EGL_OPENGL_API);
        const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                  3,
                                  EGL_CONTEXT_MINOR_VERSION,
                                  2,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  EGL_NONE};
        context_ = eglCreateContext(Display(), config, EGL_NO_CONTEXT, attribs);
    }
    // Releases the context if it is current, so the destroy takes effect at once, then destroys
    // it.
    ~Context() {
        if (eglGetCurrentContext() == context_) {
            eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        if (context_ != EGL_NO_CONTEXT) {
            eglDestroyContext(Display(), context_);
        }
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Binds no surface, so drawing goes only to framebuffer objects.
    bool MakeCurrent() const {
        return context_ != EGL_NO_CONTEXT &&
               eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    EGLContext get() const { return context_; }

  private:
    EGLContext context_ = EGL_NO_CONTEXT;
};

// An RGB float image, row 0 first, as the effect's render targets hold their levels.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;

    // Fills w * h pixels with one colour, three floats each; black by default.
    Image(int w, int h, float r = 0, float g = 0, float b = 0) : width(w), height(h) {
        for (int i = 0; i < w * h; ++i) {
            rgb.insert(rgb.end(), {r, g, b});
        }
    }
    // Index (y * width + x) * 3, computed in size_t; there is no bounds check.
    float* at(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    const float* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A framebuffer with one RGB32F colour texture, as the effect makes them.
class Target {
  public:
    // Row 0 of the image becomes row 0 of the texture, and Read returns rows in the same order.
    // The linear min filter avoids the mipmap default, which would leave a single-level texture
    // incomplete. Both bindings are reset to 0 afterwards.
    explicit Target(const Image& image) : width_(image.width), height_(image.height) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, width_, height_, 0, GL_RGB, GL_FLOAT,
                     image.rgb.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Deletion needs the same context to be current.
    ~Target() {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &texture_);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    GLuint fbo() const { return fbo_; }
    // Saves and restores the read binding, so reading does not disturb the state that tests check;
    // RGB float rows are 12-byte multiples and fit the default pack alignment.
    Image Read() const {
        Image image(width_, height_);
        GLint bound = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glReadPixels(0, 0, width_, height_, GL_RGB, GL_FLOAT, image.rgb.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
        return image;
    }

  private:
    int width_;
    int height_;
    GLuint texture_ = 0;
    GLuint fbo_ = 0;
};

// An 8-bit iris layer whose pixel (x, y) is opaque white where `lit` says so, else transparent.
class IrisLayer {
  public:
    // Lit pixels get full value in all four channels at every depth: 255, 32768 or 1.0. Unlit
    // pixels get 0.
    IrisLayer(int width, int height, const std::function<bool(int, int)>& lit,
              PF_PixelFormat format = PF_PixelFormat_ARGB32)
        : world_(width, height, format) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool on = lit(x, y);
                if (format == PF_PixelFormat_ARGB32) {
                    const A_u_char v = on ? 255 : 0;
                    *host::PixelAt<PF_Pixel8>(*world_, x, y) = {v, v, v, v};
                } else if (format == PF_PixelFormat_ARGB64) {
                    const A_u_short v = on ? 32768 : 0;
                    *host::PixelAt<PF_Pixel16>(*world_, x, y) = {v, v, v, v};
                } else {
                    const float v = on ? 1.0f : 0.0f;
                    *host::PixelAt<PF_PixelFloat>(*world_, x, y) = {v, v, v, v};
                }
            }
        }
    }
    PF_EffectWorld* get() { return world_.get(); }

  private:
    host::ScopedWorld world_;
};

// Centre (size - 1) / 2 and radius size / 2; for size 9 the centre is 4 and the radius 4.5, so
// each edge's middle pixel is lit.
inline bool Disk(int x, int y, int size) {
    const float c = (size - 1) * 0.5f;
    return std::hypot(x - c, y - c) <= size * 0.5f;
}

// The blur as the library defines it: every pixel gathers the level at each tap, offset by the
// tap times the radius, sampled bilinearly with clamped edges.
inline Image ReferenceBlur(const Image& source, const std::vector<iris::Tap>& taps, float radius) {
    // Clamps coordinates to the image, so samples past an edge repeat the edge pixel.
    const auto texel = [&](int x, int y, int c) {
        x = std::clamp(x, 0, source.width - 1);
        y = std::clamp(y, 0, source.height - 1);
        return source.at(x, y)[c];
    };
    Image out(source.width, source.height);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            for (const iris::Tap& t : taps) {
                // Pixel x gathers from x minus the scaled offset, so a point's light lands at plus
                // tap times radius; at radius 8 a tap at (-0.5, -0.5) moves light from (24, 24) to
                // (20, 20).
                const float u = x - t.x * radius;
                const float v = y - t.y * radius;
                const int x0 = static_cast<int>(std::floor(u));
                const int y0 = static_cast<int>(std::floor(v));
                // Fractions in [0, 1) weigh the right and lower neighbours.
                const float fx = u - x0;
                const float fy = v - y0;
                for (int c = 0; c < 3; ++c) {
                    const float top = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
                    const float bottom =
                        texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
                    // out starts at zero, and each tap adds its weighted bilinear sample.
                    out.at(x, y)[c] += t.weight * (top * (1 - fy) + bottom * fy);
                }
            }
        }
    }
    return out;
}

}  // namespace iris_testing
