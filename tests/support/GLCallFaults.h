// Makes one GL call fail as the driver would, by leaving an error pending as it returns. A
// program linked with GLCallFaults.cpp takes some of the core entry points, which GLEW leaves to
// the driver's library and a ScopedGlewStub cannot replace, in place of the driver's for its own
// code, and forwards each to the driver.
#pragma once

#include <GL/glew.h>

namespace testing_support {

// For the life of the object, the calling thread's next call of `entry` (glBindTexture, glClear,
// glClearColor, glColorMask or glReadBuffer) is followed by `raise`. Other threads and later calls
// go to the driver alone.
class ScopedRaiseAfterGLCall {
  public:
    ScopedRaiseAfterGLCall(const char* entry, void (*raise)());
    ~ScopedRaiseAfterGLCall();
    ScopedRaiseAfterGLCall(const ScopedRaiseAfterGLCall&) = delete;
    ScopedRaiseAfterGLCall& operator=(const ScopedRaiseAfterGLCall&) = delete;
};

// The same for GLEW's glBindFramebuffer, whose calls are told apart by the framebuffer: the next
// call that binds `framebuffer` (0 for none) is followed by `raise`.
class ScopedRaiseAfterFramebufferBind {
  public:
    ScopedRaiseAfterFramebufferBind(GLuint framebuffer, void (*raise)());
    ~ScopedRaiseAfterFramebufferBind();
    ScopedRaiseAfterFramebufferBind(const ScopedRaiseAfterFramebufferBind&) = delete;
    ScopedRaiseAfterFramebufferBind& operator=(const ScopedRaiseAfterFramebufferBind&) = delete;

  private:
    PFNGLBINDFRAMEBUFFERPROC saved_;
};

}  // namespace testing_support
