/*
 * Counts entries into the GL and EGL driver and records the first time one thread enters while
 * another thread's GL work is open. Each exported wrapper calls Enter, which adds the caller to
 * the open set under a mutex, then forwards to the function found by name in the driver library.
 * glFinish, eglMakeCurrent without a context, eglDestroyContext and eglDestroySurface forward
 * first and then call Leave to take the thread out. Reset and read take the same mutex, so a read
 * returns a consistent copy.
 */
#include "support/GLEntryWatch.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

// Guards open_work and counts; every Enter, Leave, reset and read takes it.
std::mutex watch_mutex;
// The threads with GL work open; as a set, a thread that enters again while open is held once.
std::set<std::thread::id> open_work;
testing_support::GLEntryCounts counts;

std::string ThreadName(std::thread::id id) {
    std::ostringstream text;
    text << id;
    return text.str();
}

void Enter(const char* name) {
    const std::lock_guard<std::mutex> lock(watch_mutex);
    ++counts.entries;
    const std::thread::id self = std::this_thread::get_id();
    // Only the first overlap is kept. For example, if thread A calls glClear and thread B calls
    // glViewport before A's glFinish, B is not in the set and the set holds A, so the text names
    // B, glViewport and A. When several threads are open, it names the first in the set's order.
    if (open_work.count(self) == 0 && !open_work.empty() && counts.first_overlap.empty()) {
        counts.first_overlap = "thread " + ThreadName(self) + " entered " + name +
                               " while thread " + ThreadName(*open_work.begin()) +
                               " had GL work open";
    }
    // The insert comes after the check, so a thread's own open work never counts as overlap, and
    // most_open sees the size that includes it.
    open_work.insert(self);
    counts.most_open = std::max(counts.most_open, static_cast<int>(open_work.size()));
}

void Leave() {
    const std::lock_guard<std::mutex> lock(watch_mutex);
    // Erasing a thread with no open work leaves the set unchanged.
    open_work.erase(std::this_thread::get_id());
}

// The driver's own entry point: the library that holds it, asked by name, never this program.
void* Real(const char* library, const char* name) {
    // The name is looked up through the library's handle, so the wrapper this program exports
    // under the same name is not what is found.
    void* handle = dlopen(library, RTLD_LAZY);
    void* entry = handle != nullptr ? dlsym(handle, name) : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "GL entry watch: no %s in %s\n", name, library);
        std::abort();
    }
    return entry;
}

// The libraries that the GL and EGL entries are looked up in.
constexpr const char* kGL = "libOpenGL.so.0";
constexpr const char* kEGL = "libEGL.so.1";

}  // namespace

namespace testing_support {

void ResetGLEntryWatch() {
    const std::lock_guard<std::mutex> lock(watch_mutex);
    // A thread whose work was open before the reset counts as closed afterwards, until it enters
    // again.
    open_work.clear();
    counts = {};
}

GLEntryCounts ReadGLEntryWatch() {
    const std::lock_guard<std::mutex> lock(watch_mutex);
    // Returns a copy taken under the lock, so later calls do not change it.
    return counts;
}

}  // namespace testing_support

// Seen by the modules the program loads, whatever visibility the build gives by default.
#define WATCH_EXPORT extern "C" __attribute__((visibility("default")))

