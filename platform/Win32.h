// The handful of Windows services the effect calls. On Windows these are the system's own; on
// other systems they are small stand-ins over POSIX with the same names and meaning, so the
// effect's code reads the same on both.
#pragma once

#if defined(_WIN32)
// windows.h first: the shell headers build on its types. Without NOMINMAX its min and max macros
// would break every std::min and std::max in the effect.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#define PLATFORM_PATH_SEP_W L"\\"
#define PLATFORM_PATH_SEP "\\"
#else

#include <cstdint>

using BOOL = int;
using DWORD = uint32_t;
using HRESULT = int32_t;
using LONG = int32_t;
using HANDLE = void*;
using HWND = struct HWND__*;
using HINSTANCE = struct HINSTANCE__*;
using HMODULE = HINSTANCE;
using FARPROC = void (*)();
using LPSTR = char*;
using LPCSTR = const char*;
using PWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using WCHAR = char16_t;  // two bytes, as on Windows
using KNOWNFOLDERID = int;
using REFKNOWNFOLDERID = KNOWNFOLDERID;
struct SECURITY_ATTRIBUTES;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#define S_OK 0
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#define SUCCEEDED(hr) ((hr) >= 0)
#define FAILED(hr) ((hr) < 0)
#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_BAD_EXE_FORMAT 193u
#define SW_SHOWNORMAL 1
#define KF_FLAG_DEFAULT 0
#define WINAPI

struct RTL_OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
static_assert(sizeof(RTL_OSVERSIONINFOW) == 276, "the Windows record's size");

// Known folders. Only the user's local application-data folder is known here.
constexpr KNOWNFOLDERID FOLDERID_LocalAppData = 1;

// Paths in this stand-in use the host system's separator.
#define PLATFORM_PATH_SEP_W L"/"
#define PLATFORM_PATH_SEP "/"

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD flags, HANDLE token, PWSTR* path);
void CoTaskMemFree(void* p);
BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES* security);
DWORD GetLastError();
void SetLastError(DWORD error);
int _waccess(const wchar_t* path, int mode);
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, int show_cmd);
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int show_cmd);
HMODULE LoadLibraryA(LPCSTR file_name);
HMODULE GetModuleHandleA(LPCSTR module_name);
HMODULE GetModuleHandleW(LPCWSTR module_name);
FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name);
BOOL PathRemoveFileSpecA(LPSTR path);

#endif  // _WIN32
