#include "Platform.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace platform {

namespace {

// Decodes one UTF-8 sequence at `i`; returns U+FFFD for anything malformed and advances past
// at least one byte so decoding always ends.
char32_t DecodeOne(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
            i += k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0xFFFD;
    }
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::mutex hook_mutex;
ShellOpenHook shell_open_hook;

}  // namespace

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        out += static_cast<wchar_t>(DecodeOne(text, i));
    }
    return out;
}

std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const auto cp = static_cast<char32_t>(c);
        AppendUtf8(out, cp > 0x10FFFF ? 0xFFFD : cp);
    }
    return out;
}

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
