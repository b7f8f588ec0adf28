// The platform helpers over the system's own calls.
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

}  // namespace platform
