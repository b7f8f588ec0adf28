/*
 * Defines this program's own glBindTexture, glClear, glClearColor, glColorMask and glReadBuffer.
 * Each forwards to the driver's definition that comes after this program's, then checks what is
 * armed on the calling thread. glBindFramebuffer is reached through GLEW's function pointer
 * instead, which a scoped object swaps for a forwarding wrapper. Arming is per thread and fires
 * once, because the state is cleared before raise runs.
 */
#include "support/GLCallFaults.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What is armed on this thread: an entry point by name, or a framebuffer binding.
thread_local const char* armed_entry = nullptr;
// True only while a ScopedRaiseAfterFramebufferBind is alive on this thread and has not yet fired;
// armed_framebuffer is the binding it waits for.
thread_local bool armed_binding = false;
thread_local GLuint armed_framebuffer = 0;
thread_local void (*armed_raise)() = nullptr;
// Shared by all threads, unlike the arming: the GLEW pointer that BindFramebufferThenRaise
// forwards to.
PFNGLBINDFRAMEBUFFERPROC driver_bind_framebuffer = nullptr;

// The driver's own entry point: the next definition after this program's.
void* Driver(const char* name) {
    // A name that cannot be found aborts on the first call instead of forwarding to null.
    void* entry = dlsym(RTLD_NEXT, name);
    if (entry == nullptr) {
        std::fprintf(stderr, "GL call faults: no %s after this program\n", name);
        std::abort();
    }
    return entry;
}

// Disarmed before it raises: the raise may make GL calls of its own.
void After(const char* name) {
    if (armed_entry != nullptr && std::strcmp(armed_entry, name) == 0) {
        armed_entry = nullptr;
        armed_raise();
    }
}

void GLAPIENTRY BindFramebufferThenRaise(GLenum target, GLuint framebuffer) {
    // The bind reaches the driver first, so raise leaves its error after the bind has returned;
    // clearing armed_binding first keeps a bind made inside raise from firing again.
    driver_bind_framebuffer(target, framebuffer);
    if (armed_binding && framebuffer == armed_framebuffer) {
        armed_binding = false;
        armed_raise();
    }
}

}  // namespace

namespace testing_support {

// Replaces any earlier entry arming on this thread; armed_raise is shared with the framebuffer
// arming, so the latest constructor of either kind sets it.
ScopedRaiseAfterGLCall::ScopedRaiseAfterGLCall(const char* entry, void (*raise)()) {
    armed_entry = entry;
    armed_raise = raise;
}

ScopedRaiseAfterGLCall::~ScopedRaiseAfterGLCall() {
    // Clears the entry even if it never fired, so later calls reach the driver alone.
    armed_entry = nullptr;
}

ScopedRaiseAfterFramebufferBind::ScopedRaiseAfterFramebufferBind(GLuint framebuffer,
                                                                 void (*raise)())
    : saved_(__glewBindFramebuffer) {
    driver_bind_framebuffer = saved_;
    // The slot is process-wide, so other threads' binds also pass through the wrapper, but only a
    // thread with its own armed_binding set can fire.
    __glewBindFramebuffer = BindFramebufferThenRaise;
    armed_binding = true;
    armed_framebuffer = framebuffer;
    armed_raise = raise;
}

ScopedRaiseAfterFramebufferBind::~ScopedRaiseAfterFramebufferBind() {
    armed_binding = false;
    __glewBindFramebuffer = saved_;
}

}  // namespace testing_support

// Each function looks up its driver pointer once, on its first call, and checks the arming only
// after the driver call has returned.
#define FAULTED(name, params, args)                                        \
    extern "C" void GLAPIENTRY name params {                               \
        using Entry = void(GLAPIENTRY*) params;                            \
        static const auto driver = reinterpret_cast<Entry>(Driver(#name)); \
        driver args;                                                       \
        After(#name);                                                      \
    }

FAULTED(glBindTexture, (GLenum target, GLuint texture), (target, texture))
FAULTED(glClear, (GLbitfield mask), (mask))
FAULTED(glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))
FAULTED(glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
FAULTED(glReadBuffer, (GLenum mode), (mode))
