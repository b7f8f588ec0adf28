// Stand-ins of the WGL context services in Wgl.h, over EGL contexts of the desktop OpenGL API.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "WglInternal.h"

// The stand-in below calls GLEW's own initialisation.
#undef glewInit

struct HGLRC__ {
    EGLContext context = EGL_NO_CONTEXT;
    bool current = false;  // current on `thread`; guarded by TableMutex()
    std::thread::id thread;
};

PFNWGLCREATECONTEXTATTRIBSARBPROC wglCreateContextAttribsARB = nullptr;

namespace {

thread_local HGLRC current_rc = nullptr;
thread_local HDC current_dc = nullptr;

// Contexts that exist, so that a stale handle fails like on Windows instead of being used. The
// table lives as long as the module.
std::set<HGLRC>& LiveContexts() {
    static std::set<HGLRC> contexts;
    return contexts;
}

// Terminating the display unloads Mesa's driver, and an unload lets the loader drop every module
// nothing holds any more; a module unloaded while a thread still holds its thread-local data
// leaves that thread's teardown (and the leak checker's scan of it) pointing into freed memory.
// So the module that carries this stand-in stays until the process ends, where its display is
// terminated and its tables freed like any static data.
bool PinThisModule() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PinThisModule), &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (self == nullptr) {
        return false;
    }
    dlclose(self);  // the pin stays; the reference NOLOAD took goes
    return true;
}
const bool kPinned = PinThisModule();

// The process's display, made on first use and terminated when the process ends, which
// releases what Mesa keeps for it (its screen and the rasteriser's worker threads).
class DisplayHolder {
  public:
    DisplayHolder() {
        const auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (get_display == nullptr) {
            failure_ = "EGL has no platform displays (eglGetPlatformDisplayEXT is missing).";
            return;
        }
        EGLDisplay made = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (made == EGL_NO_DISPLAY) {
            failure_ = "EGL gives no display on Mesa's surfaceless platform" + ErrorNote() + ".";
            return;
        }
        EGLint major = 0;
        EGLint minor = 0;
        if (eglInitialize(made, &major, &minor) != EGL_TRUE) {
            // What EGL says is only that it could not: its loader's own lines name the last
            // file it tried, not what kept the driver from loading.
            failure_ = "EGL cannot initialise its display" + ErrorNote() +
                       ": the GL driver cannot be loaded.";
            return;
        }
        display_ = made;
    }
    ~DisplayHolder() {
        if (display_ != EGL_NO_DISPLAY) {
            eglBindAPI(EGL_OPENGL_API);
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglTerminate(display_);
            eglReleaseThread();
        }
    }
    DisplayHolder(const DisplayHolder&) = delete;
    DisplayHolder& operator=(const DisplayHolder&) = delete;

    EGLDisplay display() const { return display_; }
    const std::string& failure() const { return failure_; }

