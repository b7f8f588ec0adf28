#include "GpuLimits.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>

#include "host/HostSmartRender.h"

namespace tool {

namespace {

// The GL functions come through EGL, so the tool needs no GL library of its own.
using GetIntegerv = void (*)(GLenum, GLint*);
using GetString = const GLubyte* (*)(GLenum);

// The context current on this thread before the query, put back after it.
class CurrentContextKeeper {
  public:
    CurrentContextKeeper()
        : api_(eglQueryAPI()),
          display_(eglGetCurrentDisplay()),
          draw_(eglGetCurrentSurface(EGL_DRAW)),
          read_(eglGetCurrentSurface(EGL_READ)),
          context_(eglGetCurrentContext()) {}
    ~CurrentContextKeeper() {
        if (context_ != EGL_NO_CONTEXT) {
            eglMakeCurrent(display_, draw_, read_, context_);
        }
        eglBindAPI(api_);
    }
    CurrentContextKeeper(const CurrentContextKeeper&) = delete;
    CurrentContextKeeper& operator=(const CurrentContextKeeper&) = delete;

  private:
    EGLenum api_;
    EGLDisplay display_;
    EGLSurface draw_;
    EGLSurface read_;
    EGLContext context_;
};

// The limits read on a current context.
std::optional<GpuLimits> ReadLimits() {
    const auto get_integer = reinterpret_cast<GetIntegerv>(eglGetProcAddress("glGetIntegerv"));
    const auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    if (get_integer == nullptr || get_string == nullptr) {
        return std::nullopt;
    }
    GLint texture = 0;
    GLint viewport[2] = {0, 0};
    get_integer(GL_MAX_TEXTURE_SIZE, &texture);
    get_integer(GL_MAX_VIEWPORT_DIMS, viewport);
    if (texture <= 0 || viewport[0] <= 0 || viewport[1] <= 0) {
        return std::nullopt;
    }
    GpuLimits limits;
    limits.max_width = std::min(texture, viewport[0]);
    limits.max_height = std::min(texture, viewport[1]);
    const auto* renderer = reinterpret_cast<const char*>(get_string(GL_RENDERER));
    limits.renderer = renderer != nullptr ? renderer : "";
    return limits;
}

std::string SizeText(int64_t width, int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

std::optional<GpuLimits> QueryGpuLimits() {
    const auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_display == nullptr) {
        return std::nullopt;
    }
    // The display the platform layer's contexts live on. It stays initialised: the module's
    // platform layer terminates it when the process ends, and EGL at exit if nothing did.
    const EGLDisplay display =
        get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) {
        return std::nullopt;
    }
    const CurrentContextKeeper keeper;
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        return std::nullopt;
    }
    // As the effect's contexts are made: desktop OpenGL 3.2 core on a pbuffer configuration.
    const EGLint config_attribs[] = {EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT,
                                     EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(display, config_attribs, &config, 1, &count) != EGL_TRUE || count < 1) {
        return std::nullopt;
    }
    const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      2,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
    const EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attribs);
    if (context == EGL_NO_CONTEXT) {
        return std::nullopt;
    }
    const EGLint surface_attribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    const EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attribs);
    std::optional<GpuLimits> limits;
    if (surface != EGL_NO_SURFACE &&
        eglMakeCurrent(display, surface, surface, context) == EGL_TRUE) {
        limits = ReadLimits();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface != EGL_NO_SURFACE) {
        eglDestroySurface(display, surface);
    }
    eglDestroyContext(display, context);
    return limits;
}

std::string GpuSizeRefusal(host::Host& h, const GpuLimits& limits) {
    const host::PreRenderAnswer pre = host::SendPreRender(h);
    if (pre.err != PF_Err_NONE) {
        return std::string();
    }
    const A_u_long downsample = h.in_data().downsample_x.den;
    const std::string at = downsample > 1 ? " at 1/" + std::to_string(downsample) : "";
    const std::string limit = "larger than the " + SizeText(limits.max_width, limits.max_height) +
                              " pixels that the GPU (" + limits.renderer + ") renders at most";
    const auto refusal = [&](const std::string& what, const PF_LRect& r) {
        const int64_t width = int64_t{r.right} - r.left;
        const int64_t height = int64_t{r.bottom} - r.top;
        if (width <= limits.max_width && height <= limits.max_height) {
            return std::string();
        }
        return what + at + " is " + SizeText(width, height) + " pixels, " + limit;
    };
    // The input layer's world becomes a texture of its own; the lens dirt, mask and iris layers
    // are read on the CPU only, whatever their size.
    for (const host::LayerCheckout& c : h.smart_render().checkouts) {
        if (c.index == 0 && c.err == PF_Err_NONE) {
            const std::string why = refusal("the input layer", c.result.result_rect);
            if (!why.empty()) {
                return why;
            }
        }
    }
    return refusal("the output (the layer and the glow around it)", pre.output.result_rect);
}

}  // namespace tool
