#include "GLContext.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "GLError.h"

namespace {

constexpr const char* kWindowClassName = "Orvane_OpenGL_Win_Class";
constexpr const char* kWindowTitle = "OpenGL-using FBOs in AE";
constexpr int kWindowSize = 50;

const int kContextAttribs[] = {
    WGL_CONTEXT_MAJOR_VERSION_ARB,
    3,
    WGL_CONTEXT_MINOR_VERSION_ARB,
    2,
    WGL_CONTEXT_PROFILE_MASK_ARB,
    WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
    0,
};

// Creations and teardowns run one at a time under this lock, whatever thread they run on. It
// covers the window class (registered by the first live window, unregistered with the last, so a
// teardown never unregisters it between another creation's registration and its window) and
// GLEW's process-wide table (see LoadGlew).
std::mutex& ContextMutex() {
    static std::mutex mutex;
    return mutex;
}
int live_windows = 0;

// GLEW's table serves every context of the process, and other threads call through it as soon
// as their contexts exist. It is loaded once under a legacy context (enough to find
// wglCreateContextAttribsARB) and once under the first core context, and never rewritten after.
enum GlewStage { kGlewNotLoaded, kGlewLegacyLoaded, kGlewCoreLoaded };
GlewStage glew_stage = kGlewNotLoaded;

GLenum LoadGlew(GlewStage stage) {
    if (glew_stage >= stage) {
        return GLEW_OK;
    }
    const GLenum result = glewInit();
    if (result == GLEW_OK) {
        glew_stage = stage;
    }
    return result;
}

WNDCLASSEXA HiddenWindowClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DefWindowProcA;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = nullptr;
    wc.hIcon = nullptr;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kWindowClassName;
    wc.hIconSm = nullptr;
    return wc;
}

PIXELFORMATDESCRIPTOR HiddenWindowPixelFormat() {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// Releases the handles a record owns, in teardown order; true when it destroyed a window. Called
// with ContextMutex() held.
bool ReleaseHandles(GLContext* ctx) {
    if (ctx->hglrc != nullptr) {
        wglMakeCurrent(nullptr, nullptr);
        if (!wglDeleteContext(ctx->hglrc)) {
            std::printf("GL Context Destruction Failed\n");
        }
        ctx->hglrc = nullptr;
    }
    if (ctx->hdc != nullptr) {
        ReleaseDC(ctx->hwnd, ctx->hdc);
        ctx->hdc = nullptr;
    }
    if (ctx->hwnd != nullptr) {
        DestroyWindow(ctx->hwnd);
        ctx->hwnd = nullptr;
        --live_windows;
        return true;
    }
    return false;
}

// Everything a failed creation made goes again, and no context is left current; the class stays
// registered.
GLContext* FailCreation(const char* text, GLContext* ctx, HGLRC temp) {
    std::printf("%s", text);
    wglMakeCurrent(nullptr, nullptr);
    if (temp != nullptr) {
        wglDeleteContext(temp);
    }
    ReleaseHandles(ctx);
    delete ctx;
    return nullptr;
}

void EnableDebugOutput() {
    if (GLEW_ARB_debug_output) {
        std::printf("Supporting Arb output\n");
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallbackARB(DebugCallbackARB, nullptr);
        DrainGLErrors();
    }
    if (GLEW_AMD_debug_output) {
        std::printf("Supporting AMD output\n");
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallbackAMD(DebugCallbackAMD, nullptr);
        DrainGLErrors();
    }
}

}  // namespace

