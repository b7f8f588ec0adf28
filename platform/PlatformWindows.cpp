// The platform helpers over the system's own calls.
#include <io.h>
#include <share.h>

#include <cstdio>

#include "Platform.h"
#include "Win32.h"

namespace platform {

// The system refuses to open a read-only file for writing, so no test of the attribute is
// needed. Binary mode: the caller writes its own line ends. Other processes may read and write
// the file while it is open.
std::FILE* OpenForAppend(const std::wstring& path) {
    return _wfsopen(path.c_str(), L"ab", _SH_DENYNO);
}

// The file's identity is its volume and index; the path is opened as the link itself, if it is
// one, so a link put in the log's place does not count as the open file.
bool NamesOpenFile(std::FILE* file, const std::wstring& path) {
    if (file == nullptr) {
        return false;
    }
    const HANDLE open = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    const HANDLE named = CreateFileW(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (open == INVALID_HANDLE_VALUE || named == INVALID_HANDLE_VALUE) {
        if (named != INVALID_HANDLE_VALUE) {
            CloseHandle(named);
        }
        return false;
    }
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    const bool same = GetFileInformationByHandle(open, &a) &&
                      GetFileInformationByHandle(named, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(named);
    return same;
}

// A file opened for appending moves to its end on every write, so one write is one whole line.
bool WriteAtOnce(std::FILE* file, const std::string& bytes) {
    if (file == nullptr || std::fflush(file) != 0 || bytes.size() > 0x7FFFFFFF) {
        return false;
    }
    const int written = _write(_fileno(file), bytes.data(), static_cast<unsigned>(bytes.size()));
    return written >= 0 && static_cast<size_t>(written) == bytes.size();
}

}  // namespace platform
