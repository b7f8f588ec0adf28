// Checks an ELF shared object's file before the dynamic loader is given it. The loader trusts its
// headers: it maps segments past the file's end (touching those pages raises SIGBUS), and it
// reads and jumps through whatever addresses a damaged header gives it. POSIX only: no source the
// Windows build compiles includes this.
#pragma once

#include <string>

namespace platform {

// Why the file at `path` is not a shared object of this machine's kind that the loader can be
// given safely, or an empty text. It must be a regular file (a FIFO is never waited on). Its
// program headers, the segments they describe and what the loader reads through them (the
// dynamic section and its tables) must lie inside the file and its loaded segments; the dynamic
// entries the loader takes together must all be there, none given twice where a linker gives it
// once, and thread-local data must have its segment; the section headers, where there are any,
// must agree with the segments. A truncated or corrupt file then fails with this text instead of
// crashing the loader.
std::string CheckElfImage(const std::string& path);

}  // namespace platform
