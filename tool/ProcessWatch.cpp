#include "ProcessWatch.h"

#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <new>
#include <system_error>

#include "ProcessLimits.h"

namespace {

// The threads made and refused by the object their start functions lie in. A fixed table: a
// thread is made where memory may have run out. Objects past its end share its last row.
std::mutex g_starters_mutex;
tool::ThreadStarter g_starters[32];
size_t g_starter_count = 0;

void CountStart(void* (*start)(void*), bool made) {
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
    if (made) {
        ++starter.made;
        return;
    }
    if (starter.refused++ == 0) {
        starter.made_at_first_refusal = starter.made;
    }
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

// Notes in `cause` that a thread's stack of `stack` bytes does not fit under the limit on
// `resource` ("-v" for `what`, the address space), of which `in_use` bytes are used; false where
// it fits or no such limit is set.
bool NoteBeyond(char (&cause)[sizeof(g_cause)], int resource, const char* flag, const char* what,
                unsigned long long in_use, size_t stack) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        in_use + stack <= limit.rlim_cur) {
        return false;
    }
    std::snprintf(cause, sizeof(cause),
                  "ulimit %s %llu: %llu MB of %s, %llu MB in use, a stack takes %llu MB", flag,
                  static_cast<unsigned long long>(limit.rlim_cur / 1024),
                  static_cast<unsigned long long>(limit.rlim_cur >> 20), what, in_use >> 20,
                  static_cast<unsigned long long>((stack + (1 << 20) - 1) >> 20));
    return true;
}

// Which limit a thread of `stack` bytes ran into: its stack beyond the address-space limit or
// the data-segment limit (which counts every private writable mapping, stacks too), or else the
// limit on the user's processes and threads, which binds every user but root. The count is read
// after the refusal, when the user's other processes may already have ended: the limit is named
// all the same.
void NoteCause(size_t stack) {
    char cause[sizeof(g_cause)] = "";
    rlimit limit{};
    if (!NoteBeyond(cause, RLIMIT_AS, "-v", "address space", tool::AddressSpaceInUse(), stack) &&
        !NoteBeyond(cause, RLIMIT_DATA, "-d", "data segment", tool::DataInUse(), stack) &&
        getuid() != 0 && getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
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
// nothing catches it when the system refuses one. Said in one line, as the tool says every
// refused thread, and the tool ends with 1 instead of aborting. Nothing else is caught.
[[noreturn]] void EndUncaughtWhileLoading() {
    try {
        if (const std::exception_ptr e = std::current_exception()) {
            std::rethrow_exception(e);
        }
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::resource_unavailable_try_again) {
            const std::string cause = tool::RefusalCause();
            std::fprintf(stderr, "Cannot make a thread: %s%s%s%s: the command was stopped\n",
                         e.code().message().c_str(), cause.empty() ? "" : " (", cause.c_str(),
                         cause.empty() ? "" : ")");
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

// What the libraries' initialisers and the start of main() took of the address space here
// beside the libraries themselves (about 40 MB: OpenImageIO's tables, a pool of four threads),
// with a margin. Short of it, one of them crashes on an allocation that failed.
constexpr unsigned long long kLibrariesStart = 64ULL << 20;
// The same of the data segment (about 40 MB), and on to where the module and the GL driver's
// libraries are loaded (about 64 MB in all), with a margin: a display that could not be made
// would leave a command without the driver, to run out of memory as the effect sets up.
constexpr unsigned long long kLibrariesStartData = 80ULL << 20;

// Ends the tool where the limit `resource` on memory (what it limits and its option, "the address
// space", "ulimit -v") leaves less than `needed` beside `in_use` (`counted`: "mapped").
void StopShortOf(int resource, const char* what, const char* option, unsigned long long in_use,
                 unsigned long long needed, const char* counted) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        in_use + needed > limit.rlim_cur) {
        std::fprintf(stderr,
                     "Cannot start: %s is limited to %llu MB (%s %llu); the tool's libraries need "
                     "about %llu MB to start, of which %llu MB are %s\n",
                     what, static_cast<unsigned long long>(limit.rlim_cur >> 20), option,
                     static_cast<unsigned long long>(limit.rlim_cur / 1024),
                     (in_use + needed) >> 20, in_use >> 20, counted);
        _exit(1);
    }
}

void PrepareProcess(int, char**, char**) {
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
    StopShortOf(RLIMIT_AS, "the address space", "ulimit -v", tool::AddressSpaceInUse(),
                kLibrariesStart, "mapped");
    StopShortOf(RLIMIT_DATA, "the data segment", "ulimit -d", tool::DataInUse(),
                kLibrariesStartData, "in use");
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
        NoteCause(StackSize(attr));
    }
    CountStart(start, err == 0);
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

void LibrariesLoaded() {
    if (g_default_terminate != nullptr) {
        std::set_terminate(g_default_terminate);
    }
}

}  // namespace tool
