// Writes files through the tool's ReplaceFile on several threads, without end, for a test that
// ends it with a signal at a random moment (tests/host/FileReplaceSignalTest.cpp).
//
// Usage: orvane_file_writer_stress FOLDER THREADS SEED
//
// Thread t writes FOLDER/f<t>.<n>.bin for n = 0, 1, 2 in turn, each file (up to 64 KiB) its size in
// its first 8 bytes and one byte repeated after them, so that a file cut short shows. Once every
// thread has put a file in place it prints "writing" on standard output; a write that fails prints
// its reason on standard error. After the system makes a new hidden file (a name ending in .tmp)
// the thread pauses for a random moment of up to 200 microseconds, so that signals often come
// between a file's making and what follows it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tool/FileReplace.h"

namespace {

thread_local std::minstd_rand t_random;

bool IsNewFile(const char* path) {
    const size_t n = std::strlen(path);
    return n > 4 && std::strcmp(path + n - 4, ".tmp") == 0;
}

}  // namespace

// Every openat of this program, ReplaceFile's among them, comes here first.
extern "C" int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    using OpenAt = int (*)(int, const char*, int, ...);
    static const auto real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
    const int fd = real(dir, path, flags, mode);
    if (fd >= 0 && IsNewFile(path)) {
        const int saved_errno = errno;
        usleep(static_cast<useconds_t>(t_random() % 200));
        errno = saved_errno;
    }
    return fd;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER THREADS SEED\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int threads = std::atoi(argv[2]);
    const unsigned seed = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    // SIGQUIT ends the process without a core file.
    prctl(PR_SET_DUMPABLE, 0);
    std::atomic<int> placed{0};
    const auto writer = [&](int t) {
        t_random.seed(seed * 64 + static_cast<unsigned>(t) + 1);
        for (unsigned n = 0;; ++n) {
            const std::string path =
                folder + "/f" + std::to_string(t) + "." + std::to_string(n % 3) + ".bin";
            const uint64_t size = 8 + t_random() % (64 << 10);
            std::vector<unsigned char> bytes(size, static_cast<unsigned char>(t * 31 + n));
            std::memcpy(bytes.data(), &size, sizeof(size));
            std::string why;
            if (!tool::ReplaceFile(path, bytes, &why)) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
            } else if (n == 0 && ++placed == threads) {
                std::fputs("writing\n", stdout);
                std::fflush(stdout);
            }
        }
    };
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back(writer, t);
    }
    for (std::thread& thread : running) {
        thread.join();
    }
    return 0;
}
