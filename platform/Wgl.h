// Windows' window, device-context, pixel-format and WGL services that OpenGL contexts are made
// with, and the OpenGL entry points through GLEW. On Windows these are the system's own; elsewhere
// they stand in over EGL on Mesa's surfaceless platform: a hidden window is a record that owns a
// small pbuffer of its own size as its drawing surface, and a WGL context is an EGL context of the
// desktop OpenGL API.
#pragma once

#include "Win32.h"

#if defined(_WIN32)
#include <GL/glew.h>
#include <GL/wglew.h>
#else

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <string>

using UINT = unsigned int;
using WORD = uint16_t;
using BYTE = uint8_t;
using ATOM = WORD;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HDC = struct HDC__*;
using HGLRC = struct HGLRC__*;
using HICON = struct HICON__*;
using HCURSOR = HICON;
using HBRUSH = struct HBRUSH__*;
using HMENU = struct HMENU__*;
using HGDIOBJ = void*;
using LPVOID = void*;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define BLACK_BRUSH 4
#define IDC_ARROW reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32512))

#define PFD_DOUBLEBUFFER 0x00000001u
#define PFD_DRAW_TO_WINDOW 0x00000004u
#define PFD_SUPPORT_OPENGL 0x00000020u
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_BUSY 170u
#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_CANNOT_FIND_WND_CLASS 1407u
#define ERROR_CLASS_ALREADY_EXISTS 1410u
#define ERROR_CLASS_DOES_NOT_EXIST 1411u
#define ERROR_CLASS_HAS_WINDOWS 1412u
#define ERROR_INVALID_PIXEL_FORMAT 2000u

#define WGL_CONTEXT_MAJOR_VERSION_ARB 0x2091
#define WGL_CONTEXT_MINOR_VERSION_ARB 0x2092
#define WGL_CONTEXT_FLAGS_ARB 0x2094
#define WGL_CONTEXT_PROFILE_MASK_ARB 0x9126
#define WGL_CONTEXT_DEBUG_BIT_ARB 0x0001
#define WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB 0x0002
#define WGL_CONTEXT_CORE_PROFILE_BIT_ARB 0x00000001
#define WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB 0x00000002

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the descriptor's size is part of its ABI");

// Window classes. The module instance is accepted and ignored: classes are process-wide here.
ATOM RegisterClassExA(const WNDCLASSEXA* window_class);
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance);
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR class_name, WNDCLASSEXA* window_class);
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursor_name);
HGDIOBJ GetStockObject(int object);

// Windows. They are never shown; each owns one device context (as with a private DC).
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND FindWindowA(LPCSTR class_name, LPCSTR window_name);  // either may be null: any
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* descriptor);
BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* descriptor);

// WGL. wglCreateContext makes a context of the driver's default (compatibility) profile.
HGLRC wglCreateContext(HDC hdc);
BOOL wglDeleteContext(HGLRC hglrc);
BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();

// The WGL_ARB_create_context entry point, null until glewInit has run with a context current, as
// GLEW loads it on Windows.
using PFNWGLCREATECONTEXTATTRIBSARBPROC = HGLRC (*)(HDC hdc, HGLRC share, const int* attribs);
extern PFNWGLCREATECONTEXTATTRIBSARBPROC wglCreateContextAttribsARB;

// The GLEW on this system is built for GLX. Under an EGL context its glewInit loads every OpenGL
// entry point and then reports GLEW_ERROR_NO_GLX_DISPLAY for the GLX part, which WGL code never
// uses; exactly that answer counts as success here, and the WGL entry points are loaded with it.
GLenum WglGlewInit();
#define glewInit WglGlewInit

namespace platform {

namespace wgl {

// Why no window can have a context here: the process's EGL display cannot be had. In a sentence
// of its own; empty when there is a display.
std::string DisplayFailure();

}  // namespace wgl

// Failures tests can ask of the stand-ins, to exercise the callers' failure paths.
struct WglFaults {
    bool register_class = false;  // RegisterClassExA fails (not because the class exists)
    bool create_window = false;   // CreateWindowExA fails
    bool get_dc = false;          // GetDC fails
    bool create_context = false;  // wglCreateContext fails
    bool make_current = false;    // wglMakeCurrent with a context fails
    bool delete_context = false;  // wglDeleteContext reports a failure (the context is freed)
    // CreateWindowExA waits this long before it looks for the class, widening the gap after the
    // class's registration.
    int create_window_delay_ms = 0;
};
void SetWglFaultsForTesting(const WglFaults& faults);

}  // namespace platform

#endif  // _WIN32
