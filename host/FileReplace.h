// Output files that are either whole or untouched: the new bytes go to a file of their own
// beside the old one and take its place only once every byte is on the disk.
#pragma once

#include <string>
#include <vector>

namespace tool {

// Why a file could not be written at `path`, checked before any work goes into it: its folder
// must exist and take new files, and a file already there must be a writable file, not a
// folder. Empty when it can.
std::string FolderRefusal(const std::string& path);

// Writes `bytes` to a new file beside `path`, syncs it and renames it over `path` (through a
// symbolic link, the file it names, whose permissions the new file keeps). On failure the new
// file is removed, `path` stays as it was and `why` says what failed.
bool ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes,
                 std::string* why);

}  // namespace tool
