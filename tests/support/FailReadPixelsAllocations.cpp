// Preloaded into orvane-host by a test: while a thread is inside glReadPixels, every malloc of at
// least ORVANE_FAIL_READ_PIXELS_FROM bytes fails, as under a memory limit. The GL driver here
// (llvmpipe) mallocs 16 bytes a pixel there to convert an 8-bit read of a floating-point
// framebuffer, and answers GL_OUT_OF_MEMORY when it cannot have them; the targets, made before,
// and every other thread's memory are left alone.
#include <GL/gl.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" void* __libc_malloc(size_t size);

namespace {

// Initial-exec: the general model's lookup of a thread-local block may itself call malloc.
__attribute__((tls_model("initial-exec"))) thread_local bool reading = false;

size_t FailFrom() {
    static const size_t from = [] {
        const char* text = std::getenv("ORVANE_FAIL_READ_PIXELS_FROM");
        return text != nullptr ? static_cast<size_t>(std::strtoull(text, nullptr, 10)) : SIZE_MAX;
    }();
    return from;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* malloc(size_t size) {
    if (reading && size >= FailFrom()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" __attribute__((visibility("default"))) void glReadPixels(GLint x, GLint y, GLsizei width,
                                                                    GLsizei height, GLenum format,
                                                                    GLenum type, void* pixels) {
    using ReadPixels = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    static const auto real = reinterpret_cast<ReadPixels>(dlsym(RTLD_NEXT, "glReadPixels"));
    reading = true;
    real(x, y, width, height, format, type, pixels);
    reading = false;
}