GLContext* CreateGLContext(GLContext* share) {
    std::lock_guard<std::mutex> lock(ContextMutex());
    auto* ctx = new (std::nothrow) GLContext{nullptr, nullptr, nullptr};
    if (ctx == nullptr) {
        return nullptr;
    }

    const WNDCLASSEXA wc = HiddenWindowClass();
    if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return FailCreation("Can't Register Window Class\n", ctx, nullptr);
    }
    ctx->hwnd = CreateWindowExA(0, kWindowClassName, kWindowTitle, 0, 0, 0, kWindowSize,
                                kWindowSize, nullptr, nullptr, nullptr, nullptr);
    if (ctx->hwnd == nullptr) {
        return FailCreation("Window Creation Failed\n", ctx, nullptr);
    }
    ++live_windows;
    ctx->hdc = GetDC(ctx->hwnd);
    if (ctx->hdc == nullptr) {
        return FailCreation("Cannot create Drawing Context.\n", ctx, nullptr);
    }
    // A failure here shows as the failure to create the context below.
    const PIXELFORMATDESCRIPTOR pfd = HiddenWindowPixelFormat();
    SetPixelFormat(ctx->hdc, ChoosePixelFormat(ctx->hdc, &pfd), &pfd);

    // The core context can only be asked for through an entry point that a context must load.
    HGLRC temp = wglCreateContext(ctx->hdc);
    if (temp == nullptr) {
        return FailCreation("Cannot create OPENGL Context.\n", ctx, nullptr);
    }
    if (!wglMakeCurrent(ctx->hdc, temp)) {
        return FailCreation("Cannot Make Temp Context Current.\n", ctx, temp);
    }
    if (LoadGlew(kGlewLegacyLoaded) != GLEW_OK) {
        return FailCreation("Glew isn't initialized.\n", ctx, temp);
    }
    if (wglCreateContextAttribsARB == nullptr) {
        return FailCreation("WGL Create Context Attrib isn't supported.\n", ctx, temp);
    }
    HGLRC final_context = wglCreateContextAttribsARB(
        ctx->hdc, share != nullptr ? share->hglrc : nullptr, kContextAttribs);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(temp);
    if (final_context == nullptr) {
        return FailCreation("OpenGL 4.1/3.2 Ctx can't be initialized.\n", ctx, nullptr);
    }
    ctx->hglrc = final_context;
    // Tested here: once GLEW is loaded, nothing later would notice a context that is not current.
    if (!wglMakeCurrent(ctx->hdc, ctx->hglrc)) {
        return FailCreation("Cannot Set OpenGL Context\n", ctx, nullptr);
    }
    if (LoadGlew(kGlewCoreLoaded) != GLEW_OK) {
        return FailCreation("Core Profile Glew isn't initialized.\n", ctx, nullptr);
    }
    EnableDebugOutput();
    DrainGLErrors();
    return ctx;
}

void DestroyGLContext(GLContext* ctx) {
    if (ctx == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(ContextMutex());
    if (ReleaseHandles(ctx) && live_windows == 0) {
        UnregisterClassA(kWindowClassName, nullptr);
    }
    delete ctx;
}

GLContext* CaptureCurrentGLContext() {
    return new GLContext{nullptr, wglGetCurrentContext(), wglGetCurrentDC()};
}

bool IsGLContextValid(const GLContext* ctx) {
    return ctx != nullptr && ctx->hglrc != nullptr;
}

bool MakeGLContextCurrent(const GLContext* ctx) {
    if (!IsGLContextValid(ctx)) {
        wglMakeCurrent(nullptr, nullptr);
        return false;
    }
    if (!wglMakeCurrent(ctx->hdc, ctx->hglrc)) {
        std::printf("Cannot Set OpenGL Context\n");
        return false;
    }
    return true;
}

void DrainGLErrors() {
    for (int i = 0; i < kMaxPendingGLErrors; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) {
            break;
        }
        std::printf("\n A general  OGL error has occured: %i\n", static_cast<int>(error));
    }
}

void GLAPIENTRY DebugCallbackARB(GLenum /*source*/, GLenum /*type*/, GLuint /*id*/,
                                 GLenum /*severity*/, GLsizei /*length*/, const GLchar* message,
                                 const void* /*user_param*/) {
    std::printf("\nAn OGL ARB error has occured: %s\n", message != nullptr ? message : "");
}

void GLAPIENTRY DebugCallbackAMD(GLuint /*id*/, GLenum /*category*/, GLenum /*severity*/,
                                 GLsizei /*length*/, const GLchar* message, void* /*user_param*/) {
    std::printf("\nAn OGL AMD error has occured: %s\n", message != nullptr ? message : "");
}