  private:
    static std::string ErrorNote() {
        char note[32];
        std::snprintf(note, sizeof(note), " (EGL error 0x%04X)",
                      static_cast<unsigned>(eglGetError()));
        return note;
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
    std::string failure_;
};

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

void ReleaseCurrent() {
    const EGLDisplay display = platform::wgl::Display();
    if (display != EGL_NO_DISPLAY) {
        // Which context is released depends on the thread's bound API.
        eglBindAPI(EGL_OPENGL_API);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (current_rc != nullptr) {
        std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
        current_rc->current = false;
    }
    current_rc = nullptr;
    current_dc = nullptr;
}

HGLRC MakeContext(HDC hdc, HGLRC share, const EGLint* attribs) {
    if (hdc == nullptr || hdc->pixel_format == 0) {
        Fail(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    EGLContext share_context = EGL_NO_CONTEXT;
    {
        std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
        if (share != nullptr) {
            if (LiveContexts().count(share) == 0) {
                Fail(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            share_context = share->context;
        }
    }
    eglBindAPI(EGL_OPENGL_API);
    const EGLContext context =
        eglCreateContext(platform::wgl::Display(), hdc->config, share_context, attribs);
    if (context == EGL_NO_CONTEXT) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* rc = new HGLRC__();
    rc->context = context;
    std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
    LiveContexts().insert(rc);
    return rc;
}

// WGL_ARB_create_context: the version, profile and flags map one to one onto EGL's.
HGLRC CreateContextAttribs(HDC hdc, HGLRC share, const int* attribs) {
    std::vector<EGLint> egl;
    for (const int* a = attribs; a != nullptr && a[0] != 0; a += 2) {
        switch (a[0]) {
            case WGL_CONTEXT_MAJOR_VERSION_ARB:
                egl.insert(egl.end(), {EGL_CONTEXT_MAJOR_VERSION, a[1]});
                break;
            case WGL_CONTEXT_MINOR_VERSION_ARB:
                egl.insert(egl.end(), {EGL_CONTEXT_MINOR_VERSION, a[1]});
                break;
            case WGL_CONTEXT_PROFILE_MASK_ARB:
                egl.insert(egl.end(), {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                       (a[1] & WGL_CONTEXT_CORE_PROFILE_BIT_ARB) != 0
                                           ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                           : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT});
                break;
            case WGL_CONTEXT_FLAGS_ARB:
                egl.insert(
                    egl.end(),
                    {EGL_CONTEXT_OPENGL_DEBUG,
                     (a[1] & WGL_CONTEXT_DEBUG_BIT_ARB) != 0 ? EGL_TRUE : EGL_FALSE,
                     EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE,
                     (a[1] & WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB) != 0 ? EGL_TRUE : EGL_FALSE});
                break;
            default:
                Fail(ERROR_INVALID_PARAMETER);
                return nullptr;
        }
    }
    egl.push_back(EGL_NONE);
    return MakeContext(hdc, share, egl.data());
}

}  // namespace

namespace platform::wgl {

static const DisplayHolder& Holder() {
    static const DisplayHolder holder;
    return holder;
}

EGLDisplay Display() {
    return Holder().display();
}

std::string DisplayFailure() {
    return Holder().failure();
}

void ReleaseIfCurrentOn(HDC hdc) {
    if (hdc != nullptr && current_dc == hdc) {
        ReleaseCurrent();
    }
}

}  // namespace platform::wgl

HGLRC wglCreateContext(HDC hdc) {
    if (platform::wgl::CurrentFaults().create_context) {
        Fail(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    const EGLint no_attribs[] = {EGL_NONE};
    return MakeContext(hdc, nullptr, no_attribs);
}

BOOL wglDeleteContext(HGLRC hglrc) {
    const bool fault = platform::wgl::CurrentFaults().delete_context;
    {
        std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
        if (hglrc == nullptr || LiveContexts().count(hglrc) == 0) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        if (hglrc->current && hglrc->thread != std::this_thread::get_id()) {
            return Fail(ERROR_BUSY);
        }
    }
    if (current_rc == hglrc) {
        ReleaseCurrent();
    }
    std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
    LiveContexts().erase(hglrc);
    eglDestroyContext(platform::wgl::Display(), hglrc->context);
    delete hglrc;
    // A failure a test asks for is reported, but the context is gone all the same: the caller
    // never deletes it twice, and the test would otherwise leave it behind.
    return fault ? Fail(ERROR_BUSY) : TRUE;
}

BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc) {
    if (hglrc == nullptr) {
        ReleaseCurrent();
        return TRUE;
    }
    // On failure Windows leaves no context current on the thread; so does this.
    DWORD error = ERROR_SUCCESS;
    if (platform::wgl::CurrentFaults().make_current || hdc == nullptr ||
        hdc->surface == EGL_NO_SURFACE) {
        error = ERROR_INVALID_HANDLE;
    } else {
        std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
        if (LiveContexts().count(hglrc) == 0) {
            error = ERROR_INVALID_HANDLE;
        } else if (hglrc->current && hglrc->thread != std::this_thread::get_id()) {
            error = ERROR_BUSY;
        }
    }
    if (error == ERROR_SUCCESS) {
        eglBindAPI(EGL_OPENGL_API);
        if (eglMakeCurrent(platform::wgl::Display(), hdc->surface, hdc->surface, hglrc->context) !=
            EGL_TRUE) {
            error = ERROR_BUSY;
        }
    }
    if (error != ERROR_SUCCESS) {
        ReleaseCurrent();
        return Fail(error);
    }
    {
        std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
        if (current_rc != nullptr) {
            current_rc->current = false;
        }
        hglrc->current = true;
        hglrc->thread = std::this_thread::get_id();
    }
    current_rc = hglrc;
    current_dc = hdc;
    return TRUE;
}

HGLRC wglGetCurrentContext() {
    return current_rc;
}

HDC wglGetCurrentDC() {
    return current_dc;
}

GLenum WglGlewInit() {
    GLenum result = glewInit();
    if (result == GLEW_ERROR_NO_GLX_DISPLAY) {
        result = GLEW_OK;
    }
    if (result == GLEW_OK) {
        wglCreateContextAttribsARB = CreateContextAttribs;
    }
    return result;
}
