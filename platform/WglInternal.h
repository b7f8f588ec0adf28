// What the window stand-ins and the WGL stand-ins share: the records behind the handles, the one
// EGL display and the lock over the process-wide tables.
#pragma once

#include <EGL/egl.h>

#include <mutex>
#include <string>

#include "Wgl.h"

// A window's device context: the pixel format set on it and the pbuffer that stands for the
// window's drawing surface (made when the pixel format is set).
struct HDC__ {
    HWND window = nullptr;
    int pixel_format = 0;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
};

struct HWND__ {
    std::string class_name;
    std::string title;
    int width = 0;
    int height = 0;
    HDC__ dc;
};

namespace platform::wgl {

// Guards the class and window tables and the contexts' current-thread marks.
std::mutex& TableMutex();

// The process's EGL display on Mesa's surfaceless platform, initialised on first use;
// EGL_NO_DISPLAY when EGL cannot be had.
EGLDisplay Display();

WglFaults CurrentFaults();

// Makes no context current on the calling thread when the current one draws to `hdc`.
void ReleaseIfCurrentOn(HDC hdc);

}  // namespace platform::wgl
