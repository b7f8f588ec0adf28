/*
 * Drives LogError and GetErrorLogPath against a throwaway data home made by ScopedDataHome and
 * reads the log back as raw bytes. Lines splits the file on CRLF and MessageOf strips the time
 * stamp and product prefix that kLine expects, so each test compares only message text. The tests
 * cover creating the file, append order, remaking it after deletion or replacement, permission and
 * size-limit failures, byte encoding, line-end rewriting, links and pipes in the log's place, and
 * interleaving across processes and threads. The last test checks ShellOpenPath through the
 * platform's test hook.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "base/ErrorLog.h"
#include "platform/Platform.h"
#include "support/TestDirs.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScopedDataHome;

// Matches one whole log line: a date and time stamp, the fixed product and version prefix, then
// the message captured as group 1.
const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d - Orvane v1\.0\.2: (.*))");

// Splits on CRLF only, so a bare LF or CR stays inside a line. A tail with no CRLF is kept with a
// marker appended, which makes any exact message check fail; for example "a\r\nb" gives {"a",
// "b<no line end>"}, and an empty file gives no lines.
std::vector<std::string> Lines(const std::string& file_text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < file_text.size()) {
        const size_t end = file_text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(file_text.substr(at) + "<no line end>");
            break;
        }
        lines.push_back(file_text.substr(at, end - at));
        // Skips both bytes of the CRLF pair.
        at = end + 2;
    }
    return lines;
}

// A line that does not match comes back wrapped in a marker, so a failed comparison shows what was
// actually written.
std::string MessageOf(const std::string& line) {
    std::smatch m;
    return std::regex_match(line, m, kLine) ? m[1].str() : "<malformed: " + line + ">";
}

// GetErrorLogPath(false) gives the folder and GetErrorLogPath(true) gives the file; asking for the
// path is enough to create the folder.
TEST(ErrorLogPath, FolderAndFileUnderLocalAppData) {
    ScopedDataHome home;
    EXPECT_EQ(platform::WideToUtf8(GetErrorLogPath(false)), home.LogFolder());
    EXPECT_EQ(platform::WideToUtf8(GetErrorLogPath(true)), home.LogFile());
    EXPECT_TRUE(std::filesystem::is_directory(home.LogFolder()));
}

TEST(ErrorLog, FirstLineCreatesFolderAndFile) {
    ScopedDataHome home;
    // The folder is absent beforehand, so LogError must create the folder and the file; an empty
    // return string means success.
    ASSERT_FALSE(std::filesystem::exists(home.LogFolder()));
    EXPECT_EQ(LogError("Test Error", nullptr), "");
    const auto lines = Lines(ReadFile(home.LogFile()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(MessageOf(lines[0]), "Test Error");
}

TEST(ErrorLog, LinesAppendInCallOrder) {
    ScopedDataHome home;
    LogError("first", nullptr);
    LogError("second", nullptr);
    const auto lines = Lines(ReadFile(home.LogFile()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(MessageOf(lines[0]), "first");
    EXPECT_EQ(MessageOf(lines[1]), "second");
}

TEST(ErrorLog, EmptyMessageCreatesTheFileButWritesNothing) {
    ScopedDataHome home;
    // An empty message still opens and so creates the file, but appends nothing, not even a CRLF.
    EXPECT_EQ(LogError("", nullptr), "");
    EXPECT_TRUE(std::filesystem::exists(home.LogFile()));
    EXPECT_EQ(ReadFile(home.LogFile()), "");
}

TEST(ErrorLog, DeletedFileIsMadeAgain) {
    ScopedDataHome home;
    LogError("before", nullptr);
    // Removing the whole folder checks that LogError makes the folder again on the next call; the
    // earlier line goes with it.
    std::filesystem::remove_all(home.LogFolder());
    EXPECT_EQ(LogError("after", nullptr), "");
    const auto lines = Lines(ReadFile(home.LogFile()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(MessageOf(lines[0]), "after");
}

// A user who clears the log by deleting it while the effect keeps its stream open, and another
// program that then makes the file again: the next line goes into the new file, not the old one.
TEST(ErrorLog, ReplacedFileReceivesTheNextLine) {
    ScopedDataHome home;
    LogError("before", nullptr);
    // Removing and then writing the file gives a new file at the same path; the line written
    // before is gone, so only the new file's own line and the appended one remain.
    std::filesystem::remove(home.LogFile());
    { std::ofstream(home.LogFile(), std::ios::binary) << "new file\r\n"; }
    EXPECT_EQ(LogError("after", nullptr), "");
    const auto lines = Lines(ReadFile(home.LogFile()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "new file");
    EXPECT_EQ(MessageOf(lines[1]), "after");
}

TEST(ErrorLog, ReadOnlyFileIsReportedAndLeftAlone) {
    ScopedDataHome home;
    LogError("kept", nullptr);
    const std::string before = ReadFile(home.LogFile());
    // Mode 0444 makes opening for writing fail; the error string names the path and the file keeps
    // its earlier bytes.
    ASSERT_EQ(chmod(home.LogFile().c_str(), 0444), 0);
    EXPECT_EQ(LogError("dropped", nullptr), "Failed to open log file: " + home.LogFile());
    EXPECT_EQ(ReadFile(home.LogFile()), before);
    // Writable again: the next line lands.
    ASSERT_EQ(chmod(home.LogFile().c_str(), 0644), 0);
    EXPECT_EQ(LogError("back", nullptr), "");
    EXPECT_EQ(MessageOf(Lines(ReadFile(home.LogFile())).back()), "back");
}

TEST(ErrorLog, NoApplicationDataFolderGivesFailureWithoutPath) {
    ScopedDataHome home;
    // HOME is saved before being unset so it can be put back at the end; if it was not set, an
    // empty string is restored.
    const std::string old_home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    // With neither XDG_DATA_HOME nor HOME set there is no data folder: the path is empty and the
    // failure message ends right after the colon.
    EXPECT_EQ(platform::WideToUtf8(GetErrorLogPath(true)), "");
    EXPECT_EQ(LogError("nowhere", nullptr), "Failed to open log file: ");
    setenv("HOME", old_home.c_str(), 1);
}

TEST(ErrorLog, CharactersAreWrittenAsSingleBytes) {
    struct Case {
        std::string message;
        std::string bytes;
    };
    // Each message goes in as UTF-8 and comes out as single bytes: code points up to U+00FF become
    // one byte, and anything else, including invalid bytes or a cut-off sequence, becomes '?'.
    const Case cases[] = {
        {"caf\xC3\xA9", "caf\xE9"},                 // U+00E9 becomes the one byte 0xE9
        {"\xC3\xBF end", "\xFF end"},               // U+00FF, the last single-byte character
        {"euro \xE2\x82\xAC sign", "euro ? sign"},  // beyond U+00FF
        {"bad \xFF\xFE bytes", "bad ?? bytes"},     // not UTF-8 at all
        {"cut \xE2\x82", "cut ?"},                  // a sequence that ends too early
    };
    ScopedDataHome home;
    for (const Case& c : cases) {
        EXPECT_EQ(LogError(c.message, nullptr), "");
    }
    const auto lines = Lines(ReadFile(home.LogFile()));
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Only the tail of each line is compared, since the time stamp varies; the case index is
        // printed on a mismatch.
        EXPECT_EQ(line.substr(line.size() - cases[i].bytes.size()), cases[i].bytes) << i;
    }
}

// What the file holds after the time stamp and product prefix of its first line.
std::string AfterPrefix(const std::string& file_text) {
    // Searched for rather than matched with kLine, because these messages hold line breaks that
    // the line regex does not cross.
    const std::string prefix = " - Orvane v1.0.2: ";
    const size_t at = file_text.find(prefix);
    // Everything after the prefix is returned, including the CRLF LogError adds at the end, which
    // is why every expected value ends in \r\n.
    return at == std::string::npos ? "<no prefix: " + file_text + ">"
                                   : file_text.substr(at + prefix.size());
}

TEST(ErrorLog, EveryLineFeedIsWrittenAsCarriageReturnAndLineFeed) {
    struct Case {
        std::string message;
        std::string bytes;
    };
    // Every LF becomes CRLF, an existing CRLF stays one pair, a lone CR is left as it is, and one
    // CRLF is always added at the end, so a message ending in LF ends in two pairs.
    const Case cases[] = {
        {"two\nlines", "two\r\nlines\r\n"},
        {"ends in a break\n", "ends in a break\r\n\r\n"},  // as GL error entries do
        {"\nfirst", "\r\nfirst\r\n"},
        {"a\n\nb", "a\r\n\r\nb\r\n"},
        {"already\r\npaired", "already\r\npaired\r\n"},
        {"lone\rreturn", "lone\rreturn\r\n"},
    };
    for (const Case& c : cases) {
        // A fresh data home per case keeps the file to that one message.
        ScopedDataHome home;
        EXPECT_EQ(LogError(c.message, nullptr), "");
        EXPECT_EQ(AfterPrefix(ReadFile(home.LogFile())), c.bytes) << c.message;
    }
}

TEST(ErrorLog, LinksInPlaceOfTheFileOrFolderAreNotFollowed) {
    ScopedDataHome home;
    const std::string elsewhere = home.root() + "/elsewhere";
    ASSERT_TRUE(std::filesystem::create_directory(elsewhere));
    const std::string target = elsewhere + "/target.txt";
    { std::ofstream(target) << "precious"; }

    // The log file is a link to another file.
    LogError("", nullptr);
    // The empty LogError call has just made the folder and file; the file is then swapped for a
    // link to target, which the open must refuse while leaving target's contents as they were.
    std::filesystem::remove(home.LogFile());
    std::filesystem::create_symlink(target, home.LogFile());
    EXPECT_EQ(LogError("through the file link", nullptr),
              "Failed to open log file: " + home.LogFile());
    EXPECT_EQ(ReadFile(target), "precious");

    // The log folder is a link to another folder.
    std::filesystem::remove_all(home.LogFolder());
    // The log folder's path is replaced by a link to another folder; no log file may appear at the
    // link's destination.
    std::filesystem::create_directory_symlink(elsewhere, home.root() + "/Vantrel");
    EXPECT_EQ(LogError("through the folder link", nullptr),
              "Failed to open log file: " + home.LogFile());
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/orvane_error_log.txt"));

    // A pipe in the file's place is refused at once, not waited on.
    std::filesystem::remove(home.root() + "/Vantrel");
    // The real folder and file are made again before the file is swapped for a FIFO; opening a
    // FIFO for writing with no reader would block, so the test would hang unless the refusal comes
    // at once.
    LogError("", nullptr);
    std::filesystem::remove(home.LogFile());
    ASSERT_EQ(mkfifo(home.LogFile().c_str(), 0644), 0);
    EXPECT_EQ(LogError("into a pipe", nullptr), "Failed to open log file: " + home.LogFile());
}

TEST(ErrorLog, FailedWriteIsReportedWithThePathAndTheNextLineLands) {
    ScopedDataHome home;
    LogError("first", nullptr);
    // The current size becomes the soft RLIMIT_FSIZE, so the very next append goes past it.
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(home.LogFile()));
    // The file may not grow: the write fails instead of the process ending.
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default; ignoring it makes
    // the write return an error instead.
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_limit;
    limit.rlim_cur = size;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string result = LogError("does not fit", nullptr);
    // The limit and the handler are restored before any assertion, so a failing check cannot leave
    // the process unable to write.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(result, "Failed to write log file: " + home.LogFile());
    // The failed line leaves no bytes that break the parse and the next call writes normally, so
    // exactly two well-formed lines remain.
    EXPECT_EQ(LogError("second", nullptr), "");
    const auto lines = Lines(ReadFile(home.LogFile()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(MessageOf(lines[0]), "first");
    EXPECT_EQ(MessageOf(lines[1]), "second");
}

// Other processes (a second host, a render farm node on a shared folder) append to the same file:
// long lines from two processes never interleave.
TEST(ErrorLog, LongLinesOfTwoProcessesNeverInterleave) {
    ScopedDataHome home;
    constexpr int kLinesEach = 40;
    constexpr size_t kLength = 100000;  // far beyond any stream buffer
    pid_t children[2] = {};
    for (int c = 0; c < 2; ++c) {
        // Each child writes lines of its own letter and leaves with _exit, skipping the test
        // framework's exit handling in the forked copy.
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            const std::string message(kLength, static_cast<char>('a' + c));
            for (int i = 0; i < kLinesEach; ++i) {
                LogError(message, nullptr);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Both children must exit normally with status 0; a crash or signal in a child fails here.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto lines = Lines(ReadFile(home.LogFile()));
    ASSERT_EQ(lines.size(), 2u * kLinesEach);
    // The prefix length is taken from a sample of the same shape, which works because the stamp
    // has a fixed width.
    const size_t prefix = std::string("2026-01-01 00:00:00 - Orvane v1.0.2: ").size();
    for (const std::string& line : lines) {
        // std::regex recurses per character, too deep for lines this long: only the prefix.
        ASSERT_EQ(MessageOf(line.substr(0, prefix)), "");
        const std::string text = line.substr(prefix);
        ASSERT_EQ(text.size(), kLength);
        // A line made of one repeated letter shows that no bytes from the other process landed
        // inside it.
        EXPECT_EQ(text.find_first_not_of(text[0]), std::string::npos)
            << "a line holds parts of another";
    }
}

TEST(ErrorLog, ConcurrentThreadsNeverTearALine) {
    ScopedDataHome home;
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLinesEach; ++i) {
                LogError("thread " + std::to_string(t) + " line " + std::to_string(i), nullptr);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto lines = Lines(ReadFile(home.LogFile()));
    // Each thread numbers its lines, so besides the total count, the check that each thread's
    // numbers arrive as 0, 1, 2 and so on catches lost, doubled or reordered lines.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
    std::vector<int> next(kThreads, 0);
    // One digit is enough for the thread id because kThreads is 8.
    const std::regex message(R"(thread (\d) line (\d+))");
    for (const std::string& line : lines) {
        std::smatch m;
        const std::string text = MessageOf(line);
        ASSERT_TRUE(std::regex_match(text, m, message)) << line;
        const int t = std::stoi(m[1].str());
        EXPECT_EQ(std::stoi(m[2].str()), next[t]++) << "lines of one thread keep their order";
    }
}

TEST(ShellOpenPath, AsksTheShellToOpenThePath) {
    std::vector<std::pair<std::wstring, std::wstring>> opened;
    // The hook records the verb and the path instead of opening anything; it is cleared before the
    // assertions run.
    platform::SetShellOpenHookForTesting([&](const std::wstring& verb, const std::wstring& path) {
        opened.emplace_back(verb, path);
    });
    // A path with a space and a semicolon must reach the hook unchanged as a single argument.
    ShellOpenPath(L"/tmp/a file; rm -rf x");
    platform::SetShellOpenHookForTesting(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, L"open");
    EXPECT_EQ(opened[0].second, L"/tmp/a file; rm -rf x");
}

}  // namespace
