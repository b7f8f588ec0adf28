// The GL driver's own threads and the locks they share with a render. The program takes
// pthread_mutex_destroy and pthread_cond_broadcast in place of the C library's and exports them,
// so that the driver calls them too: a lock destroyed while another thread still holds it is
// noted, and a thread that wakes others keeps its lock a while longer, as a busy machine may make
// it. A lock destroyed that way is freed with what holds it, and the holder's unlock then writes
// into freed memory: llvmpipe's rasteriser threads did so to the fences the render thread freed,
// and the heap broke tens of thousands of frames later.
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/RenderFixture.h"
#include "support/Threads.h"

namespace {

// The driver's rasteriser threads on, as many as a busy 8-core machine runs, whatever this one
// has: on fewer cores they are preempted more often, which is when one still holds a fence the
// render thread has seen complete. Set before any display is made; the module leaves it be.
const bool kRasteriserThreads = setenv("LP_NUM_THREADS", "8", 1) == 0;

std::atomic<bool> watching{false};
std::atomic<long> destroyed{0};
std::atomic<long> destroyed_held{0};
char first_held[160];  // written by the first destroy of a held lock only
// Where that destroy came from. A failure is rare with the render's waits in place, so it must
// say enough to be traced: the frames in modules without symbols are module+offset, for addr2line.
void* first_held_frames[48];
int first_held_depth = 0;

// How long a thread that has woken others keeps its lock: long enough for the woken thread, or
// one that only looks at the count the lock guards, to run on.
constexpr useconds_t kHoldAfterWaking = 300;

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

// A busy machine, made here: a thread per core the test may use, at normal priority, each busy a
// quarter of each millisecond. Render threads that lower their own priority (StarveThisThread)
// then wait for a core at random points, and one that resumes late can find its scene already
// complete while the driver's last rasteriser still holds the fence's lock: the render must keep
// that fence until it is sure of the unlock. It shows only when other work keeps the cores busy
// too: on an idle machine the rasterisers still find free cores and let go in time.
class BusyMachine {
  public:
    BusyMachine() {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        const int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
        for (int i = 0; i < count; ++i) {
            busy_.emplace_back([this] {
                while (!stop_) {
                    const auto until = std::chrono::steady_clock::now() + kBusy;
                    while (std::chrono::steady_clock::now() < until) {
                    }
                    std::this_thread::sleep_for(kIdle);
                }
            });
        }
    }
    ~BusyMachine() {
        stop_ = true;
        for (std::thread& thread : busy_) {
            thread.join();
        }
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

  private:
    static constexpr std::chrono::microseconds kBusy{250};
    static constexpr std::chrono::microseconds kIdle{750};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> busy_;
};

// The calling thread yields to everything else that is ready; the driver's threads keep the
// priority they were made with.
void StarveThisThread() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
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
        if (word != 0 && holder != gettid() && destroyed_held++ == 0) {
            std::snprintf(first_held, sizeof first_held,
                          "a render destroyed the lock at %p while thread %d (%s) held it",
                          static_cast<void*>(m), holder, ThreadName(holder).c_str());
            first_held_depth = backtrace(first_held_frames, 48);
        }
    }
    return real(m);
}

extern "C" __attribute__((visibility("default"))) int pthread_cond_broadcast(pthread_cond_t* c) {
    static const auto real = Next<int (*)(pthread_cond_t*)>("pthread_cond_broadcast");
    const int result = real(c);
    if (watching) {
        usleep(kHoldAfterWaking);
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
        std::atomic<int> failed{0};
        const BusyMachine busy;
        watching = true;
        for (int round = 0; round < kRounds; ++round) {
            testing_support::RunTogether(kThreads, [&](int) {
                StarveThisThread();
                for (int frame = 0; frame < kFramesEach; ++frame) {
                    failed += Render().err != PF_Err_NONE ? 1 : 0;
                }
            });
        }
        watching = false;
        EXPECT_EQ(failed.load(), 0);
        // The watch saw the driver's locks at all.
        EXPECT_GT(destroyed.load(), 0);
        EXPECT_EQ(destroyed_held.load(), 0) << first_held << FirstHeldTrace();
        EXPECT_TRUE(LogMessages().empty());
    }
}

}  // namespace
