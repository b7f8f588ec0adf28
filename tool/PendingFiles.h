// New files not yet in place, removed when a signal sent to end the process (SIGINT, SIGTERM,
// SIGHUP, SIGUSR1, SIGALRM, SIGXCPU ...: every signal whose default is to end it, but those that
// report the process's own fault) ends it, so that an interrupted write leaves no piece of a file
// behind.
//
// A signal's handler only notes the signal; a thread of its own then takes the lock that every
// file is made and put in place under, removes the files listed and ends the process as the
// signal asks. So no file exists unlisted at the moment of that sweep, none is removed while
// another thread renames it, and once a signal is noted no thread makes or renames a file: those
// that try wait for the end without a word, so a write cut short reports no failure.
#pragma once

namespace tool {

// Starts the sweep's thread and installs the handlers for the signals whose action is the
// default (an ignored signal ends nothing), and ignores SIGXFSZ where that is the default, so
// that a write past the file-size limit fails as on a full disk instead of ending the process.
// Once only: later calls answer as the first. Returns 0, or the error number of making the
// thread, and then installs no handler.
int StartSignalSweep();

// Makes the file `name` in the folder open as `dir` (new, never one already there) and lists
// it, in one step no signal's sweep comes between. Returns the open file (write only) and the
// slot, or -1 with errno. Starts the sweep first (StartSignalSweep) and makes no file without
// it, failing with its error. After a signal it never returns.
int MakePendingFile(int dir, const char* name, int* slot);

// Renames the slot's file to `name` in its folder and frees the slot. Returns 0, or the rename's
// error number with the file still listed. After a signal it never returns.
int PlacePendingFile(int slot, const char* name);

// Removes the slot's file and frees the slot. Returns 0, or the error number of the removal
// (the file stays where it is).
int DropPendingFile(int slot);

}  // namespace tool
