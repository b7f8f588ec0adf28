#include "HugePages.h"

#include <fcntl.h>
#include <gnu/libc-version.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tool {

namespace {

constexpr char kTunables[] = "GLIBC_TUNABLES";
constexpr char kSetting[] = "glibc.malloc.hugetlb";
constexpr char kOn[] = "glibc.malloc.hugetlb=1";
// The note of what GLIBC_TUNABLES held, one of two. The first ends in the user's own entry
// ("ORVANE_GIVEN_GLIBC_TUNABLES=...", whose tail from "GLIBC_TUNABLES" is that entry), so that
// putting it back allocates nothing; the second says there was none.
constexpr char kGivenPrefix[] = "ORVANE_GIVEN_";
constexpr char kGiven[] = "ORVANE_GIVEN_GLIBC_TUNABLES";
constexpr char kNoneGiven[] = "ORVANE_GIVEN_NO_GLIBC_TUNABLES";

// The value of `entry` ("NAME=VALUE") where its name is `name`, else null.
const char* ValueOf(const char* entry, const char* name) {
    const size_t length = std::strlen(name);
    return std::strncmp(entry, name, length) == 0 && entry[length] == '=' ? entry + length + 1
                                                                          : nullptr;
}

// Whether the tunables `value` ("a.b=1:c.d=2") set `name`.
bool Names(const std::string& value, const char* name) {
    const size_t length = std::strlen(name);
    for (size_t at = 0; at <= value.size();) {
        const size_t end = std::min(value.find(':', at), value.size());
        if (value.compare(at, length, name) == 0 && at + length < end &&
            value[at + length] == '=') {
            return true;
        }
        at = end + 1;
    }
    return false;
}

bool EndsWith(const char* text, const char* end) {
    const size_t t = std::strlen(text);
    const size_t e = std::strlen(end);
    return t >= e && std::strcmp(text + t - e, end) == 0;
}

// The environment's entries named `name`, the first at `*first`.
int Count(char* const* environment, const char* name, int* first) {
    int count = 0;
    for (int i = 0; environment[i] != nullptr; ++i) {
        if (ValueOf(environment[i], name) != nullptr && count++ == 0) {
            *first = i;
        }
    }
    return count;
}

void Remove(char** environment, int at) {
    do {
        environment[at] = environment[at + 1];
    } while (environment[at++] != nullptr);
}

}  // namespace

bool KernelGivesHugePagesWhenAsked(const std::string& setting) {
    return setting.find("[madvise]") != std::string::npos;
}

bool AllocatorTakesHugePages(const std::string& version) {
    unsigned major = 0;
    unsigned minor = 0;
    return std::sscanf(version.c_str(), "%u.%u", &major, &minor) == 2 &&
           (major > 2 || (major == 2 && minor >= 35));
}

std::vector<std::string> HugePagesEnvironment(char* const* environment) {
    int at = -1;
    if (Count(environment, kGiven, &at) + Count(environment, kNoneGiven, &at) != 0 ||
        Count(environment, kTunables, &at) > 1) {
        return {};
    }
    const char* given = nullptr;
    std::vector<std::string> started;
    for (int i = 0; environment[i] != nullptr; ++i) {
        if (const char* off = ValueOf(environment[i], kHugePagesVariable)) {
            std::string value = off;
            value.erase(0, value.find_first_not_of(" \t"));
            value.erase(value.find_last_not_of(" \t") + 1);
            if (value == "0") {
                return {};
            }
        }
        started.emplace_back(environment[i]);
        if (const char* tunables = ValueOf(environment[i], kTunables)) {
            given = tunables;
            // In its place, so that putting it back gives the environment in the user's order.
            started.back() += *given == 0 ? kOn : std::string(":") + kOn;
        }
    }
    if (given == nullptr) {
        started.push_back(std::string(kTunables) + "=" + kOn);
        started.push_back(std::string(kNoneGiven) + "=1");
    } else if (Names(given, kSetting)) {
        return {};
    } else {
        started.push_back(std::string(kGiven) + "=" + given);
    }
    return started;
}

bool RestoreGivenEnvironment(char** environment) {
    int given = -1;
    int none = -1;
    int tunables = -1;
    const int notes = Count(environment, kGiven, &given) + Count(environment, kNoneGiven, &none);
    // Only a note beside the setting the tool added is its own.
    if (notes != 1 || Count(environment, kTunables, &tunables) != 1 ||
        !EndsWith(environment[tunables], kOn)) {
        return false;
    }
    if (given >= 0) {
        environment[tunables] = environment[given] + std::strlen(kGivenPrefix);
        Remove(environment, given);
    } else {
        Remove(environment, std::max(tunables, none));
        Remove(environment, std::min(tunables, none));
    }
    return true;
}

std::vector<std::string> StartingEnvironment(char* const* environment) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers bring allocators of their own.
    (void)environment;
    return {};
#else
    if (getauxval(AT_SECURE) != 0) {
        return {};
    }
    char setting[256] = "";
    const int file = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        const ssize_t got = read(file, setting, sizeof(setting) - 1);
        setting[got > 0 ? got : 0] = 0;
        close(file);
    }
    if (!KernelGivesHugePagesWhenAsked(setting) ||
        !AllocatorTakesHugePages(gnu_get_libc_version())) {
        return {};
    }
    return HugePagesEnvironment(environment);
#endif
}

}  // namespace tool
