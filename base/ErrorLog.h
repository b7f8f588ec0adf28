// The error log: one dated line per failure in a text file of the user's local application data.
#pragma once

#include <string>

#include "sdk/HostSDK.h"

// The log folder (ending in a separator), or with `withFile` the log file; empty when the folder
// cannot be found or made. Creates the folder when it is missing.
std::wstring GetErrorLogPath(bool withFile);

// Appends one line for `message` (UTF-8). Returns an empty text, or "Failed to open log file: "
// and the path when the file cannot be opened, or "Failed to write log file: " and the path when
// the line could not be written whole. Safe from any thread; never throws.
std::string LogError(const std::string& message, const PF_InData* in_data);

// Opens a file or folder in the user's associated application.
void ShellOpenPath(const std::wstring& path);
