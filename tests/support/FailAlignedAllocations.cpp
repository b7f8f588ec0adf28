// Preloaded into orvane-host by a test: every aligned allocation (posix_memalign) of at least
// ORVANE_FAIL_ALIGNED_FROM bytes fails with ENOMEM, as under a memory limit. The GL driver here
// (llvmpipe) makes texture storage that way, so a large texture fails with GL_OUT_OF_MEMORY,
// while the host's own worlds (new and malloc) are made as usual.
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment,
                                                                     size_t size) {
    static const size_t from = [] {
        const char* text = std::getenv("ORVANE_FAIL_ALIGNED_FROM");
        return text != nullptr ? static_cast<size_t>(std::strtoull(text, nullptr, 10)) : SIZE_MAX;
    }();
    if (size >= from) {
        return ENOMEM;
    }
    using PosixMemalign = int (*)(void**, size_t, size_t);
    static const auto real = reinterpret_cast<PosixMemalign>(dlsym(RTLD_NEXT, "posix_memalign"));
    return real(out, alignment, size);
}
