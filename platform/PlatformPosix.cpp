// The platform helpers over POSIX.
#include "Platform.h"

#include <dlfcn.h>
#include <errno.h>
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
    const size_t slash = narrow.rfind('/');
    std::string folder = slash == std::string::npos ? "." : narrow.substr(0, slash);
    const std::string name = slash == std::string::npos ? narrow : narrow.substr(slash + 1);
    // A trailing separator would make the folder's own last component follow a link.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty()) {
        folder = "/";
    }
    if (name.empty()) {
        errno = EISDIR;
        return nullptr;
    }
    // Neither the folder nor the file is reached through a link at its last component, so a link
    // planted in the log's place cannot send the lines into another file.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        return nullptr;
    }
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IWUSR) == 0) {
        close(dir);
        errno = EACCES;
        return nullptr;
    }
    // Non-blocking, so that a pipe put in the file's place fails at once instead of waiting.
    const int fd =
        openat(dir, name.c_str(),
               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    close(dir);
    if (fd < 0) {
        return nullptr;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "ab");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

bool NamesOpenFile(std::FILE* file, const std::wstring& path) {
    struct stat named {};
    struct stat open {};
    return file != nullptr && lstat(WideToUtf8(path).c_str(), &named) == 0 &&
           fstat(fileno(file), &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

bool WriteAtOnce(std::FILE* file, const std::string& bytes) {
    if (file == nullptr || std::fflush(file) != 0) {
        return false;
    }
    const ssize_t written = write(fileno(file), bytes.data(), bytes.size());
    return written >= 0 && static_cast<size_t>(written) == bytes.size();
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
