// The GL driver's own threads and the locks they share with a render. The program takes some of
// the C library's thread calls in place of its own and exports them, so that the driver calls
// them too: a lock destroyed while another thread still holds it is noted. A lock destroyed that
// way is freed with what holds it, and the holder's unlock then writes into freed memory:
// llvmpipe's rasteriser threads did so to the fences the render thread freed, and the heap broke
// tens of thousands of frames later.
//
// That needs a render thread that looks at a scene's fence only after the last rasteriser has
// counted it complete, while that rasteriser has not yet let the fence's lock go. A busy machine
// makes it now and then; the watch makes it for every scene, on any number of cores:
// - a render thread that has handed a scene to every rasteriser (one signal to each one's work
//   semaphore) waits, once it has let the semaphore's lock go, until a fence is complete;
// - the rasteriser that completes a fence (its last broadcast, under the fence's lock) keeps the
//   lock a while before it lets go.
// So the render finds its fence complete and goes on while the lock is still held: a render that
// frees the fence then is caught.
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "render/RenderData.h"
#include "support/RenderFixture.h"
#include "support/Threads.h"

namespace {

// The driver's rasteriser threads on, as many as an 8-core machine runs, whatever this one has.
// Each scene's fence then counts to this number, one signal from each thread. Set before any
// display is made; the module leaves it be.
constexpr int kRasterisers = 8;
const bool kRasteriserThreads = setenv("LP_NUM_THREADS", "8", 1) == 0;

// How long the rasteriser that completes a fence keeps its lock: long enough for the render
// thread, let go at that moment, to reach the next scene's flush, where the driver frees a fence
// nobody else holds.
constexpr std::chrono::milliseconds kHoldCompleteFence{5};
// How long a render thread waits for a fence to complete before it goes on anyway: a scene here
// takes a few milliseconds, so this is reached only on a very busy machine, or when the watch no
// longer fits the driver (then no render looks late, and the test says so).
constexpr std::chrono::milliseconds kWaitForFence{50};

std::atomic<bool> watching{false};
std::atomic<long> destroyed{0};
std::atomic<long> destroyed_held{0};
std::atomic<long> fences_completed{0};  // by a rasteriser, while watching
std::atomic<long> late_looks{0};        // a render thread let go as a fence completed
std::atomic<long> rasteriser_waits{0};  // none when the renderer is not llvmpipe
char first_held[160];                   // written by the first destroy of a held lock only
// Where that destroy came from, to be traced: the frames in modules without symbols are
// module+offset, for addr2line.
void* first_held_frames[48];
int first_held_depth = 0;

template <typename Function>
Function Next(const char* name) {
    void* entry = dlsym(RTLD_NEXT, name);
    if (entry == nullptr) {
        std::fprintf(stderr, "driver locks watch: no %s after this program\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(entry);
}

std::string ThreadName(int thread) {
    std::ifstream comm("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The first held destroy's frames, one a line.
std::string FirstHeldTrace() {
    std::string trace;
    char** lines = backtrace_symbols(first_held_frames, first_held_depth);
    for (int i = 0; lines != nullptr && i < first_held_depth; ++i) {
        trace += "\n  ";
        trace += lines[i];
    }
    std::free(lines);
    return trace;
}

// llvmpipe names its rasteriser threads "llvmpipe-N".
bool IsRasteriser() {
    thread_local const bool rasteriser = [] {
        char name[17] = {};
        prctl(PR_GET_NAME, name);
        return std::strncmp(name, "llvmpipe-", 9) == 0;
    }();
    return rasteriser;
}

// What the watch knows of a condition variable, by its address: whether a rasteriser waits on it
// (its work semaphore) and how many times a rasteriser has woken its waiters. A fence's variable
// is woken once by each rasteriser, so the last of them completes it. Slots are never freed; one
// is cleared when a variable is made again at its address.
struct Condition {
    std::atomic<const void*> address{nullptr};
    std::atomic<bool> work{false};
    std::atomic<int> broadcasts{0};
};
std::array<Condition, 1 << 14> conditions;

// The slot of the variable at `address`; with `add`, a new one if it has none. Null when it has
// none and none is added, or when the table is full.
Condition* Find(const void* address, bool add) {
    const std::size_t count = conditions.size();
    std::size_t i = (reinterpret_cast<std::uintptr_t>(address) >> 4) % count;
    for (std::size_t probe = 0; probe < count; ++probe, i = (i + 1) % count) {
        const void* here = conditions[i].address.load();
        if (here == address) {
            return &conditions[i];
        }
        if (here != nullptr) {
            continue;
        }
        if (!add) {
            return nullptr;
        }
        const void* expected = nullptr;
        if (conditions[i].address.compare_exchange_strong(expected, address) ||
            expected == address) {
            return &conditions[i];
        }
    }
    return nullptr;
}

// Polls `done` until it is true or `limit` has passed; whether it became true.
template <typename Done>
bool PollUntil(Done done, std::chrono::microseconds limit, std::chrono::microseconds step) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(step);
    }
    return done();
}

// Set when a render thread has handed a scene to every rasteriser; the fences completed then.
thread_local bool scene_handed = false;
thread_local long completed_when_handed = 0;

void WaitForAFenceToComplete(long completed_before) {
    if (PollUntil([&] { return fences_completed != completed_before; }, kWaitForFence,
                  std::chrono::microseconds(20))) {
        ++late_looks;
    }
}

}  // namespace

// Seen by the modules the program loads, whatever visibility the build gives by default.
extern "C" __attribute__((visibility("default"))) int pthread_mutex_destroy(pthread_mutex_t* m) {
    static const auto real = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_destroy");
    if (watching) {
        // The C library keeps the lock word and its holder's thread in the mutex itself.
        const int word = __atomic_load_n(&m->__data.__lock, __ATOMIC_ACQUIRE);
        const int holder = __atomic_load_n(&m->__data.__owner, __ATOMIC_RELAXED);
        ++destroyed;
        if (word != 0 && holder != gettid()) {
            if (destroyed_held++ == 0) {
                std::snprintf(first_held, sizeof first_held,
                              "a render destroyed the lock at %p while thread %d (%s) held it",
                              static_cast<void*>(m), holder, ThreadName(holder).c_str());
                first_held_depth = backtrace(first_held_frames, 48);
            }
            // Noted; now let the holder's unlock land in the lock before it is freed, or the
            // heap breaks and the run ends before it can say why.
            PollUntil([m] { return __atomic_load_n(&m->__data.__lock, __ATOMIC_ACQUIRE) == 0; },
                      std::chrono::seconds(1), std::chrono::microseconds(100));
        }
    }
    return real(m);
}

extern "C" __attribute__((visibility("default"))) int pthread_cond_init(
    pthread_cond_t* c, const pthread_condattr_t* attributes) {
    static const auto real =
        Next<int (*)(pthread_cond_t*, const pthread_condattr_t*)>("pthread_cond_init");
    if (Condition* known = Find(c, false)) {
        known->work = false;
        known->broadcasts = 0;
    }
    return real(c, attributes);
}

extern "C" __attribute__((visibility("default"))) int pthread_cond_wait(pthread_cond_t* c,
                                                                        pthread_mutex_t* m) {
    static const auto real = Next<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
    if (IsRasteriser()) {
        ++rasteriser_waits;
        if (Condition* known = Find(c, true)) {
            known->work = true;
        }
    }
    return real(c, m);
}

// A semaphore is signalled under its own lock, which the woken rasteriser needs: the render
// thread waits only once it has let that lock go (below).
extern "C" __attribute__((visibility("default"))) int pthread_cond_signal(pthread_cond_t* c) {
    static const auto real = Next<int (*)(pthread_cond_t*)>("pthread_cond_signal");
    const int result = real(c);
    thread_local int work_signals = 0;
    if (watching && !IsRasteriser()) {
        const Condition* known = Find(c, false);
        if (known != nullptr && known->work) {
            if (work_signals == 0) {
                completed_when_handed = fences_completed;
            }
            if (++work_signals == kRasterisers) {
                work_signals = 0;
                scene_handed = true;
            }
        }
    }
    return result;
}

extern "C" __attribute__((visibility("default"))) int pthread_mutex_unlock(pthread_mutex_t* m) {
    static const auto real = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_unlock");
    const int result = real(m);
    if (scene_handed) {
        scene_handed = false;
        WaitForAFenceToComplete(completed_when_handed);
    }
    return result;
}

// Called under the fence's lock by each rasteriser as it counts the fence.
extern "C" __attribute__((visibility("default"))) int pthread_cond_broadcast(pthread_cond_t* c) {
    static const auto real = Next<int (*)(pthread_cond_t*)>("pthread_cond_broadcast");
    const int result = real(c);
    if (watching && IsRasteriser()) {
        Condition* known = Find(c, true);
        if (known != nullptr && !known->work && ++known->broadcasts == kRasterisers) {
            ++fences_completed;
            std::this_thread::sleep_for(kHoldCompleteFence);
        }
    }
    return result;
}

namespace {

class DriverLocksTest : public testing_support::RenderTest {};

// A render thread's first frames make its context, programs and targets, and the driver's scenes
// on a new context are where a fence was freed under a rasteriser's unlock; so every round renders
// on render threads of its own, which tear their GL objects down as they end.
TEST_F(DriverLocksTest, NoLockIsDestroyedWhileAnotherHoldsIt) {
    ASSERT_TRUE(kRasteriserThreads);
    // These locks are llvmpipe's: another renderer (GALLIUM_DRIVER=softpipe) has none to watch.
    const std::string renderer =
        static_cast<const RenderData*>(*h().out_data().global_data)->gl_renderer;
    if (renderer.find("llvmpipe") == std::string::npos) {
        GTEST_SKIP() << "the renderer is \"" << renderer << "\", not llvmpipe";
    }
    // The unwinder loads on first use; not inside the watch, under a driver's lock.
    void* warm[1];
    ASSERT_EQ(backtrace(warm, 1), 1);
    constexpr int kRounds = 3;
    constexpr int kThreads = 2;
    constexpr int kFramesEach = 2;
    // Both glow modes and depths with a mask and lens dirt, and a radius that makes a pyramid of
    // several levels: each level is a target cleared and drawn.
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Restart();
        UseEveryStep(v);
        Set(PARAM_RADIUS, 20);
        destroyed = 0;
        destroyed_held = 0;
        late_looks = 0;
        std::atomic<int> failed{0};
        watching = true;
        for (int round = 0; round < kRounds; ++round) {
            testing_support::RunTogether(kThreads, [&](int) {
                for (int frame = 0; frame < kFramesEach; ++frame) {
                    failed += Render().err != PF_Err_NONE ? 1 : 0;
                }
            });
        }
        watching = false;
        // On llvmpipe without its rasteriser threads (LP_NUM_THREADS=0 reaching the driver)
        // nothing here was watched.
        const char* asked = std::getenv("LP_NUM_THREADS");
        ASSERT_GT(rasteriser_waits.load(), 0)
            << "llvmpipe ran no rasteriser thread; LP_NUM_THREADS is "
            << (asked != nullptr ? asked : "unset") << " after the renders";
        EXPECT_EQ(failed.load(), 0);
        // The watch saw the driver's locks, and made the render look late at its scenes.
        EXPECT_GT(destroyed.load(), 0);
        EXPECT_GT(late_looks.load(), 0) << "the watch no longer fits this driver's threads";
        EXPECT_EQ(destroyed_held.load(), 0) << first_held << FirstHeldTrace();
        EXPECT_TRUE(LogMessages().empty());
    }
}

}  // namespace
