// Preloaded into orvane-host by a test: every sync of a folder fails with EIO, as on a disk that
// fails under the tool, while syncs of files go through.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
    struct stat st = {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}
