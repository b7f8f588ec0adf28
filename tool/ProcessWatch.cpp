#include "ProcessWatch.h"

#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <new>
#include <system_error>

#include "HugePages.h"
#include "ProcessLimits.h"

namespace {

// The threads made and refused by the object their start functions lie in. A fixed table: a
// thread is made where memory may have run out. Objects past its end share its last row.
std::mutex g_starters_mutex;
tool::ThreadStarter g_starters[32];
size_t g_starter_count = 0;

void CountStart(void* (*start)(void*), int err) {
    Dl_info info = {};
    const uintptr_t object = dladdr(reinterpret_cast<void*>(start), &info) != 0
                                 ? reinterpret_cast<uintptr_t>(info.dli_fbase)
                                 : 0;
    const std::lock_guard<std::mutex> lock(g_starters_mutex);
    size_t i = 0;
    while (i < g_starter_count && g_starters[i].object != object) {
        ++i;
    }
    if (i == g_starter_count) {
        if (g_starter_count < std::size(g_starters)) {
            g_starters[g_starter_count++].object = object;
        } else {
            i = g_starter_count - 1;
        }
    }
    tool::ThreadStarter& starter = g_starters[i];
    if (err == 0) {
        ++starter.made;
        return;
    }
    if (starter.refused++ == 0) {
        starter.made_at_first_refusal = starter.made;
    }
    starter.error = err;
}

// The cause of the last refusal, in a buffer of its own: a refusal may come where memory has run
// out.
std::mutex g_cause_mutex;
char g_cause[160] = "";

// The processes and threads whose real user is `uid`, as the limit on processes counts them.
long UserTasks(uid_t uid) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return -1;
    }
    long tasks = 0;
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        char path[sizeof("/proc//status") + sizeof(entry->d_name)];
        std::snprintf(path, sizeof(path), "/proc/%s/status", entry->d_name);
        FILE* status = std::fopen(path, "r");
        if (status == nullptr) {
            continue;
        }
        char line[128];
        unsigned long owner = ~0UL;
        long threads = 0;
        while (std::fgets(line, sizeof(line), status) != nullptr) {
            std::sscanf(line, "Uid: %lu", &owner);
            std::sscanf(line, "Threads: %ld", &threads);
        }
        std::fclose(status);
        if (owner == uid) {
            tasks += threads;
        }
    }
    closedir(proc);
    return tasks;
}

size_t StackSize(const pthread_attr_t* attr) {
    size_t size = 0;
    if (attr == nullptr) {
        return tool::DefaultThreadStack();
    }
    pthread_attr_getstacksize(attr, &size);
    return size;
}

// Notes in `cause` that a thread's stack of `stack` bytes does not fit under the limit `m`;
// false where it fits or no such limit is set.
bool NoteBeyond(char (&cause)[sizeof(g_cause)], const tool::MemoryLimit& m, size_t stack) {
    const unsigned long long limit = tool::LimitOf(m);
    const unsigned long long in_use = m.in_use();
    if (limit == 0 || in_use + stack <= limit) {
        return false;
    }
    std::snprintf(cause, sizeof(cause),
                  "%s %llu: %llu MB of %s, %llu MB in use, a stack takes %llu MB", m.option,
                  limit / 1024, limit >> 20, m.noun, in_use >> 20,
                  static_cast<unsigned long long>((stack + (1 << 20) - 1) >> 20));
    return true;
}

// The error the system refused the last thread asked for on this thread with (0: it was made).
// Only the thread that asked sees the exception its refusal becomes.
thread_local int t_refused = 0;

