// Output files written whole or not at all: a signal in the middle of a write leaves no piece of
// the new file, names as long as the folder takes are written, and symbolic links are followed
// by one rule.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/TestDirs.h"
#include "tool/FileReplace.h"

namespace {

using testing_support::Names;
using testing_support::ReadFile;
using testing_support::ScopedFolder;
using testing_support::WriteText;

// Large enough to be a sizeable piece of a picture when it is cut short.
const std::vector<unsigned char> kNewBytes(2 << 20, 0x5A);

// Every signal whose default is to end the process, but SIGKILL, SIGXFSZ (ignored: see below)
// and those that report the process's own fault.
const int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2,
                        SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
const std::vector<int> kEndingSignals = [] {
    std::vector<int> signals(std::begin(kSignals), std::end(kSignals));
    signals.insert(signals.end(), {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX});
    return signals;
}();

// The signal the write hook sends; set in the child of a death test before it writes.
int g_signal = 0;
std::atomic<int> g_writers_waiting{0};
int g_writers = 0;

// In the child: the process starts with the signals' default actions, whatever the test runner
// left, and the write is interrupted once the new file holds its bytes.
void WriteInterrupted(const std::string& path, int sig) {
    for (const int s : kEndingSignals) {
        signal(s, SIG_DFL);
    }
    // SIGQUIT and SIGXCPU end the child without a core file.
    prctl(PR_SET_DUMPABLE, 0);
    g_signal = sig;
    tool::SetWriteHookForTesting([] { raise(g_signal); });
    std::string why;
    tool::ReplaceFile(path, kNewBytes, &why);
    std::exit(0);
}

// The folder a death test writes in. The child runs the test again from its start in a process
// of its own (the "threadsafe" style: the test program may have threads, and ThreadSanitizer
// lets no process that forked with threads start new ones), so it finds the parent's folder
// through the environment instead of making one.
class DeathTestFolder {
  public:
    DeathTestFolder() {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* parents = std::getenv(kVariable)) {
            path_ = parents;
            return;
        }
        folder_ = std::make_unique<ScopedFolder>();
        path_ = folder_->path();
        setenv(kVariable, path_.c_str(), 1);
    }
    ~DeathTestFolder() {
        if (folder_) {
            unsetenv(kVariable);
        }
    }
    DeathTestFolder(const DeathTestFolder&) = delete;
    DeathTestFolder& operator=(const DeathTestFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    static constexpr const char* kVariable = "ORVANE_DEATH_TEST_FOLDER";
    std::unique_ptr<ScopedFolder> folder_;
    std::string path_;
};

class ReplaceFileSignal : public testing::TestWithParam<int> {};

TEST_P(ReplaceFileSignal, RemovesTheNewFileAndEndsAsTheSignalAsks) {
    const int sig = GetParam();
    const DeathTestFolder folder;
    const std::string out = folder.File("out.png");
    WriteText(out, "old picture");
    EXPECT_EXIT(WriteInterrupted(out, sig), testing::KilledBySignal(sig), "");
    EXPECT_EQ(Names(folder.path()), std::set<std::string>{"out.png"});
    EXPECT_EQ(ReadFile(out), "old picture");
}

INSTANTIATE_TEST_SUITE_P(Signals, ReplaceFileSignal, testing::ValuesIn(kEndingSignals),
                         [](const testing::TestParamInfo<int>& info) {
                             const char* name = sigabbrev_np(info.param);
                             return name != nullptr ? std::string(name)
                                                    : "RT" + std::to_string(info.param);
                         });

// Several render threads in the middle of their writes when the signal comes: every new file
// goes, whichever thread the signal lands on.
void WriteOnThreadsInterrupted(const std::string& folder, int sig) {
    for (const int s : kSignals) {
        signal(s, SIG_DFL);
    }
    g_signal = sig;
    g_writers = 4;
    tool::SetWriteHookForTesting([] {
        if (++g_writers_waiting == g_writers) {
            kill(getpid(), g_signal);
        }
        for (;;) {
            pause();
        }
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < g_writers; ++i) {
        threads.emplace_back([&folder, i] {
            std::string why;
            tool::ReplaceFile(folder + "/frame." + std::to_string(i) + ".png", kNewBytes, &why);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::exit(0);
}

TEST(ReplaceFileThreads, SignalRemovesTheNewFilesOfEveryThread) {
    const DeathTestFolder folder;
    std::set<std::string> old_files;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "frame." + std::to_string(i) + ".png";
        WriteText(folder.File(name), "old frame");
        old_files.insert(name);
    }
    EXPECT_EXIT(WriteOnThreadsInterrupted(folder.path(), SIGINT), testing::KilledBySignal(SIGINT),
                "");
    EXPECT_EQ(Names(folder.path()), old_files);
    for (const std::string& name : old_files) {
        EXPECT_EQ(ReadFile(folder.File(name)), "old frame") << name;
    }
}

// Past the file-size limit a write fails as on a full disk, with the reason, instead of the
// limit's signal ending the process with the new file left behind.
void WriteBeyondTheSizeLimit(const std::string& path) {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit = {64 << 10, 64 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const bool written = tool::ReplaceFile(path, kNewBytes, &why);
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(written ? 1 : 0);
}

TEST(ReplaceFile, WriteBeyondTheFileSizeLimitFailsWithTheReason) {
    const DeathTestFolder folder;
    const std::string out = folder.File("out.png");
    WriteText(out, "old picture");
    EXPECT_EXIT(WriteBeyondTheSizeLimit(out), testing::ExitedWithCode(0),
                "^File too large while writing; the file is left as it was\n$");
    EXPECT_EQ(Names(folder.path()), std::set<std::string>{"out.png"});
    EXPECT_EQ(ReadFile(out), "old picture");
}

// A name as long as the folder takes is written (its new file's name is cut to fit), one byte
// more is refused before any work with the reason.
TEST(ReplaceFile, NamesAsLongAsTheFolderTakes) {
    ScopedFolder folder;
    const long name_max = pathconf(folder.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(name_max, 12);
    const std::string e_acute = "\xc3\xa9";
    std::string wide;
    while (wide.size() + e_acute.size() + 4 <= static_cast<size_t>(name_max)) {
        wide += e_acute;
    }
    const std::vector<std::string> kWritten = {
        std::string(name_max - 12, 'a') + ".png",
        std::string(name_max - 4, 'b') + ".png",
        wide + ".png",
    };
    for (const std::string& name : kWritten) {
        SCOPED_TRACE(name.size());
        EXPECT_EQ(tool::FolderRefusal(folder.File(name)), "");
        std::string why;
        EXPECT_TRUE(tool::ReplaceFile(folder.File(name), {'n', 'e', 'w'}, &why)) << why;
        EXPECT_EQ(ReadFile(folder.File(name)), "new");
    }
    const std::string too_long = folder.File(std::string(name_max - 3, 'c') + ".png");
    const std::string reason = "its name is " + std::to_string(name_max + 1) + " bytes long; the " +
                               "folder " + folder.path() + " takes names of up to " +
                               std::to_string(name_max) + " bytes";
    EXPECT_EQ(tool::FolderRefusal(too_long), reason);
    std::string why;
    EXPECT_FALSE(tool::ReplaceFile(too_long, {'n'}, &why));
    EXPECT_EQ(why, reason);
    EXPECT_EQ(Names(folder.path()), std::set<std::string>(kWritten.begin(), kWritten.end()));
}

// Through symbolic links the file they name is written, made when it does not exist yet, as a
// shell's redirection does; links that run in a loop are refused before any work.
TEST(ReplaceFile, SymbolicLinksAreFollowedToTheFileTheyName) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // link, what it names
        const char* written;  // the file that gets the bytes; null: refused
    };
    const Case kCases[] = {
        {"to a file", {{"out.png", "old.png"}}, "old.png"},
        {"to a file in another folder", {{"out.png", "sub/old.png"}}, "sub/old.png"},
        {"dangling", {{"out.png", "new.png"}}, "new.png"},
        {"dangling into a folder", {{"out.png", "sub/new.png"}}, "sub/new.png"},
        {"a chain",
         {{"out.png", "a.png"}, {"a.png", "sub/b.png"}, {"sub/b.png", "c.png"}},
         "sub/c.png"},
        {"to itself", {{"out.png", "out.png"}}, nullptr},
        {"in a ring", {{"out.png", "a.png"}, {"a.png", "out.png"}}, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScopedFolder folder;
        std::filesystem::create_directory(folder.File("sub"));
        WriteText(folder.File("old.png"), "old");
        WriteText(folder.File("sub/old.png"), "old");
        for (const auto& [link, named] : c.links) {
            std::filesystem::create_symlink(named, folder.File(link));
        }
        const std::set<std::string> before = Names(folder.path());
        std::string why;
        const bool written = tool::ReplaceFile(folder.File("out.png"), {'n', 'e', 'w'}, &why);
        if (c.written == nullptr) {
            EXPECT_FALSE(written);
            EXPECT_EQ(why, "its symbolic links run in a loop");
            EXPECT_EQ(tool::FolderRefusal(folder.File("out.png")), why);
            EXPECT_EQ(Names(folder.path()), before);
            continue;
        }
        EXPECT_TRUE(written) << why;
        EXPECT_EQ(ReadFile(folder.File(c.written)), "new");
        // The links stay links.
        for (const auto& [link, named] : c.links) {
            EXPECT_TRUE(std::filesystem::is_symlink(folder.File(link))) << link;
        }
        for (const std::string& name : Names(folder.path() + "/sub")) {
            EXPECT_NE(name[0], '.') << name;
        }
        std::set<std::string> expected = before;
        if (std::string(c.written).find('/') == std::string::npos) {
            expected.insert(c.written);
        }
        EXPECT_EQ(Names(folder.path()), expected);
    }
}

}  // namespace
