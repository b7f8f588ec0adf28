#include "Platform.h"

#include <dlfcn.h>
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
