// OpenGL 3.2 core-profile contexts, each on a hidden window of its own, and the small record that
// holds one.
#pragma once

#include <cstddef>

#include "platform/Wgl.h"

// The three handles of one context. The iris library receives a pointer to the render thread's
// record, so this layout is part of its interface: three pointer-sized handles in this order and
// nothing else.
struct GLContext {
    HWND hwnd;    // the hidden window; null in a captured record
    HGLRC hglrc;  // null: the record holds no context
    HDC hdc;      // the window's device context, which carries the pixel format
};
static_assert(sizeof(GLContext) == 3 * sizeof(void*), "GLContext is shared with the iris library");
static_assert(offsetof(GLContext, hwnd) == 0 && offsetof(GLContext, hglrc) == sizeof(void*) &&
                  offsetof(GLContext, hdc) == 2 * sizeof(void*),
              "GLContext is shared with the iris library");

// A new context on a new hidden window, current on the calling thread; null on failure, after
// which no context is current. `share` is the context to share objects with, or null. Safe to
// call from several threads at once.
GLContext* CreateGLContext(GLContext* share);

// Releases what CreateGLContext made and frees the record; null does nothing. Leaves no context
// current on the calling thread.
void DestroyGLContext(GLContext* ctx);

// A record of the context current on the calling thread (either handle may be null). It owns
// nothing: free it with delete, never with DestroyGLContext.
GLContext* CaptureCurrentGLContext();

bool IsGLContextValid(const GLContext* ctx);

// Makes the record's context current on the calling thread, or with null or a record without a
// context leaves none current. True only when the record's context is current afterwards.
bool MakeGLContextCurrent(const GLContext* ctx);

// Prints and discards the errors pending on the current context.
void DrainGLErrors();

void GLAPIENTRY DebugCallbackARB(GLenum source, GLenum type, GLuint id, GLenum severity,
                                 GLsizei length, const GLchar* message, const void* user_param);
void GLAPIENTRY DebugCallbackAMD(GLuint id, GLenum category, GLenum severity, GLsizei length,
                                 const GLchar* message, void* user_param);
