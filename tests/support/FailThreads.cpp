// Preloaded into orvane-host by a test: pthread_create fails with EAGAIN, as under a limit on
// processes (ulimit -u) or on memory (ulimit -v), or with the error ORVANE_FAIL_THREADS_ERROR
// names (EPERM, as under a seccomp or container policy, ENOMEM or EAGAIN), for the threads chosen
// by the environment:
// - ORVANE_FAIL_THREADS_MADE_IN: the code that asks for the thread (the first caller outside the
//   C and C++ runtimes, so std::thread counts as its user) lies in a file whose path holds this;
// - ORVANE_FAIL_THREADS_RUN_IN: the thread's start function lies in such a file;
// - ORVANE_FAIL_THREADS_AFTER: this many of the chosen threads are made before the rest fail;
// - ORVANE_FAIL_THREADS_ONLY: only the chosen thread of this number (from 1) fails, as when the
//   system refuses one thread and makes the next, and the rest are made;
// - ORVANE_FAIL_THREADS_LIST_TO: a file each chosen thread is added to as it is asked for, in a
//   line "NUMBER|MAKER|START": the files of the code that asked and of its start function.
// Unset or empty, a variable chooses every thread. With ORVANE_FAIL_THREADS_FILL_DATA set, under
// a data-segment limit (ulimit -d), a chosen thread fills the data segment instead, and the system
// itself refuses the thread its stack.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* FileOf(void* address) {
    Dl_info info = {};
    return dladdr(address, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

bool Holds(const char* file, const char* variable) {
    const char* wanted = std::getenv(variable);
    return wanted == nullptr || wanted[0] == '\0' || std::strstr(file, wanted) != nullptr;
}

// Whether `address` lies in a function named pthread_create: the tool's own, which every thread
// of the process is made through, passes the thread on to this one.
bool InPthreadCreate(void* address) {
    Dl_info info = {};
    return dladdr(address, &info) != 0 && info.dli_sname != nullptr &&
           std::strcmp(info.dli_sname, "pthread_create") == 0;
}

// The first caller outside this file, the runtimes and the tool's own pthread_create.
const char* Maker() {
    void* frames[16];
    const int count = backtrace(frames, 16);
    const char* self = FileOf(reinterpret_cast<void*>(&Maker));
    for (int i = 1; i < count; ++i) {
        const char* file = FileOf(frames[i]);
        if (std::strcmp(file, self) != 0 && std::strstr(file, "/libc.so") == nullptr &&
            std::strstr(file, "/libstdc++.so") == nullptr && !InPthreadCreate(frames[i])) {
            return file;
        }
    }
    return "";
}

long Number(const char* variable) {
    const char* text = std::getenv(variable);
    return text != nullptr ? std::strtol(text, nullptr, 10) : 0L;
}

// The error a chosen thread is refused with.
int Refusal() {
    const char* name = std::getenv("ORVANE_FAIL_THREADS_ERROR");
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, "EAGAIN") == 0) {
        return EAGAIN;
    }
    if (std::strcmp(name, "EPERM") == 0) {
        return EPERM;
    }
    if (std::strcmp(name, "ENOMEM") == 0) {
        return ENOMEM;
    }
    std::fprintf(stderr, "ORVANE_FAIL_THREADS_ERROR: no such error: %s\n", name);
    std::abort();
}

std::atomic<long> g_chosen{0};

// Added line by line, as each thread is asked for: a process that is ended leaves a whole list.
void List(long number, const char* maker, const char* start) {
    const char* path = std::getenv("ORVANE_FAIL_THREADS_LIST_TO");
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    char line[2 * 4096 + 32];
    const int length = std::snprintf(line, sizeof(line), "%ld|%s|%s\n", number, maker, start);
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd >= 0) {
        const ssize_t written = write(fd, line, static_cast<size_t>(length));
        static_cast<void>(written);
        close(fd);
    }
}

// Fills the data segment up to its limit but for a megabyte, in which the tool can still say why:
// too little for a thread's stack. False where no data-segment limit is set.
bool FillData() {
    rlimit limit{};
    if (getrlimit(RLIMIT_DATA, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return false;
    }
    constexpr size_t kSpare = 1 << 20;
    const int prot = PROT_READ | PROT_WRITE;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void* spare = mmap(nullptr, kSpare, prot, flags, -1, 0);
    for (size_t chunk = 64 << 20; chunk >= 64 << 10;) {
        if (mmap(nullptr, chunk, prot, flags, -1, 0) == MAP_FAILED) {
            chunk /= 2;
        }
    }
    if (spare != MAP_FAILED) {
        munmap(spare, kSpare);
    }
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread,
                                                                     const pthread_attr_t* attr,
                                                                     void* (*start)(void*),
                                                                     void* arg) {
    static const long after = Number("ORVANE_FAIL_THREADS_AFTER");
    static const long only = Number("ORVANE_FAIL_THREADS_ONLY");
    static const int refusal = Refusal();
    const char* runs_in = FileOf(reinterpret_cast<void*>(start));
    const char* maker = Maker();
    if (Holds(runs_in, "ORVANE_FAIL_THREADS_RUN_IN") &&
        Holds(maker, "ORVANE_FAIL_THREADS_MADE_IN")) {
        const long number = ++g_chosen;
        List(number, maker, runs_in);
        if ((only > 0 ? number == only : number > after) &&
            (std::getenv("ORVANE_FAIL_THREADS_FILL_DATA") == nullptr || !FillData())) {
            return refusal;
        }
    }
    using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attr, start, arg);
}
