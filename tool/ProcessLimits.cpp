#include "ProcessLimits.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/Wgl.h"

namespace tool {

namespace {

constexpr uint64_t kMB = 1 << 20;

// What the driver and the render took of the address space here beside the driver's libraries
// and the stacks of the threads (Mesa 22.3's llvmpipe, with the allocator's arenas bounded as the
// tool bounds them as it starts; the largest of repeated runs, with a margin): the first context,
// the effect's programs compiled in it, the tool's own context for the GPU's limits and a small
// frame; and for each render thread its context, programs, the iris library's pipeline and a
// small frame in flight.
constexpr uint64_t kDriverStart = 120 * kMB;
constexpr uint64_t kRenderThread = 60 * kMB;

int DriverThreads() {
    const int n = RasteriserThreads();
    return n > 0 ? 2 * n + 1 : 1;
}

// The address space a thread's stack takes: the default size and its guard page.
uint64_t StackBytes() {
    const size_t size = DefaultThreadStack();
    return (size != 0 ? size : 8 * kMB) + static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

std::string Megabytes(uint64_t bytes) {
    return std::to_string((bytes + kMB - 1) / kMB) + " MB";
}

}  // namespace

uint64_t AddressSpaceInUse() {
    unsigned long long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%llu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(f);
    }
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

size_t DefaultThreadStack() {
    size_t size = 0;
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

void LimitThreadStacks(size_t bytes) {
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) != 0) {
        return;
    }
    size_t size = 0;
    if (pthread_attr_getstacksize(&attr, &size) == 0 && size > bytes &&
        pthread_attr_setstacksize(&attr, bytes) == 0) {
        pthread_setattr_default_np(&attr);
    }
    pthread_attr_destroy(&attr);
}

int RasteriserThreads() {
    long n = 0;
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof(cpus), &cpus) == 0 && CPU_COUNT(&cpus) > 1) {
        n = CPU_COUNT(&cpus);
    }
    if (const char* text = std::getenv("LP_NUM_THREADS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 0);
        if (end != text) {
            n = value;
        }
    }
    return n < 0 || n > 32 ? 32 : static_cast<int>(n);
}

std::string AddressSpaceNote() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return "";
    }
    return "the address space is limited to " + Megabytes(limit.rlim_cur) + " by ulimit -v " +
           std::to_string(limit.rlim_cur / 1024);
}

std::string AddressSpaceRefusal(int render_threads) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        !platform::wgl::DisplayFailure().empty()) {
        return "";
    }
    const uint64_t in_use = AddressSpaceInUse();
    const int driver_threads = DriverThreads();
    const uint64_t stack = StackBytes();
    const uint64_t threads = static_cast<uint64_t>(std::max(render_threads, 0));
    const uint64_t needed = in_use + driver_threads * stack + kDriverStart +
                            std::max<uint64_t>(threads, 1) * kRenderThread + threads * stack;
    if (needed <= limit.rlim_cur) {
        return "";
    }
    return "the address space is limited to " + Megabytes(limit.rlim_cur) + " (ulimit -v " +
           std::to_string(limit.rlim_cur / 1024) + "); the driver, its " +
           std::to_string(driver_threads) + " threads and " +
           (threads > 0 ? std::to_string(threads) + " render threads" : std::string("the effect")) +
           " need about " + Megabytes(needed) + ", of which " + Megabytes(in_use) + " are in use";
}

std::string DriverThreadsRefusal(const ThreadStarters& before, const ThreadStarters& after,
                                 const std::string& renderer, const std::string& cause) {
    long refused = 0;
    long fewest_made = 0;
    for (const ThreadStarter& now : after) {
        const auto then = std::find_if(before.begin(), before.end(), [&](const ThreadStarter& s) {
            return s.object == now.object;
        });
        const ThreadStarter earlier = then != before.end() ? *then : ThreadStarter{now.object};
        if (now.refused == earlier.refused) {
            continue;
        }
        // Refused before the driver started too: what it made since before its first refusal
        // since then is not known, so none is counted.
        const long made = earlier.refused == 0 ? now.made_at_first_refusal - earlier.made : 0;
        fewest_made = refused == 0 ? made : std::min(fewest_made, made);
        refused += now.refused - earlier.refused;
    }
    if (refused == 0) {
        return "";
    }
    const std::string named = cause.empty() ? "" : " (" + cause + ")";
    if (renderer.rfind("llvmpipe", 0) != 0) {
        return "the system refused " + std::to_string(refused) + " of the threads the GL driver (" +
               renderer + ") starts with" + named;
    }
    // Only its rasterisers are waited for: short of its other threads it renders all the same.
    const int needed = RasteriserThreads();
    if (fewest_made >= needed) {
        return "";
    }
    return "the system made " + std::to_string(fewest_made) + " of the " + std::to_string(needed) +
           " rasteriser threads of the GL driver (" + renderer +
           "), whose every scene would wait for the others for ever" + named;
}

}  // namespace tool
