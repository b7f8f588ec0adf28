// Files written on several threads while a signal comes at a random moment, over and over:
// whatever the moment, the process ends by that signal, no new file is left behind, every file
// in place is whole and no write reports a failure. The writer (tests/support/FileWriterStress)
// pauses after each new file is made, so a file made before it is listed would be left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/TestDirs.h"

extern char** environ;

namespace {

using testing_support::ReadFile;
using testing_support::ScopedFolder;

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Starts the writer on `threads` threads in `folder`, its errors going to `errors`. Returns its
// process and the pipe it says it is writing on, or -1.
pid_t StartWriter(const std::string& folder, int threads, unsigned seed, const std::string& errors,
                  int* said) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The writer starts as from a shell: the signals' default actions, none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig : kSignals) {
        sigaddset(&defaults, sig);
    }
    sigaddset(&defaults, SIGXFSZ);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::string count = std::to_string(threads);
    const std::string seed_text = std::to_string(seed);
    char* const args[] = {const_cast<char*>(ORVANE_FILE_WRITER_STRESS),
                          const_cast<char*>(folder.c_str()), const_cast<char*>(count.c_str()),
                          const_cast<char*>(seed_text.c_str()), nullptr};
    // Without the libraries the sanitizer builds preload into the test programs: the writer
    // draws nothing, and loading them in each of its many runs would cost most of the test's time.
    std::vector<char*> env;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "LD_PRELOAD=", 11) != 0) {
            env.push_back(*variable);
        }
    }
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, ORVANE_FILE_WRITER_STRESS, &actions, &attributes, args, env.data()) !=
        0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    *said = out[0];
    return pid;
}

// Whether the writer said "writing" within the time allowed.
bool Writing(int said) {
    pollfd wait = {said, POLLIN, 0};
    char text[16] = {};
    return poll(&wait, 1, 60000) == 1 && read(said, text, sizeof(text) - 1) > 0 &&
           std::strncmp(text, "writing", 7) == 0;
}

// The writer's status once it has ended, or -1 when it has not ended within the time allowed
// (it is then killed).
int EndOf(pid_t pid) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status;
}

// Why a file the writer put in place is not as it wrote it; empty when it is.
std::string Flaw(const std::string& name, const std::string& bytes) {
    if (name.size() < 7 || name[0] != 'f' || name.substr(name.size() - 4) != ".bin") {
        return "a file the writer never names";
    }
    uint64_t size = 0;
    if (bytes.size() < sizeof(size)) {
        return "cut short: " + std::to_string(bytes.size()) + " bytes";
    }
    std::memcpy(&size, bytes.data(), sizeof(size));
    if (size != bytes.size()) {
        return std::to_string(bytes.size()) + " bytes of " + std::to_string(size);
    }
    if (bytes.find_first_not_of(bytes.back(), sizeof(size)) != std::string::npos) {
        return "bytes of two writes";
    }
    return "";
}

TEST(ReplaceFileThreads, SignalsAtRandomMomentsLeaveNoNewFileAndNoFailure) {
    // Another seed, to run further by hand: ORVANE_STRESS_SEED=n.
    const char* given = std::getenv("ORVANE_STRESS_SEED");
    const unsigned seed = given != nullptr ? static_cast<unsigned>(std::atoi(given)) : 24;
    std::mt19937 random(seed);
    constexpr int kRuns = 60;
    constexpr int kThreads = 8;
    for (int run = 0; run < kRuns && !HasFailure(); ++run) {
        const int sig = kSignals[run % std::size(kSignals)];
        const unsigned writer_seed = random();
        const auto delay = std::chrono::microseconds(random() % 20000);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(run) + ": " +
                     sigabbrev_np(sig) + " after " + std::to_string(delay.count()) + " us");
        ScopedFolder folder;
        ScopedFolder logs;
        const std::string errors = logs.File("errors.txt");
        int said = -1;
        const pid_t pid = StartWriter(folder.path(), kThreads, writer_seed, errors, &said);
        ASSERT_GT(pid, 0) << "the writer did not start";
        const bool writing = Writing(said);
        close(said);
        if (writing) {
            std::this_thread::sleep_for(delay);
        }
        kill(pid, sig);
        const int status = EndOf(pid);
        ASSERT_TRUE(writing) << "the writer never wrote: " << ReadFile(errors);
        ASSERT_NE(status, -1) << "the writer did not end";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
            << "status " << status << ": " << ReadFile(errors);
        EXPECT_EQ(ReadFile(errors), "") << "a write cut short by the signal reported a failure";
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            const std::string flaw = Flaw(name, ReadFile(entry.path().string()));
            EXPECT_EQ(flaw, "") << name << " is left";
        }
    }
}

}  // namespace
