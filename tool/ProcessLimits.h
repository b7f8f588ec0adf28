// What a render farm's limits on the process leave the GL driver. The driver here (Mesa's
// llvmpipe) does not survive them: it crashes when an allocation fails while it makes a context
// or compiles a program, and when the system refuses one of its rasteriser threads it still makes
// the context, whose first scene then waits for that thread for ever. So the tool checks what it
// can before the driver starts and before the first draw, and stops with one line that names the
// limit instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// The address space the process has mapped, in bytes (0 when it cannot be read).
uint64_t AddressSpaceInUse();

// The process's data segment as a limit on it (ulimit -d) counts it: every private writable
// mapping (the kernel's VmData), in bytes (0 when it cannot be read). Read without allocating.
uint64_t DataInUse();

// A limit on the process's memory that the tool reckons its start against and names, with what
// the tool's libraries and the GL driver were measured to take of it.
struct MemoryLimit {
    int resource;          // RLIMIT_AS
    const char* noun;      // "address space"
    const char* option;    // "ulimit -v"
    uint64_t (*in_use)();  // what the limit counts
    const char* counted;   // how a message says so: "mapped"
    uint64_t libraries_start;
    uint64_t driver_start;
    uint64_t render_thread;
};

// The address space (ulimit -v), then the data segment (ulimit -d).
extern const MemoryLimit kMemoryLimits[2];

// The limit's value in bytes, or 0 where none is set.
uint64_t LimitOf(const MemoryLimit& m);

// The stack size of the threads made without one of their own (0 when it cannot be read).
size_t DefaultThreadStack();

// Makes `bytes` the stack size of the threads made from now on where the default is larger.
void LimitThreadStacks(size_t bytes);

// The rasteriser threads llvmpipe starts with its first context, and whose every scene waits
// for all of them: LP_NUM_THREADS where it starts with a number (read as the driver reads it),
// else the processors the process may run on where there are several; at most 32, and a
// negative count, which the driver keeps unsigned, is the most. It starts them before its other
// threads (a compute worker for each of them and one that writes its shader cache), and stops at
// the first the system refuses.
int RasteriserThreads();

// The limits on memory that are set, for a line that says memory ran out: "the address space is
// limited to 1000 MB by ulimit -v 1024000", "the data segment is limited to 200 MB by ulimit -d
// 204800", or both joined by "and"; empty where neither is set.
std::string MemoryLimitsNote();

// Why the GL driver cannot start and render on `render_threads` threads of their own (0: on
// the calling thread, or not at all) within the address-space limit (ulimit -v) or the
// data-segment limit (ulimit -d), the first it does not fit, or empty when it can, no limit is
// set or no driver can start (no display). The display is made first, which maps the driver's
// libraries; what the driver needs beside them is reckoned from the threads it will start and
// what a context and a frame took here.
std::string MemoryRefusal(int render_threads);

// The threads whose start functions lie in one shared object (the GL driver's start in its own):
// how many the system made and refused, and how many it had made when it first refused one.
struct ThreadStarter {
    uintptr_t object = 0;  // where the object is loaded
    long made = 0;
    long refused = 0;
    long made_at_first_refusal = 0;
    int error = 0;  // what the system gave for its latest refusal
};
using ThreadStarters = std::vector<ThreadStarter>;

// Why nothing can render on the GL driver named `renderer` (GL_RENDERER) after the system made and
// refused the threads counted in `after`, `before` being the count from the moment before the
// driver started (`cause`, as RefusalCause names it, says why it refused): it refused threads
// that the driver's every scene waits for, with the error it named. llvmpipe starts its
// rasterisers before any other thread of its own and stops at the first the system refuses, so
// they are short exactly when an object had made fewer than their number of threads since
// `before` when it was first refused one, whatever it went on to make. Empty when no thread was
// refused, or none a render waits for.
std::string DriverThreadsRefusal(const ThreadStarters& before, const ThreadStarters& after,
                                 const std::string& renderer, const std::string& cause);

}  // namespace tool
