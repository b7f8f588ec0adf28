// The GL driver's own threads and the locks they share with a render. The program takes
// pthread_mutex_destroy and pthread_cond_broadcast in place of the C library's and exports them,
// so that the driver calls them too: a lock destroyed while another thread still holds it is
// noted, and a thread that wakes others keeps its lock a while longer, as a busy machine may make
// it. A lock destroyed that way is freed with what holds it, and the holder's unlock then writes
// into freed memory: llvmpipe's rasteriser threads did so to the fences the render thread freed,
// and the heap broke tens of thousands of frames later.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/RenderFixture.h"

namespace {

// An empty LP_NUM_THREADS names no number of rasteriser threads, so the driver takes its own
// (one per core); the module must take it for unset. Set before any display is made.
const bool kEmptyThreadCount = setenv("LP_NUM_THREADS", "", 1) == 0;

std::atomic<bool> watching{false};
std::atomic<long> destroyed{0};
std::atomic<long> destroyed_held{0};
char first_held[160];  // written by the first destroy of a held lock only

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

TEST_F(DriverLocksTest, NoLockIsDestroyedWhileAnotherHoldsIt) {
    ASSERT_TRUE(kEmptyThreadCount);
    // Every glow mode and depth, and a radius that makes a pyramid of several levels: each level
    // is a target cleared and drawn, and the driver waits for and frees a fence at many of them.
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Restart();
        UseEveryStep(v);
        Set(PARAM_RADIUS, 20);
        destroyed = 0;
        destroyed_held = 0;
        watching = true;
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(Render().err, PF_Err_NONE) << "frame " << frame;
        }
        watching = false;
        // The watch saw the driver's locks at all.
        EXPECT_GT(destroyed.load(), 0);
        EXPECT_EQ(destroyed_held.load(), 0) << first_held;
        EXPECT_TRUE(LogMessages().empty());
    }
}

}  // namespace
