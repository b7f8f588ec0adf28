// Helpers of our own around the platform services, the same on every system.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// UTF-8 <-> wide text. Invalid UTF-8 decodes to U+FFFD; wide text encodes as UTF-8.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// The file that holds the code at `address` (a module's own path), or an empty text.
std::string ModulePathOfAddress(const void* address);

// Opens `path` for appending bytes (created when missing). A file whose owner-write permission
// bit is clear is treated as read-only, as the Windows attribute is, even for a privileged user.
std::FILE* OpenForAppend(const std::wstring& path);

// Tests replace the program that opens a path in the user's application with a recorder.
using ShellOpenHook = std::function<void(const std::wstring& verb, const std::wstring& path)>;
void SetShellOpenHookForTesting(ShellOpenHook hook);

}  // namespace platform
