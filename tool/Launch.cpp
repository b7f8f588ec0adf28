// orvane-host as users start it: a small program that starts the tool's own program
// (../libexec/orvane-host-program from its folder) in its place, on the allocator's huge pages
// where that is worth it (HugePages.h). It loads nothing but the C and C++ libraries, so that the
// libraries of the tool, whose loading is most of the tool's start, are loaded once. It makes no
// thread, opens no file but what it reads here, and leaves everything else to the tool.
#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HugePages.h"

namespace {

// This program's own file, links followed; from what started it where that was the loader
// (`ld.so bin/orvane-host`), whose own file /proc/self/exe would then be.
std::string OwnFile(const char* started_as) {
    if (getauxval(AT_BASE) != 0) {
        char own[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", own, sizeof(own) - 1);
        if (length > 0) {
            return std::string(own, static_cast<size_t>(length));
        }
    }
    char resolved[PATH_MAX];
    return started_as != nullptr && std::strchr(started_as, '/') != nullptr &&
                   realpath(started_as, resolved) != nullptr
               ? resolved
               : "";
}

}  // namespace

int main(int, char** arguments, char** environment) {
    const std::string own = OwnFile(arguments[0]);
    if (own.empty()) {
        std::fprintf(stderr,
                     "Cannot start: orvane-host cannot find its own file, beside which the tool's "
                     "program lies (../libexec/orvane-host-program)\n");
        return 1;
    }
    const std::string program = own.substr(0, own.rfind('/')) + "/../libexec/orvane-host-program";
    std::vector<std::string> started;
    try {
        started = tool::StartingEnvironment(environment);
    } catch (...) {
        // Memory ran out: the tool starts with the environment as given, and its start check
        // says what is short.
    }
    if (!started.empty()) {
        std::vector<char*> entries;
        for (std::string& entry : started) {
            entries.push_back(entry.data());
        }
        entries.push_back(nullptr);
        execve(program.c_str(), arguments, entries.data());
        // An environment grown past what the system takes (E2BIG) starts as given.
    }
    execve(program.c_str(), arguments, environment);
    std::fprintf(stderr, "Cannot start the tool's program %s: %s\n", program.c_str(),
                 std::strerror(errno));
    return 1;
}
