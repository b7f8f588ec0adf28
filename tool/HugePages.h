// A frame's first render spends most of its extra time faulting in fresh memory: the GL driver
// zero-fills its render targets in new heap, a 4 KB page at a time, and each fault is dear on a
// virtual machine. The C library's allocator can ask the kernel for transparent huge pages
// instead (a fault every 2 MB), but it reads that setting (the tunable glibc.malloc.hugetlb=1 in
// GLIBC_TUNABLES) only as a program is loaded. So the program users start as orvane-host is a
// small one (Launch.cpp) that starts the tool's own program in its place (execve: the process
// id, its limits, its ignored and blocked signals stay) with the setting added, and the tool puts
// the environment back as the user gave it before anything reads it, for the programs it starts.
// Only where the kernel gives huge pages when asked (its setting "madvise": with "always" it
// gives them unasked, with "never" not at all), under a C library that knows the setting, and
// where the user's environment does not say otherwise. Starting the tool's program again from
// itself would cost as much as it saves on a small frame: loading its libraries is most of its
// start.
#pragma once

#include <string>
#include <vector>

namespace tool {

// The environment variable that turns it off: "0".
inline constexpr char kHugePagesVariable[] = "ORVANE_HUGE_PAGES";

// Whether the kernel's setting (the text of /sys/kernel/mm/transparent_hugepage/enabled, its
// choice in brackets) gives huge pages to memory only where it is asked to.
bool KernelGivesHugePagesWhenAsked(const std::string& setting);

// Whether the C library of version `version` ("2.36") takes the allocator's huge-page setting.
bool AllocatorTakesHugePages(const std::string& version);

// The environment to start the tool again with, from the one the user gave (`environment`, as
// execve takes it): GLIBC_TUNABLES with the setting added, and a note of what it held before.
// Empty where the user turned it off, set the allocator's huge pages themselves, or where the
// note is there already (started again, or set by the user: the tool is not started again).
std::vector<std::string> HugePagesEnvironment(char* const* environment);

// In the tool started again: takes the note and the setting out of `environment` in place, so
// that it holds what the user gave, and says whether there was a note of the tool's to take.
bool RestoreGivenEnvironment(char** environment);

// The environment to start the tool's program with: HugePagesEnvironment's where the kernel, the
// C library and the process (not one that runs as another user) let the allocator ask for huge
// pages, else empty (start it with the user's).
std::vector<std::string> StartingEnvironment(char* const* environment);

}  // namespace tool
