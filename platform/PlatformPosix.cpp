// The platform helpers over POSIX.
#include "Platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace platform {

namespace {

std::mutex hook_mutex;
ShellOpenHook shell_open_hook;

}  // namespace

std::string ModulePathOfAddress(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

std::FILE* OpenForAppend(const std::wstring& path) {
    const std::string narrow = WideToUtf8(path);
    struct stat st {};
    if (stat(narrow.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
        return nullptr;
    }
    const int fd = open(narrow.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "ab");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

void SetShellOpenHookForTesting(ShellOpenHook hook) {
    std::lock_guard<std::mutex> lock(hook_mutex);
    shell_open_hook = std::move(hook);
}

// Used by the shell stand-in: true when a test hook took the request.
bool RunShellOpenHook(const std::wstring& verb, const std::wstring& path) {
    std::lock_guard<std::mutex> lock(hook_mutex);
    if (!shell_open_hook) {
        return false;
    }
    shell_open_hook(verb, path);
    return true;
}

}  // namespace platform
