// What the tool sets up in its process before the libraries it loads start (their initialisers
// start threads and allocate): a bound on the allocator's arenas and on thread stacks, and a
// check that the limits on the address space and the data segment leave them room. And the
// tool's own pthread_create, which every thread of the process goes through (the GL driver's
// too: the tool exports the name, so the libraries it loads find it before the C library's): it
// counts the threads made and refused by the object that starts them, and notes why the system
// refused one as far as a limit on the process says.
#pragma once

#include <string>
#include <system_error>

#include "ProcessLimits.h"

namespace tool {

// The threads made and refused in this process so far, by the shared object their start
// functions lie in.
ThreadStarters ThreadsSoFar();

// The limit that the last thread refused ran into, as a message names it ("ulimit -u 16: this
// user runs 16 processes and threads"), or empty when no limit explains it (nor the error: a
// limit refuses with EAGAIN, a memory limit perhaps with ENOMEM, never with EPERM).
std::string RefusalCause();

// How the tool says that `code` is the system's refusal of the last thread asked for on the
// calling thread: "cannot make a thread: Operation not permitted", with the limit it ran into
// where one explains it; empty when that thread was made, or refused with another error.
std::string RefusedThreadText(const std::error_code& code);

// Up to here an exception that nothing catches while the libraries load (one of them starts
// threads of its own) ends the tool with one line and 1; from here on it is the tool's own fault
// again and aborts it. Called at the start of main().
void LibrariesLoaded();

}  // namespace tool
