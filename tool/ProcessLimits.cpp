#include "ProcessLimits.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <system_error>

#include "platform/Wgl.h"

namespace tool {

namespace {

constexpr uint64_t kMB = 1 << 20;

// What the tool's libraries' initialisers and the start of main() took of the address space here
// beside the libraries themselves (about 40 MB: OpenImageIO's tables, a pool of four threads),
// with a margin. Short of it, one of them crashes on an allocation that failed.
constexpr uint64_t kLibrariesStart = 64 * kMB;
// The same of the data segment (about 40 MB), and on to where the module and the GL driver's
// libraries are loaded (about 64 MB in all), with a margin: a display that could not be made
// would leave a command without the driver, to run out of memory as the effect sets up.
constexpr uint64_t kLibrariesStartData = 80 * kMB;

// What the driver and the render took of the address space here beside the driver's libraries
// and the stacks of the threads (Mesa 22.3's llvmpipe, with the allocator's arenas bounded as the
// tool bounds them as it starts; the largest of repeated runs, with a margin): the first context,
// the effect's programs compiled in it, the tool's own context for the GPU's limits and a small
// frame; and for each render thread its context, programs, the iris library's pipeline and a
// small frame in flight.
constexpr uint64_t kDriverStart = 120 * kMB;
constexpr uint64_t kRenderThread = 60 * kMB;

// The same of the data segment (ulimit -d), which counts every private writable mapping (the
// kernel's VmData): measured alike, with a frame of 320 x 180 at radius 20, from the lowest limit
// at which every run rendered (a frame from 210 MB, 86 MB beside what was in use and the stacks;
// each render thread 40 MB more, as 1, 2, 4, 8 and 16 of them rendered), with a margin. Short of
// them the driver crashed as it started (up to 140 MB) or aborted compiling a program for a
// render thread.
constexpr uint64_t kDriverStartData = 100 * kMB;
constexpr uint64_t kRenderThreadData = 50 * kMB;

std::string Megabytes(uint64_t bytes) {
    return std::to_string((bytes + kMB - 1) / kMB) + " MB";
}

// "the data segment is limited to 200 MB by ulimit -d 204800", or with "(ulimit -d 204800)".
std::string LimitText(const MemoryLimit& m, uint64_t limit, bool bracketed) {
    const std::string option = m.option + (" " + std::to_string(limit / 1024));
    return "the " + (m.noun + (" is limited to " + Megabytes(limit))) +
           (bracketed ? " (" + option + ")" : " by " + option);
}

int DriverThreads() {
    const int n = RasteriserThreads();
    return n > 0 ? 2 * n + 1 : 1;
}

// What a thread's stack takes: the default size and its guard page (which only the address space
// counts).
uint64_t StackBytes() {
    const size_t size = DefaultThreadStack();
    return (size != 0 ? size : 8 * kMB) + static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

const MemoryLimit kMemoryLimits[2] = {
    {RLIMIT_AS, "address space", "ulimit -v", AddressSpaceInUse, "mapped", kLibrariesStart,
     kDriverStart, kRenderThread},
    {RLIMIT_DATA, "data segment", "ulimit -d", DataInUse, "in use", kLibrariesStartData,
     kDriverStartData, kRenderThreadData},
};

uint64_t LimitOf(const MemoryLimit& m) {
    rlimit limit{};
    return getrlimit(m.resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur
                                                                                 : 0;
}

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

uint64_t DataInUse() {
    // Read without allocating: it is asked where memory ran out.
    char text[8192];
    size_t length = 0;
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    ssize_t got = 0;
    while (length < sizeof(text) - 1 &&
           (got = read(fd, text + length, sizeof(text) - 1 - length)) > 0) {
        length += static_cast<size_t>(got);
    }
    close(fd);
    text[length] = '\0';
    const char* line = std::strstr(text, "\nVmData:");
    return line != nullptr ? std::strtoull(line + 8, nullptr, 10) * 1024 : 0;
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

std::string MemoryLimitsNote() {
    std::string note;
    for (const MemoryLimit& m : kMemoryLimits) {
        if (const uint64_t limit = LimitOf(m)) {
            note += (note.empty() ? "" : " and ") + LimitText(m, limit, false);
        }
    }
    return note;
}

std::string MemoryRefusal(int render_threads) {
    if (std::none_of(std::begin(kMemoryLimits), std::end(kMemoryLimits),
                     [](const MemoryLimit& m) { return LimitOf(m) != 0; }) ||
        !platform::wgl::DisplayFailure().empty()) {
        return "";
    }
    const int driver_threads = DriverThreads();
    const uint64_t stack = StackBytes();
    const uint64_t threads = static_cast<uint64_t>(std::max(render_threads, 0));
    for (const MemoryLimit& m : kMemoryLimits) {
        const uint64_t limit = LimitOf(m);
        if (limit == 0) {
            continue;
        }
        const uint64_t in_use = m.in_use();
        const uint64_t needed = in_use + driver_threads * stack + m.driver_start +
                                std::max<uint64_t>(threads, 1) * m.render_thread + threads * stack;
        if (needed > limit) {
            return LimitText(m, limit, true) + "; the driver, its " +
                   std::to_string(driver_threads) + " threads and " +
                   (threads > 0 ? std::to_string(threads) + " render threads"
                                : std::string("the effect")) +
                   " need about " + Megabytes(needed) + ", of which " + Megabytes(in_use) +
                   " are in use";
        }
    }
    return "";
}

std::string DriverThreadsRefusal(const ThreadStarters& before, const ThreadStarters& after,
                                 const std::string& renderer, const std::string& cause) {
    long refused = 0;
    long fewest_made = 0;
    int error = 0;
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
        if (refused == 0 || made < fewest_made) {
            fewest_made = made;
            error = now.error;
        }
        refused += now.refused - earlier.refused;
    }
    if (refused == 0) {
        return "";
    }
    const std::string said = (error != 0 ? ": " + std::generic_category().message(error) : "") +
                             (cause.empty() ? "" : " (" + cause + ")");
    if (renderer.rfind("llvmpipe", 0) != 0) {
        return "the system refused " + std::to_string(refused) + " of the threads the GL driver (" +
               renderer + ") starts with" + said;
    }
    // Only its rasterisers are waited for: short of its other threads it renders all the same.
    const int needed = RasteriserThreads();
    if (fewest_made >= needed) {
        return "";
    }
    return "the system made " + std::to_string(fewest_made) + " of the " + std::to_string(needed) +
           " rasteriser threads of the GL driver (" + renderer +
           "), whose every scene would wait for the others for ever" + said;
}

}  // namespace tool
