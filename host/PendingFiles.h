// New files not yet in place, removed when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the process,
// so that an interrupted write leaves no piece of a file behind. The table is of fixed size and
// lock-free, as a signal handler may neither allocate nor lock.
#pragma once

namespace tool {

// Takes a slot for the file `name` in the folder open as `dir`, before the file is made, so
// that no moment is left in which it exists unlisted. The first call installs the handlers for
// the signals whose action is the default (an ignored signal ends nothing). Waits while every
// slot is taken. Returns the slot.
int AddPendingFile(int dir, const char* name);

// False once a signal has removed the slot's file: the process is ending, and a file made after
// the handler ran is for the caller to remove.
bool PendingFileListed(int slot);

// Frees the slot once its file is in place or removed.
void RemovePendingFile(int slot);

}  // namespace tool
