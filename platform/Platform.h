// Helpers of our own around the platform services. The text conversions and the log file's
// opening are there on every system; the rest only serves the stand-ins and their tests.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// UTF-8 <-> wide text. Invalid UTF-8 decodes to U+FFFD; wide text encodes as UTF-8. Wide text is
// UTF-16 on Windows and one code point per character elsewhere.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// UTF-8 <-> UTF-16, the conversions behind wide text on Windows. A character beyond U+FFFF takes
// a surrogate pair; an unpaired surrogate encodes as U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

// Opens `path` for appending bytes (created when missing). A read-only file is not opened; off
// Windows that is a file whose owner-write permission bit is clear, even for a privileged user.
// Only a regular file is opened, and neither it nor its folder through a symbolic link at the
// last component.
std::FILE* OpenForAppend(const std::wstring& path);

// True when `path` itself (not what a link there points to) is the file `file` has open.
bool NamesOpenFile(std::FILE* file, const std::wstring& path);

// Appends `bytes` with one system call, so that what other processes append at the same time
// never lands inside them. False when not all of them were written.
bool WriteAtOnce(std::FILE* file, const std::string& bytes);

#if !defined(_WIN32)

// The file that holds the code at `address` (a module's own path), or an empty text.
std::string ModulePathOfAddress(const void* address);

// Tests replace the program that opens a path in the user's application with a recorder.
using ShellOpenHook = std::function<void(const std::wstring& verb, const std::wstring& path)>;
void SetShellOpenHookForTesting(ShellOpenHook hook);

#endif

}  // namespace platform
