/*
 * Exercises the Win32 GL context helpers: CreateGLContext builds a hidden window of kClass, a
 * device context and a core-profile context, and makes it current; DestroyGLContext tears all of
 * it down. Standard output is captured around calls because the helpers print each step's failure
 * there, and the tests compare the exact text. platform::SetWglFaultsForTesting makes single WGL
 * and window calls fail, and wglCreateContextAttribsARB is replaced directly, so the failure path
 * of every creation step can be reached. Other tests cover a window class shared by contexts,
 * capturing and restoring the current context, and a context held on another thread.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "gl/GLContext.h"
#include "support/GLTestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The window class name the helpers register; the tests find windows and the class by it.
constexpr const char* kClass = "Orvane_OpenGL_Win_Class";

bool ClassRegistered() {
    WNDCLASSEXA wc{};
    // Queries with a null instance handle; true while the class is still registered.
    return GetClassInfoExA(nullptr, kClass, &wc) != FALSE;
}

TEST(GLContext, RecordLayoutIsThreeHandlesInOrder) {
    GLContext ctx{reinterpret_cast<HWND>(1), reinterpret_cast<HGLRC>(2), reinterpret_cast<HDC>(3)};
    // Reads the record as three consecutive pointers, so the checked layout is hwnd, hglrc, hdc in
    // that order with nothing between them.
    void* const* handles = reinterpret_cast<void* const*>(&ctx);
    EXPECT_EQ(handles[0], reinterpret_cast<void*>(1));
    EXPECT_EQ(handles[1], reinterpret_cast<void*>(2));
    EXPECT_EQ(handles[2], reinterpret_cast<void*>(3));
}

TEST(GLContext, CreatesCurrentCoreContextOnHiddenWindowAndTearsItDown) {
    CaptureStdout();
    GLContext* ctx = CreateGLContext(nullptr);
    const std::string out = GetCapturedStdout();
    // Creation output is captured so it can be printed if the context turns out invalid.
    ASSERT_TRUE(IsGLContextValid(ctx)) << out;
    EXPECT_EQ(wglGetCurrentContext(), ctx->hglrc);
    EXPECT_EQ(wglGetCurrentDC(), ctx->hdc);
    EXPECT_TRUE(IsWindow(ctx->hwnd));
    EXPECT_EQ(FindWindowA(kClass, "OpenGL-using FBOs in AE"), ctx->hwnd);

    const GLint major = testing_support::GetInteger(GL_MAJOR_VERSION);
    const GLint minor = testing_support::GetInteger(GL_MINOR_VERSION);
    // At least version 3.2 is required.
    EXPECT_TRUE(major > 3 || (major == 3 && minor >= 2)) << major << "." << minor;
    EXPECT_NE(testing_support::GetInteger(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_CORE_PROFILE_BIT,
              0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    WNDCLASSEXA wc{};
    ASSERT_TRUE(GetClassInfoExA(nullptr, kClass, &wc));
    EXPECT_EQ(wc.style, CS_HREDRAW | CS_VREDRAW);
    EXPECT_EQ(wc.lpfnWndProc, &DefWindowProcA);
    EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(wc.hbrBackground, GetStockObject(BLACK_BRUSH));

    // Debug output goes to the ARB callback, synchronously, on standard output.
    if (GLEW_ARB_debug_output) {
        // When ARB debug output is available, creation announces it and installs DebugCallbackARB;
        // an invalid enum then reaches the callback while output is still being captured, which
        // relies on the output being synchronous.
        EXPECT_NE(out.find("Supporting Arb output\n"), std::string::npos) << out;
        void* callback = nullptr;
        glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &callback);
        EXPECT_EQ(callback, reinterpret_cast<void*>(&DebugCallbackARB));
        CaptureStdout();
        testing_support::RaiseInvalidEnum();
        EXPECT_NE(GetCapturedStdout().find("\nAn OGL ARB error has occured: "), std::string::npos);
    }

    // A pending error is printed once by a drain, and the drain ends.
    glGetError();
    // The glGetError just before clears any pending flag, so the drain sees only this one error;
    // GL_INVALID_ENUM is 1280 in decimal.
    testing_support::RaiseInvalidEnum();
    CaptureStdout();
    DrainGLErrors();
    EXPECT_EQ(GetCapturedStdout(), "\n A general  OGL error has occured: 1280\n");

    const HWND hwnd = ctx->hwnd;
    DestroyGLContext(ctx);
    // Destroying the only context also removes the window and unregisters the class, and leaves
    // nothing current.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(ClassRegistered());
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    // A null pointer must be accepted without effect.
    DestroyGLContext(nullptr);
}

TEST(GLContext, ClassStaysRegisteredUntilTheLastContextGoes) {
    GLContext* first = CreateGLContext(nullptr);
    GLContext* second = CreateGLContext(nullptr);
    ASSERT_TRUE(IsGLContextValid(first));
    ASSERT_TRUE(IsGLContextValid(second));
    EXPECT_NE(first->hwnd, second->hwnd);
    EXPECT_TRUE(IsWindow(first->hwnd));
    EXPECT_TRUE(IsWindow(second->hwnd));

    DestroyGLContext(first);
    // With one context gone, the class stays registered for the second, which can still be made
    // current and drawn to.
    EXPECT_TRUE(ClassRegistered());
    ASSERT_TRUE(MakeGLContextCurrent(second));
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    DestroyGLContext(second);
    EXPECT_FALSE(ClassRegistered());
}

TEST(GLContext, MakeCurrentReportsWhetherTheContextIsCurrent) {
    GLContext* ctx = CreateGLContext(nullptr);
    ASSERT_TRUE(IsGLContextValid(ctx));

    // A capture restores what was current, and a capture of nothing releases.
    GLContext* captured = CaptureCurrentGLContext();
    // A captured context carries no window, only the current hglrc and hdc; deleting it with plain
    // delete later leaves ctx usable.
    EXPECT_EQ(captured->hwnd, nullptr);
    EXPECT_EQ(captured->hglrc, ctx->hglrc);
    EXPECT_EQ(captured->hdc, ctx->hdc);
    // Making null current returns false but still releases the current context.
    EXPECT_FALSE(MakeGLContextCurrent(nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    GLContext* nothing = CaptureCurrentGLContext();
    EXPECT_FALSE(IsGLContextValid(nothing));
    EXPECT_FALSE(IsGLContextValid(nullptr));
    EXPECT_TRUE(MakeGLContextCurrent(captured));
    EXPECT_EQ(wglGetCurrentContext(), ctx->hglrc);
    // A capture taken while nothing was current is invalid; making it current returns false and
    // leaves nothing current.
    EXPECT_FALSE(MakeGLContextCurrent(nothing));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    delete captured;
    delete nothing;

    // A failed make-current is seen by the caller and leaves nothing current.
    ASSERT_TRUE(MakeGLContextCurrent(ctx));
    platform::WglFaults faults;
    faults.make_current = true;
    // With make_current faulted, the call prints its message, returns false and leaves nothing
    // current.
    platform::SetWglFaultsForTesting(faults);
    CaptureStdout();
    EXPECT_FALSE(MakeGLContextCurrent(ctx));
    EXPECT_EQ(GetCapturedStdout(), "Cannot Set OpenGL Context\n");
    platform::SetWglFaultsForTesting({});
    EXPECT_EQ(wglGetCurrentContext(), nullptr);

    // So is one that another thread holds current.
    ASSERT_TRUE(MakeGLContextCurrent(ctx));
    bool made_current_elsewhere = true;
    CaptureStdout();
    // A context current on this thread cannot be made current on another; that thread's output is
    // discarded and this thread keeps the context.
    std::thread([&] { made_current_elsewhere = MakeGLContextCurrent(ctx); }).join();
    GetCapturedStdout();
    EXPECT_FALSE(made_current_elsewhere);
    EXPECT_EQ(wglGetCurrentContext(), ctx->hglrc);

    // A context that cannot be deleted is reported; the teardown goes on.
    faults = {};
    faults.delete_context = true;
    // With delete_context faulted, DestroyGLContext prints the failure but still destroys the
    // window and releases the context.
    platform::SetWglFaultsForTesting(faults);
    const HWND hwnd = ctx->hwnd;
    CaptureStdout();
    DestroyGLContext(ctx);
    EXPECT_EQ(GetCapturedStdout(), "GL Context Destruction Failed\n");
    platform::SetWglFaultsForTesting({});
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

// Has the signature of wglCreateContextAttribsARB and returns null for every request, so the
// versioned-context step fails.
HGLRC RefuseContext(HDC, HGLRC, const int*) {
    return nullptr;
}

TEST(GLContext, FailedCreationPrintsItsStepAndLeavesNothingBehind) {
    // Make sure the context-attributes entry point is loaded before a case swaps it.
    DestroyGLContext(CreateGLContext(nullptr));
    struct Case {
        const char* text;
        std::function<void(platform::WglFaults&)> fault;
        PFNWGLCREATECONTEXTATTRIBSARBPROC create_attribs;
    };
    // The loaded entry point is saved so each case can put it back after replacing it with null or
    // RefuseContext.
    const auto loaded = wglCreateContextAttribsARB;
    const Case cases[] = {
        {"Can't Register Window Class\n", [](auto& f) { f.register_class = true; }, loaded},
        {"Window Creation Failed\n", [](auto& f) { f.create_window = true; }, loaded},
        {"Cannot create Drawing Context.\n", [](auto& f) { f.get_dc = true; }, loaded},
        {"Cannot create OPENGL Context.\n", [](auto& f) { f.create_context = true; }, loaded},
        {"Cannot Make Temp Context Current.\n", [](auto& f) { f.make_current = true; }, loaded},
        {"WGL Create Context Attrib isn't supported.\n", [](auto&) {}, nullptr},
        {"OpenGL 4.1/3.2 Ctx can't be initialized.\n", [](auto&) {}, RefuseContext},
    };
    for (const Case& c : cases) {
        // Another context current before the attempt is not current after it either.
        GLContext* before = CreateGLContext(nullptr);
        ASSERT_TRUE(IsGLContextValid(before));
        platform::WglFaults faults;
        c.fault(faults);
        platform::SetWglFaultsForTesting(faults);
        // Each case installs one WGL fault or a replacement entry point, then expects a null
        // result and exactly that step's message.
        wglCreateContextAttribsARB = c.create_attribs;
        CaptureStdout();
        GLContext* ctx = CreateGLContext(nullptr);
        const std::string out = GetCapturedStdout();
        wglCreateContextAttribsARB = loaded;
        platform::SetWglFaultsForTesting({});

        EXPECT_EQ(ctx, nullptr) << c.text;
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(wglGetCurrentContext(), nullptr) << c.text;
        // Only the earlier context's window of the class may remain, so the failed attempt
        // destroyed its own; after that context goes, no window of the class is left.
        EXPECT_EQ(FindWindowA(kClass, nullptr), before->hwnd) << c.text;
        DestroyGLContext(before);
        EXPECT_EQ(FindWindowA(kClass, nullptr), nullptr) << c.text;
    }
}

}  // namespace