// Which limit a thread of `stack` bytes refused with `err` ran into: its stack beyond the
// address-space limit or the data-segment limit (which counts every private writable mapping,
// stacks too), or else the limit on the user's processes and threads, which binds every user but
// root. The count is read after the refusal, when the user's other processes may already have
// ended: the limit is named all the same. A refusal with another error than the limits give (a
// policy's EPERM) is put down to none of them.
void NoteCause(size_t stack, int err) {
    char cause[sizeof(g_cause)] = "";
    rlimit limit{};
    const bool memory =
        (err == EAGAIN || err == ENOMEM) &&
        std::any_of(std::begin(tool::kMemoryLimits), std::end(tool::kMemoryLimits),
                    [&](const tool::MemoryLimit& m) { return NoteBeyond(cause, m, stack); });
    if (!memory && err == EAGAIN && getuid() != 0 && getrlimit(RLIMIT_NPROC, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY) {
        const long tasks = UserTasks(getuid());
        const auto most = static_cast<unsigned long long>(limit.rlim_cur);
        if (tasks >= 0 && static_cast<rlim_t>(tasks) >= limit.rlim_cur) {
            std::snprintf(cause, sizeof(cause),
                          "ulimit -u %llu: this user runs %ld processes and threads", most, tasks);
        } else {
            std::snprintf(cause, sizeof(cause),
                          "ulimit -u %llu: the most processes and threads this user may run", most);
        }
    }
    const std::lock_guard<std::mutex> lock(g_cause_mutex);
    std::memcpy(g_cause, cause, sizeof(g_cause));
}

std::terminate_handler g_default_terminate = nullptr;

// A library the tool links starts a pool of threads as it loads, before main(), and throws where
// nothing catches it when the system refuses one, whatever the error. Said in one line, as the
// tool says every refused thread, and the tool ends with 1 instead of aborting. Nothing else is
// caught.
[[noreturn]] void EndUncaughtWhileLoading() {
    try {
        if (const std::exception_ptr e = std::current_exception()) {
            std::rethrow_exception(e);
        }
    } catch (const std::system_error& e) {
        if (std::string text = tool::RefusedThreadText(e.code()); !text.empty()) {
            text[0] = 'C';
            std::fprintf(stderr, "%s: the command was stopped\n", text.c_str());
            _exit(1);
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Out of memory: the command was stopped\n");
        _exit(1);
    } catch (...) {
    }
    g_default_terminate();
    std::abort();
}

// Ends the tool where the limit `m` leaves less than its libraries need to start.
void StopShortOf(const tool::MemoryLimit& m) {
    const unsigned long long limit = tool::LimitOf(m);
    const unsigned long long in_use = m.in_use();
    if (limit != 0 && in_use + m.libraries_start > limit) {
        std::fprintf(stderr,
                     "Cannot start: the %s is limited to %llu MB (%s %llu); the tool's libraries "
                     "need about %llu MB to start, of which %llu MB are %s\n",
                     m.noun, limit >> 20, m.option, limit / 1024,
                     (in_use + m.libraries_start) >> 20, in_use >> 20, m.counted);
        _exit(1);
    }
}

void PrepareProcess(int, char**, char** environment) {
    // Before anything reads it: the programs the tool starts get the user's environment.
    tool::RestoreGivenEnvironment(environment);
    // Started from orvane-host as it is (Launch.cpp), the process keeps the name that process
    // lists and `pkill -x` know it by.
    prctl(PR_SET_NAME, "orvane-host");
    g_default_terminate = std::set_terminate(EndUncaughtWhileLoading);
    // Every thread that allocates may get an arena of its own (up to 8 a processor), and each
    // takes 64 MB of address space: under an address-space limit (ulimit -v) the GL driver's
    // threads, the render threads and the host's took over a gigabyte for arenas alone, and the
    // driver crashed where its allocations then failed. One arena serves the render as fast.
    mallopt(M_ARENA_MAX, 1);
    // A thread's stack takes its whole size of address space however little of it is used, and
    // each thread gets the process's stack limit (8 MB here): the GL driver starts two threads a
    // processor. Those and the render threads touch under 100 KB of theirs (measured after the
    // heaviest renders), so threads get 2 MB at most.
    tool::LimitThreadStacks(2 << 20);
    for (const tool::MemoryLimit& m : tool::kMemoryLimits) {
        StopShortOf(m);
    }
}

// Runs before the libraries' own initialisers.
__attribute__((section(".preinit_array"),
               used)) void (*const kPrepareProcess)(int, char**, char**) = PrepareProcess;

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread,
                                                                     const pthread_attr_t* attr,
                                                                     void* (*start)(void*),
                                                                     void* arg) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    const int err = next != nullptr ? next(thread, attr, start, arg) : EAGAIN;
    if (err != 0) {
        NoteCause(StackSize(attr), err);
    }
    t_refused = err;
    CountStart(start, err);
    return err;
}

namespace tool {

ThreadStarters ThreadsSoFar() {
    const std::lock_guard<std::mutex> lock(g_starters_mutex);
    return ThreadStarters(g_starters, g_starters + g_starter_count);
}

std::string RefusalCause() {
    const std::lock_guard<std::mutex> lock(g_cause_mutex);
    return g_cause;
}

std::string RefusedThreadText(const std::error_code& code) {
    if (t_refused == 0 || code != std::error_condition(t_refused, std::generic_category())) {
        return "";
    }
    const std::string cause = RefusalCause();
    return "cannot make a thread: " + code.message() + (cause.empty() ? "" : " (" + cause + ")");
}

void LibrariesLoaded() {
    if (g_default_terminate != nullptr) {
        std::set_terminate(g_default_terminate);
    }
}

}  // namespace tool
