// Stand-ins of the window-class, window, device-context and pixel-format services in Wgl.h.
#include <EGL/egl.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "WglInternal.h"

// Only the addresses of the static instances below matter, as cursor and brush handles; the field
// just gives the record a size.
struct HICON__ {
    int unused;
};
struct HBRUSH__ {
    int unused;
};

namespace {

// One registered class, keyed in Classes() by its name. `windows` counts the live windows made
// from it, and UnregisterClassA refuses while it is above zero.
struct ClassEntry {
    WNDCLASSEXA info;
    std::string name;  // owned copy; info.lpszClassName points into it
    ATOM atom;
    int windows;
};

// All tables below are guarded by TableMutex(). They live as long as the module and are freed
// when it is unloaded.
std::map<std::string, ClassEntry>& Classes() {
    static std::map<std::string, ClassEntry> classes;
    return classes;
}

std::set<HWND>& Windows() {
    static std::set<HWND> windows;
    return windows;
}

// Fault switches set by SetWglFaultsForTesting; read under TableMutex(), directly in this file or
// through CurrentFaults().
platform::WglFaults faults;
// Grows by one for each successful registration only; an atom is not handed out again after its
// class is unregistered.
ATOM next_atom = 0xC000;

HICON__ arrow_cursor;
HBRUSH__ stock_brushes[8];

// Records the error for GetLastError and returns FALSE, which callers cast to a zero ATOM or
// ignore before returning nullptr.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Caller must hold TableMutex(). A handle counts only while it is in Windows(), so a destroyed
// pointer is rejected without being dereferenced.
bool IsLiveWindowLocked(HWND hwnd) {
    return hwnd != nullptr && Windows().count(hwnd) != 0;
}

// A pixel format is an EGL configuration with at least the descriptor's colour, alpha and depth
// bits that can draw to a pbuffer with desktop OpenGL.
EGLConfig ChooseConfig(const PIXELFORMATDESCRIPTOR& pfd) {
    const EGLDisplay display = platform::wgl::Display();
    if (display == EGL_NO_DISPLAY) {
        return nullptr;
    }
    // Colour is always asked for at 8 bits per channel whatever the descriptor says; alpha, depth
    // and stencil come from it. Only one config is requested, the first one eglChooseConfig
    // returns.
    const EGLint attribs[] = {EGL_RED_SIZE,
                              8,
                              EGL_GREEN_SIZE,
                              8,
                              EGL_BLUE_SIZE,
                              8,
                              EGL_ALPHA_SIZE,
                              pfd.cAlphaBits,
                              EGL_DEPTH_SIZE,
                              pfd.cDepthBits,
                              EGL_STENCIL_SIZE,
                              pfd.cStencilBits,
                              EGL_SURFACE_TYPE,
                              EGL_PBUFFER_BIT,
                              EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_BIT,
                              EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // A failed call and no match both give nullptr, which every caller reports as
    // ERROR_INVALID_PIXEL_FORMAT.
    if (eglChooseConfig(display, attribs, &config, 1, &count) != EGL_TRUE || count < 1) {
        return nullptr;
    }
    return config;
}

}  // namespace

namespace platform {

void SetWglFaultsForTesting(const WglFaults& new_faults) {
    std::lock_guard<std::mutex> lock(wgl::TableMutex());
    faults = new_faults;
}

namespace wgl {

// A function-local static, so the mutex exists on first use whatever order globals are initialised
// in.
std::mutex& TableMutex() {
    static std::mutex mutex;
    return mutex;
}

WglFaults CurrentFaults() {
    std::lock_guard<std::mutex> lock(TableMutex());
    return faults;
}

}  // namespace wgl
}  // namespace platform

ATOM RegisterClassExA(const WNDCLASSEXA* window_class) {
    if (window_class == nullptr || window_class->cbSize != sizeof(WNDCLASSEXA) ||
        window_class->lpszClassName == nullptr || window_class->lpszClassName[0] == '\0') {
        // Argument checks run before the lock; any failure returns atom 0.
        return static_cast<ATOM>(Fail(ERROR_INVALID_PARAMETER));
    }
    std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
    if (faults.register_class) {
        return static_cast<ATOM>(Fail(ERROR_NOT_ENOUGH_MEMORY));
    }
    // The name is copied, so the caller's string need not outlive the registration.
    const std::string name = window_class->lpszClassName;
    if (Classes().count(name) != 0) {
        return static_cast<ATOM>(Fail(ERROR_CLASS_ALREADY_EXISTS));
    }
    // operator[] inserts a blank entry that the following lines fill in completely.
    ClassEntry& entry = Classes()[name];
    entry.info = *window_class;
    entry.name = name;
    entry.info.lpszClassName = entry.name.c_str();
    entry.atom = next_atom++;
    entry.windows = 0;
    SetLastError(ERROR_SUCCESS);
    return entry.atom;
}

BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE /*instance*/) {
    std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
    // A null name is treated as an unknown class.
    auto it = class_name != nullptr ? Classes().find(class_name) : Classes().end();
    if (it == Classes().end()) {
        return Fail(ERROR_CLASS_DOES_NOT_EXIST);
    }
    if (it->second.windows > 0) {
        return Fail(ERROR_CLASS_HAS_WINDOWS);
    }
    Classes().erase(it);
    return TRUE;
}

BOOL GetClassInfoExA(HINSTANCE /*instance*/, LPCSTR class_name, WNDCLASSEXA* window_class) {
    std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
    auto it = class_name != nullptr ? Classes().find(class_name) : Classes().end();
    // A null output record fails with the same error as an unknown class.
    if (it == Classes().end() || window_class == nullptr) {
        return Fail(ERROR_CLASS_DOES_NOT_EXIST);
    }
    *window_class = it->second.info;
    return TRUE;
}