// An entry point that opens the calling thread's GL work and forwards the call.
#define WATCHED(library, result, name, params, args)                            \
    WATCH_EXPORT result GLAPIENTRY name params {                                \
        Enter(#name);                                                           \
        using Entry = result(GLAPIENTRY*) params;                               \
        static const auto real = reinterpret_cast<Entry>(Real(library, #name)); \
        return real args;                                                       \
    }

// These calls only open work: each leaves its thread in the set until one of the closing calls
// below.
WATCHED(kGL, void, glBindTexture, (GLenum target, GLuint texture), (target, texture))
WATCHED(kGL, void, glBlendFunc, (GLenum s, GLenum d), (s, d))
WATCHED(kGL, void, glClear, (GLbitfield mask), (mask))
WATCHED(kGL, void, glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))
WATCHED(kGL, void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
WATCHED(kGL, void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))
WATCHED(kGL, void, glDisable, (GLenum cap), (cap))
WATCHED(kGL, void, glEnable, (GLenum cap), (cap))
WATCHED(kGL, void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures))
WATCHED(kGL, GLenum, glGetError, (), ())
WATCHED(kGL, void, glGetIntegerv, (GLenum name, GLint* values), (name, values))
WATCHED(kGL, const GLubyte*, glGetString, (GLenum name), (name))
WATCHED(kGL, void, glGetTexLevelParameteriv,
        (GLenum target, GLint level, GLenum name, GLint* values), (target, level, name, values))
WATCHED(kGL, void, glPixelStorei, (GLenum name, GLint value), (name, value))
WATCHED(kGL, void, glReadBuffer, (GLenum mode), (mode))
WATCHED(kGL, void, glReadPixels,
        (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid* pixels),
        (x, y, w, h, format, type, pixels))
WATCHED(kGL, void, glTexImage2D,
        (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
         GLenum format, GLenum type, const GLvoid* pixels),
        (target, level, internal, w, h, border, format, type, pixels))
WATCHED(kGL, void, glTexParameteri, (GLenum target, GLenum name, GLint value),
        (target, name, value))
WATCHED(kGL, void, glTexSubImage2D,
        (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
         GLenum type, const GLvoid* pixels),
        (target, level, x, y, w, h, format, type, pixels))
WATCHED(kGL, void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
WATCHED(kEGL, EGLContext, eglCreateContext,
        (EGLDisplay display, EGLConfig config, EGLContext share, const EGLint* attribs),
        (display, config, share, attribs))
WATCHED(kEGL, EGLSurface, eglCreatePbufferSurface,
        (EGLDisplay display, EGLConfig config, const EGLint* attribs), (display, config, attribs))

// The calls that end the calling thread's GL work once they return.
WATCH_EXPORT void GLAPIENTRY glFinish() {
    // glFinish counts as an entry, and as an overlap if another thread is open; Leave runs only
    // after the driver returns.
    Enter("glFinish");
    static const auto real = reinterpret_cast<void(GLAPIENTRY*)()>(Real(kGL, "glFinish"));
    real();
    Leave();
}

WATCH_EXPORT EGLBoolean EGLAPIENTRY eglMakeCurrent(EGLDisplay display, EGLSurface draw,
                                                   EGLSurface read, EGLContext context) {
    Enter("eglMakeCurrent");
    using Entry = EGLBoolean(EGLAPIENTRY*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext);
    static const auto real = reinterpret_cast<Entry>(Real(kEGL, "eglMakeCurrent"));
    const EGLBoolean made = real(display, draw, read, context);
    // Only releasing the context closes the work; making a context current keeps it open. Leave
    // runs whatever result the driver gives.
    if (context == EGL_NO_CONTEXT) {
        Leave();
    }
    return made;
}

WATCH_EXPORT EGLBoolean EGLAPIENTRY eglDestroyContext(EGLDisplay display, EGLContext context) {
    Enter("eglDestroyContext");
    using Entry = EGLBoolean(EGLAPIENTRY*)(EGLDisplay, EGLContext);
    static const auto real = reinterpret_cast<Entry>(Real(kEGL, "eglDestroyContext"));
    const EGLBoolean destroyed = real(display, context);
    // Closes the calling thread's work whether or not the driver call succeeds.
    Leave();
    return destroyed;
}

WATCH_EXPORT EGLBoolean EGLAPIENTRY eglDestroySurface(EGLDisplay display, EGLSurface surface) {
    Enter("eglDestroySurface");
    using Entry = EGLBoolean(EGLAPIENTRY*)(EGLDisplay, EGLSurface);
    static const auto real = reinterpret_cast<Entry>(Real(kEGL, "eglDestroySurface"));
    const EGLBoolean destroyed = real(display, surface);
    // Closes the calling thread's work whether or not the driver call succeeds.
    Leave();
    return destroyed;
}
