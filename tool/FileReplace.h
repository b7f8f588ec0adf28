// Output files that are either whole or untouched: the new bytes go to a file of their own
// beside the old one and take its place only once every byte is on the disk.
#pragma once

#include <string>
#include <vector>

namespace tool {

// Why a file could not be written at `path`, checked before any work goes into it: symbolic
// links that end somewhere and that the system would follow (none of another user's in a
// sticky, world-writable folder), a folder that exists, opens, takes new files and lets them be
// renamed (not append-only), a name no longer than the folder takes, and a file
// already there that is a writable file that can be replaced, not a folder. Empty when it can.
std::string FolderRefusal(const std::string& path);

// Writes `bytes` to a new file beside `path`, syncs it, renames it over `path` and syncs the
// folder. Through symbolic links the file they name is written, made if it does not exist yet;
// a file replaced keeps its permissions. On failure the new file is removed, `path` stays as it
// was and `why` says what failed (and where the new file could not be removed, that it is
// left); a failed sync of the folder is reported too, with the new file in place. A signal
// sent to end the process (see PendingFiles.h) during the write removes the new file before the
// signal ends the process, and the write then never returns (see PendingFiles.h).
bool ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes,
                 std::string* why);

// Calls `hook` in every write once the new file holds its bytes, before it is synced and put in
// place, so a test can interrupt a write there. Null for none.
void SetWriteHookForTesting(void (*hook)());

}  // namespace tool
