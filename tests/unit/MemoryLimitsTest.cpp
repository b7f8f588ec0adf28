// The limits on memory: what is in use as each limit counts it, the note that names the limits
// set, and the refusal that names the one the GL driver would not fit under and what it reckons
// the driver needs. Each case lowers the limits of a child process of its own.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "platform/Wgl.h"
#include "tool/ProcessLimits.h"

namespace {

constexpr uint64_t kMB = 1 << 20;

// Runs `check` in a child process and returns what it says went wrong (empty: nothing).
std::string InChild(const std::function<std::string()>& check) {
    int ends[2];
    if (pipe(ends) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const std::string said = check();
        _exit(write(ends[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0
                                                                                            : 1);
    }
    close(ends[1]);
    std::string said;
    char chunk[256];
    for (ssize_t n = 0; (n = read(ends[0], chunk, sizeof(chunk))) > 0;) {
        said.append(chunk, static_cast<size_t>(n));
    }
    close(ends[0]);
    int status = 0;
    if (child == -1 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        said += " (the child did not end well: " + std::to_string(status) + ")";
    }
    return said;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // their runtimes map memory of their own as a child allocates
#else
constexpr bool kSanitized = false;
#endif

// Whether a child may set either limit to any value (a test run under limits of its own may not
// raise them).
bool LimitsFree() {
    rlimit as{};
    rlimit data{};
    return !kSanitized && getrlimit(RLIMIT_AS, &as) == 0 && getrlimit(RLIMIT_DATA, &data) == 0 &&
           as.rlim_max == RLIM_INFINITY && data.rlim_max == RLIM_INFINITY;
}

// Sets the soft limit `resource` to `bytes` (0: none).
bool SetLimit(int resource, uint64_t bytes) {
    rlimit limit{};
    getrlimit(resource, &limit);
    limit.rlim_cur = bytes == 0 ? RLIM_INFINITY : bytes;
    return setrlimit(resource, &limit) == 0;
}

bool Writable(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p != MAP_FAILED;
}

// The data-segment limit holds at what DataInUse says is in use: 16 MB more fit under a limit
// 24 MB above it, 16 MB more again do not. (The address space, say, is far more than the data.)
TEST(DataInUseTest, IsWhatTheDataLimitCounts) {
    if (!LimitsFree()) {
        GTEST_SKIP() << "the limits cannot be set freely here";
    }
    EXPECT_EQ(
        InChild([]() -> std::string {
            // 64 MB in use first, beside which a count in the wrong unit falls far short.
            if (!Writable(64 * kMB) || !SetLimit(RLIMIT_DATA, tool::DataInUse() + 24 * kMB)) {
                return "the limit was not set";
            }
            const bool first = Writable(16 * kMB);
            const bool second = Writable(16 * kMB);
            return first && !second ? "" : first ? "16 MB more again fit" : "16 MB did not fit";
        }),
        "");
}

struct Limits {
    const char* name;
    uint64_t address_space;  // 0: none
    uint64_t data;           // 0: none
    const char* note;
};

class MemoryLimitsNoteTest : public testing::TestWithParam<Limits> {};

void PrintTo(const Limits& l, std::ostream* os) {
    *os << l.name;
}

// Far above what the process uses, so that the child can still allocate the note.
constexpr Limits kNotes[] = {
    {"None", 0, 0, ""},
    {"AddressSpace", 65536 * kMB, 0,
     "the address space is limited to 65536 MB by ulimit -v 67108864"},
    {"Data", 0, 32768 * kMB, "the data segment is limited to 32768 MB by ulimit -d 33554432"},
    {"Both", 65536 * kMB, 32768 * kMB,
     "the address space is limited to 65536 MB by ulimit -v 67108864 and the data segment is "
     "limited to 32768 MB by ulimit -d 33554432"},
};

TEST_P(MemoryLimitsNoteTest, NamesEveryLimitSet) {
    if (!LimitsFree()) {
        GTEST_SKIP() << "the limits cannot be set freely here";
    }
    const Limits l = GetParam();
    EXPECT_EQ(InChild([l] {
                  SetLimit(RLIMIT_AS, l.address_space);
                  SetLimit(RLIMIT_DATA, l.data);
                  return tool::MemoryLimitsNote();
              }),
              l.note);
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryLimitsNoteTest, testing::ValuesIn(kNotes),
                         [](const auto& info) { return std::string(info.param.name); });

struct Shortfall {
    const char* name;
    bool address_space_short;  // else ample: 64 GB more than in use
    bool data_short;           // else ample: 32 GB more than in use
    const char* named;  // the limit the refusal names ("ulimit -v"), with its value; null: none
};

class MemoryRefusalTest : public testing::TestWithParam<Shortfall> {};

void PrintTo(const Shortfall& s, std::ostream* os) {
    *os << s.name;
}

constexpr const char* kNoDisplay = "no display";

// A limit 16 MB above what is in use leaves the driver too little to start; the address space is
// checked first.
constexpr Shortfall kShortfalls[] = {
    {"Neither", false, false, nullptr},
    {"AddressSpace", true, false, "ulimit -v"},
    {"Data", false, true, "ulimit -d"},
    {"Both", true, true, "ulimit -v"},
};

TEST_P(MemoryRefusalTest, NamesTheLimitTheDriverDoesNotFit) {
    if (!LimitsFree()) {
        GTEST_SKIP() << "the limits cannot be set freely here";
    }
    const Shortfall s = GetParam();
    const std::string said = InChild([s]() -> std::string {
        // The display maps the driver's libraries, and is had once a process: made
        // before the limits, so that it is not they that it fails on.
        if (!platform::wgl::DisplayFailure().empty()) {
            return kNoDisplay;
        }
        const uint64_t as =
            tool::AddressSpaceInUse() + (s.address_space_short ? 16 * kMB : 65536 * kMB);
        const uint64_t data = tool::DataInUse() + (s.data_short ? 16 * kMB : 32768 * kMB);
        SetLimit(RLIMIT_AS, as);
        SetLimit(RLIMIT_DATA, data);
        const std::string why = tool::MemoryRefusal(0);
        if (s.named == nullptr) {
            return why;
        }
        const std::string named = s.named;
        const std::string limit =
            named + " " + std::to_string((named == "ulimit -v" ? as : data) / 1024);
        return why.find("(" + limit + ")") != std::string::npos
                   ? ""
                   : "\"" + why + "\" does not name " + limit;
    });
    if (said == kNoDisplay) {
        GTEST_SKIP() << "no GL driver can start here";
    }
    EXPECT_EQ(said, "");
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryRefusalTest, testing::ValuesIn(kShortfalls),
                         [](const auto& info) { return std::string(info.param.name); });

struct Need {
    const char* name;
    int resource;  // the limit that is short: RLIMIT_AS or RLIMIT_DATA
    uint64_t driver_start;
    uint64_t render_thread;
    int render_threads;
};

class MemoryNeedTest : public testing::TestWithParam<Need> {};

void PrintTo(const Need& n, std::ostream* os) {
    *os << n.name;
}

// What the driver's start and a first frame, and each render thread, took here of each limit,
// with a margin (see ProcessLimits.cpp): the address space, then the data segment.
constexpr Need kNeeds[] = {
    {"AddressSpaceOneFrame", RLIMIT_AS, 120 * kMB, 60 * kMB, 0},
    {"AddressSpaceThreeRenders", RLIMIT_AS, 120 * kMB, 60 * kMB, 3},
    {"DataOneFrame", RLIMIT_DATA, 100 * kMB, 50 * kMB, 0},
    {"DataThreeRenders", RLIMIT_DATA, 100 * kMB, 50 * kMB, 3},
};

// The figure the refusal gives is what is in use, a stack for each of the driver's threads (two
// for each of 2 rasterisers, and one), its start and a first frame, and for each render thread
// (one at least) what it takes and a stack: a step of a sweep of the limits would pass over a
// term gone astray.
TEST_P(MemoryNeedTest, IsWhatIsInUseStacksTheDriverAndEachRender) {
    if (!LimitsFree()) {
        GTEST_SKIP() << "the limits cannot be set freely here";
    }
    const Need n = GetParam();
    const std::string said = InChild([n]() -> std::string {
        setenv("LP_NUM_THREADS", "2", 1);
        if (!platform::wgl::DisplayFailure().empty()) {
            return kNoDisplay;
        }
        const uint64_t in_use =
            n.resource == RLIMIT_AS ? tool::AddressSpaceInUse() : tool::DataInUse();
        SetLimit(n.resource, in_use + 16 * kMB);
        const std::string why = tool::MemoryRefusal(n.render_threads);
        const size_t figures = why.find(" need about ");
        unsigned long long need = 0;
        unsigned long long used = 0;
        if (why.find("its 5 threads and ") == std::string::npos || figures == std::string::npos ||
            std::sscanf(why.c_str() + figures, " need about %llu MB, of which %llu", &need,
                        &used) != 2) {
            return "\"" + why + "\" gives no figures for the driver's 5 threads";
        }
        const uint64_t stack =
            tool::DefaultThreadStack() + static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        const auto threads = static_cast<uint64_t>(n.render_threads);
        const uint64_t beside = 5 * stack + n.driver_start +
                                std::max<uint64_t>(threads, 1) * n.render_thread + threads * stack;
        // What is in use is said rounded up to the megabyte.
        const uint64_t low = ((used - 1) * kMB + 1 + beside + kMB - 1) / kMB;
        const uint64_t high = (used * kMB + beside + kMB - 1) / kMB;
        return need >= low && need <= high ? ""
                                           : "\"" + why + "\": wanted " + std::to_string(low) +
                                                 " to " + std::to_string(high) + " MB";
    });
    if (said == kNoDisplay) {
        GTEST_SKIP() << "no GL driver can start here";
    }
    EXPECT_EQ(said, "");
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryNeedTest, testing::ValuesIn(kNeeds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
