// The tool decides from the count of llvmpipe's rasteriser threads whether a render would wait for
// ever, so the count must be the driver's own: each case starts the driver in a child process (it
// reads its settings once a process) with the user's setting and processors, and counts the
// rasteriser threads it made.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

}  // namespace