// Answers 0 to every message; no message is acted on.
LRESULT DefWindowProcA(HWND /*hwnd*/, UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/) {
    return 0;
}

// Only the arrow with a null instance is known, compared by pointer value; every call returns the
// same static object.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursor_name) {
    return instance == nullptr && cursor_name == IDC_ARROW ? &arrow_cursor : nullptr;
}

// Indices 0 to 7 map to the eight static brushes; any other index, negative included, gives
// nullptr.
HGDIOBJ GetStockObject(int object) {
    return object >= 0 && object < 8 ? &stock_brushes[object] : nullptr;
}

HWND CreateWindowExA(DWORD /*ex_style*/, LPCSTR class_name, LPCSTR window_name, DWORD /*style*/,
                     int /*x*/, int /*y*/, int width, int height, HWND /*parent*/, HMENU /*menu*/,
                     HINSTANCE /*instance*/, LPVOID /*param*/) {
    // The delay is read and slept before the lock is taken, so a slowed creation does not hold up
    // other threads' table calls.
    const int delay_ms = platform::wgl::CurrentFaults().create_window_delay_ms;
    if (delay_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    }
    std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
    auto it = class_name != nullptr ? Classes().find(class_name) : Classes().end();
    if (it == Classes().end()) {
        Fail(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (faults.create_window) {
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* window = new HWND__();
    window->class_name = it->first;
    window->title = window_name != nullptr ? window_name : "";
    // Sizes of zero or less become 1, so the pbuffer SetPixelFormat later makes is never empty;
    // width -5 gives 1.
    window->width = width > 0 ? width : 1;
    window->height = height > 0 ? height : 1;
    // The back-pointer lets SetPixelFormat read the window's size from its hdc.
    window->dc.window = window;
    ++it->second.windows;
    Windows().insert(window);
    return window;
}

BOOL DestroyWindow(HWND hwnd) {
    {
        std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
        if (!IsLiveWindowLocked(hwnd)) {
            return Fail(ERROR_INVALID_WINDOW_HANDLE);
        }
        // Erasing under the lock makes the handle dead to every other call before the EGL
        // teardown, which runs after the lock is dropped.
        Windows().erase(hwnd);
        auto it = Classes().find(hwnd->class_name);
        if (it != Classes().end()) {
            --it->second.windows;
        }
    }
    // Any context current on this window's DC is released before its pbuffer is destroyed and the
    // window freed.
    platform::wgl::ReleaseIfCurrentOn(&hwnd->dc);
    if (hwnd->dc.surface != EGL_NO_SURFACE) {
        eglDestroySurface(platform::wgl::Display(), hwnd->dc.surface);
    }
    delete hwnd;
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
    return IsLiveWindowLocked(hwnd) ? TRUE : FALSE;
}

HWND FindWindowA(LPCSTR class_name, LPCSTR window_name) {
    std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
    // Returns the first match in the set's pointer order, not in creation order; a null name
    // matches any window.
    for (HWND window : Windows()) {
        if ((class_name == nullptr || window->class_name == class_name) &&
            (window_name == nullptr || window->title == window_name)) {
            return window;
        }
    }
    return nullptr;
}

HDC GetDC(HWND hwnd) {
    std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
    // The get_dc fault fails with the same error as a dead handle.
    if (!IsLiveWindowLocked(hwnd) || faults.get_dc) {
        Fail(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The DC is embedded in the window, so every call returns the same pointer, valid until
    // DestroyWindow.
    return &hwnd->dc;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    std::lock_guard<std::mutex> lock(platform::wgl::TableMutex());
    // Nothing is freed: returns 1 only when hdc is that live window's own DC, else 0.
    return IsLiveWindowLocked(hwnd) && hdc == &hwnd->dc ? 1 : 0;
}

int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* descriptor) {
    // There is a single pixel format, numbered 1, returned when the descriptor asks for OpenGL
    // RGBA and an EGL config meets its bits; nothing is stored on hdc.
    if (hdc == nullptr || descriptor == nullptr ||
        descriptor->nSize != sizeof(PIXELFORMATDESCRIPTOR) ||
        (descriptor->dwFlags & PFD_SUPPORT_OPENGL) == 0 ||
        descriptor->iPixelType != PFD_TYPE_RGBA || ChooseConfig(*descriptor) == nullptr) {
        Fail(ERROR_INVALID_PIXEL_FORMAT);
        return 0;
    }
    return 1;
}

BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* descriptor) {
    if (hdc == nullptr || descriptor == nullptr || format != 1) {
        return Fail(ERROR_INVALID_PIXEL_FORMAT);
    }
    if (hdc->pixel_format != 0) {
        // A window's pixel format is set once for its lifetime.
        return hdc->pixel_format == format ? TRUE : Fail(ERROR_INVALID_PIXEL_FORMAT);
    }
    // The config is chosen again from this descriptor, so it follows this call's descriptor rather
    // than the one given to ChoosePixelFormat.
    const EGLConfig config = ChooseConfig(*descriptor);
    if (config == nullptr) {
        return Fail(ERROR_INVALID_PIXEL_FORMAT);
    }
    const EGLint size[] = {EGL_WIDTH, hdc->window->width, EGL_HEIGHT, hdc->window->height,
                           EGL_NONE};
    const EGLSurface surface = eglCreatePbufferSurface(platform::wgl::Display(), config, size);
    if (surface == EGL_NO_SURFACE) {
        return Fail(ERROR_INVALID_PIXEL_FORMAT);
    }
    // The DC is filled in only after the pbuffer exists, so a failed call leaves pixel_format 0
    // and may be retried.
    hdc->config = config;
    hdc->surface = surface;
    hdc->pixel_format = format;
    return TRUE;
}
