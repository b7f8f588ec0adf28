// POSIX stand-ins of the Windows services in Win32.h.
#include "Win32.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "ElfImage.h"
#include "Platform.h"

namespace platform {
bool RunShellOpenHook(const std::wstring& verb, const std::wstring& path);
}

namespace {

thread_local DWORD last_error = ERROR_SUCCESS;

DWORD ErrnoToWin32(int e) {
    switch (e) {
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

// Creates every missing level of `path` (0700), as the system guarantees the known folders exist.
bool MakeAllLevels(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD /*flags*/, HANDLE /*token*/,
                             PWSTR* path) {
    if (path == nullptr) {
        return E_FAIL;
    }
    *path = nullptr;
    if (rfid != FOLDERID_LocalAppData) {
        return E_FAIL;
    }
    std::string folder;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        folder = xdg;
    } else if (home != nullptr && home[0] == '/') {
        folder = std::string(home) + "/.local/share";
    } else {
        return E_FAIL;
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (!MakeAllLevels(folder)) {
        return E_FAIL;
    }
    const std::wstring wide = platform::Utf8ToWide(folder);
    auto* buffer = static_cast<wchar_t*>(std::malloc((wide.size() + 1) * sizeof(wchar_t)));
    if (buffer == nullptr) {
        return E_FAIL;
    }
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    *path = buffer;
    return S_OK;
}

void CoTaskMemFree(void* p) {
    std::free(p);
}

BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES* /*security*/) {
    if (path == nullptr || path[0] == L'\0') {
        last_error = ERROR_PATH_NOT_FOUND;
        return FALSE;
    }
    if (mkdir(platform::WideToUtf8(path).c_str(), 0700) != 0) {
        last_error = ErrnoToWin32(errno);
        return FALSE;
    }
    last_error = ERROR_SUCCESS;
    return TRUE;
}

DWORD GetLastError() {
    return last_error;
}

void SetLastError(DWORD error) {
    last_error = error;
}

int _waccess(const wchar_t* path, int mode) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const std::string narrow = platform::WideToUtf8(path);
    struct stat st {};
    if (stat(narrow.c_str(), &st) != 0) {
        return -1;
    }
    if ((mode & 2) != 0 && ((st.st_mode & S_IWUSR) == 0 || access(narrow.c_str(), W_OK) != 0)) {
        errno = EACCES;
        return -1;
    }
    if ((mode & 4) != 0 && access(narrow.c_str(), R_OK) != 0) {
        return -1;
    }
    return 0;
}

// Opens the path with the desktop's opener, started from an argument vector so that no shell
// ever reads the path. The opener is detached (double fork) so no zombie is left behind.
HINSTANCE ShellExecuteW(HWND /*hwnd*/, LPCWSTR operation, LPCWSTR file, LPCWSTR /*parameters*/,
                        LPCWSTR /*directory*/, int /*show_cmd*/) {
    const std::wstring verb = operation != nullptr ? operation : L"";
    const std::wstring target = file != nullptr ? file : L"";
    if (platform::RunShellOpenHook(verb, target)) {
        return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(33));
    }
    std::string narrow = platform::WideToUtf8(target);
    std::vector<char*> argv = {const_cast<char*>("xdg-open"), narrow.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        if (fork() == 0) {
            execvp(argv[0], argv.data());
        }
        _exit(0);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(33));
    }
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(2));
}

// Narrow texts are taken as UTF-8 here.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int show_cmd) {
    const auto wide = [](LPCSTR text) {
        return text != nullptr ? platform::Utf8ToWide(text) : std::wstring();
    };
    const std::wstring w_operation = wide(operation);
    const std::wstring w_file = wide(file);
    const std::wstring w_parameters = wide(parameters);
    const std::wstring w_directory = wide(directory);
    return ShellExecuteW(hwnd, operation != nullptr ? w_operation.c_str() : nullptr,
                         file != nullptr ? w_file.c_str() : nullptr,
                         parameters != nullptr ? w_parameters.c_str() : nullptr,
                         directory != nullptr ? w_directory.c_str() : nullptr, show_cmd);
}

// The loader here maps a damaged file as it is and faults on it (SIGBUS past a truncated file's
// end, SIGSEGV through a damaged header). A file given by path is checked first and refused as
// Windows refuses a bad image; a bare name is searched for by the loader as before.
HMODULE LoadLibraryA(LPCSTR file_name) {
    if (file_name == nullptr) {
        return nullptr;
    }
    if (std::strchr(file_name, '/') != nullptr) {
        struct stat st {};
        if (stat(file_name, &st) != 0) {
            last_error = ERROR_MOD_NOT_FOUND;
            return nullptr;
        }
        if (!platform::CheckElfImage(file_name).empty()) {
            last_error = ERROR_BAD_EXE_FORMAT;
            return nullptr;
        }
    }
    void* module = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        last_error = ERROR_MOD_NOT_FOUND;  // Windows' answer for a library it cannot resolve
    }
    return static_cast<HMODULE>(module);
}

HMODULE GetModuleHandleA(LPCSTR module_name) {
    if (module_name == nullptr) {
        return static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
    }
    void* handle = dlopen(module_name, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);  // NOLOAD took a reference; the module stays loaded by its owner
    }
    return static_cast<HMODULE>(handle);
}

HMODULE GetModuleHandleW(LPCWSTR module_name) {
    if (module_name == nullptr) {
        return GetModuleHandleA(nullptr);
    }
    return GetModuleHandleA(platform::WideToUtf8(module_name).c_str());
}

FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name) {
    if (module == nullptr || proc_name == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(dlsym(module, proc_name));
}

BOOL PathRemoveFileSpecA(LPSTR path) {
    if (path == nullptr) {
        return FALSE;
    }
    char* last = nullptr;
    for (char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            last = p;
        }
    }
    if (last == nullptr) {
        if (path[0] == '\0') {
            return FALSE;
        }
        path[0] = '\0';
        return TRUE;
    }
    // Keep the root separator of an absolute path.
    if (last == path) {
        if (last[1] == '\0') {
            return FALSE;
        }
        last[1] = '\0';
        return TRUE;
    }
    *last = '\0';
    return TRUE;
}
