// The tool decides from the count of llvmpipe's rasteriser threads whether a render would wait for
// ever, so the count must be the driver's own: each case starts the driver in a child process (it
// reads its settings once a process) with the user's setting and processors, and counts the
// rasteriser threads it made.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "platform/Wgl.h"
#include "tool/ProcessLimits.h"

namespace {

struct DriverSetting {
    const char* name;
    const char* lp_num_threads;  // null: unset
    int cpus;                    // the processors the process may run on; 0: all it has
};

int RasteriserThreadsRunning() {
    DIR* tasks = opendir("/proc/self/task");
    int count = 0;
    while (const dirent* task = tasks != nullptr ? readdir(tasks) : nullptr) {
        const std::string path = std::string("/proc/self/task/") + task->d_name + "/comm";
        if (FILE* comm = std::fopen(path.c_str(), "r")) {
            char name[32] = "";
            count += std::fgets(name, sizeof(name), comm) != nullptr &&
                     std::strncmp(name, "llvmpipe-", 9) == 0;
            std::fclose(comm);
        }
    }
    if (tasks != nullptr) {
        closedir(tasks);
    }
    return count;
}

// Starts the driver with its first context; false when it cannot.
bool StartDriver() {
    const auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    const EGLDisplay display = get_display != nullptr ? get_display(EGL_PLATFORM_SURFACELESS_MESA,
                                                                    EGL_DEFAULT_DISPLAY, nullptr)
                                                      : EGL_NO_DISPLAY;
    EGLint major = 0;
    EGLint minor = 0;
    EGLConfig config = nullptr;
    EGLint configs = 0;
    const EGLint pbuffer[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_BIT, EGL_NONE};
    const EGLint none[] = {EGL_NONE};
    if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE ||
        eglBindAPI(EGL_OPENGL_API) != EGL_TRUE ||
        eglChooseConfig(display, pbuffer, &config, 1, &configs) != EGL_TRUE || configs < 1) {
        return false;
    }
    return eglCreateContext(display, config, EGL_NO_CONTEXT, none) != EGL_NO_CONTEXT;
}

// In the child: the count the tool reckons and the count the driver made, written to `out`.
[[noreturn]] void CountInChild(const DriverSetting& s, int out) {
    if (s.lp_num_threads != nullptr) {
        setenv("LP_NUM_THREADS", s.lp_num_threads, 1);
    } else {
        unsetenv("LP_NUM_THREADS");
    }
    cpu_set_t cpus;
    if (s.cpus > 0 && sched_getaffinity(0, sizeof(cpus), &cpus) == 0) {
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < s.cpus; ++cpu) {
            if (CPU_ISSET(cpu, &cpus)) {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        }
        sched_setaffinity(0, sizeof(chosen), &chosen);
    }
    const int reckoned = tool::RasteriserThreads();
    int made = -1;
    if (StartDriver()) {
        // Each thread names itself once it runs: wait for those reckoned, then for any more.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (RasteriserThreadsRunning() < reckoned &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        made = RasteriserThreadsRunning();
    }
    char text[32];
    const int length = std::snprintf(text, sizeof(text), "%d %d", reckoned, made);
    _exit(write(out, text, static_cast<size_t>(length)) == length ? 0 : 1);
}

class RasteriserCountTest : public testing::TestWithParam<DriverSetting> {};

TEST_P(RasteriserCountTest, IsTheDriversOwn) {
    if (GetParam().cpus > 0 && static_cast<int>(std::thread::hardware_concurrency()) < 2) {
        GTEST_SKIP() << "one processor: nothing to choose";
    }
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(pipe_ends[0]);
        CountInChild(GetParam(), pipe_ends[1]);
    }
    close(pipe_ends[1]);
    char text[32] = "";
    const ssize_t length = read(pipe_ends[0], text, sizeof(text) - 1);
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && length > 0);
    int reckoned = -2;
    int made = -2;
    ASSERT_EQ(std::sscanf(text, "%d %d", &reckoned, &made), 2);
    ASSERT_GE(made, 0) << "the driver did not start";
    EXPECT_EQ(reckoned, made);
}

void PrintTo(const DriverSetting& s, std::ostream* os) {
    *os << s.name;
}

// A setting that is a number is tried on two processors, a count none of them names: were it
// ignored for the count of processors, the two could not agree by chance on the machine at hand.
constexpr DriverSetting kSettings[] = {
    {"Unset", nullptr, 0},
    {"UnsetOnTwoProcessors", nullptr, 2},
    {"UnsetOnOne", nullptr, 1},
    {"Zero", "0", 2},
    {"One", "1", 2},
    {"Three", "3", 2},
    {"NotANumber", "abc", 0},
    {"Negative", "-1", 2},
    {"Hexadecimal", "0x5", 2},
    {"LeadingSpace", " 4", 2},
    {"NumberThenText", "6x", 2},
    {"TheMost", "32", 2},
    {"JustAboveTheMost", "33", 2},
    {"AboveTheMost", "100", 2},
};

INSTANTIATE_TEST_SUITE_P(DriverSettings, RasteriserCountTest, testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// The limits on memory: what is in use as each limit counts it, the note that names the limits
// set and the refusal that names the one the GL driver would not fit under. Each case lowers the
// limits of a child process of its own.
namespace limits {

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

}  // namespace limits

}  // namespace
