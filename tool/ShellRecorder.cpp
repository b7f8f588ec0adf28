/*
 * Routes desktop-open requests through a recording script while a command runs. The constructor
 * writes an `xdg-open` script into a fresh temporary folder, opens a pipe whose write end is also
 * placed on descriptor 9, and puts the folder first on PATH, keeping the old PATH in
 * ORVANE_OPENER_PATH for the script. Finish closes the tool's write ends, reads the pipe to its
 * end and splits it into one request per line. Restore undoes PATH, the descriptors and the
 * folder; both Finish and the destructor call it. A failed constructor step leaves ok_ false, so
 * Finish returns no requests.
 */
#include "ShellRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tool {

namespace {

// The descriptor the opener writes its request to; openers inherit it, the tool reads the pipe to
// its end once every holder has closed it.
constexpr int kRecordFd = 9;

// The script closes descriptor 9 before exec, so a long-running desktop opener does not hold the
// pipe open and stall Finish.
constexpr const char* kOpenerScript =
    "#!/bin/sh\n"
    "# Written by orvane-host: notes the request, then hands it to the desktop's opener.\n"
    "printf '%s\\n' \"$*\" >&9\n"
    "exec 9>&-\n"
    "PATH=$ORVANE_OPENER_PATH\n"
    "export PATH\n"
    "if command -v xdg-open >/dev/null 2>&1; then exec xdg-open \"$@\"; fi\n";

}  // namespace

ShellRecorder::ShellRecorder() {
    char pattern[] = "/tmp/orvane-host-open-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return;
    }
    folder_ = pattern;
    const std::string script = folder_ + "/xdg-open";
    std::FILE* file = std::fopen(script.c_str(), "w");
    if (file == nullptr) {
        return;
    }
    std::fputs(kOpenerScript, file);
    std::fclose(file);
    chmod(script.c_str(), 0700);
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of child processes. Only the copy dup2 puts on kRecordFd
    // lacks that flag, so openers inherit just that one.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    if (dup2(write_fd_, kRecordFd) != kRecordFd) {
        return;
    }
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    setenv("ORVANE_OPENER_PATH", old_path_.c_str(), 1);
    setenv("PATH", (folder_ + ":" + old_path_).c_str(), 1);
    ok_ = true;
}

ShellRecorder::~ShellRecorder() {
    Restore();
}

std::vector<std::string> ShellRecorder::Finish() {
    std::vector<std::string> requests;
    if (!ok_) {
        return requests;
    }
    // Read sees end of file only once every write end is closed, the tool's two included;
    // otherwise it blocks forever.
    close(kRecordFd);
    close(write_fd_);
    write_fd_ = -1;
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(read_fd_, buffer, sizeof(buffer))) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        requests.push_back(line);
    }
    Restore();
    return requests;
}

void ShellRecorder::Restore() {
    if (ok_) {
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("ORVANE_OPENER_PATH");
        ok_ = false;
    }
    if (write_fd_ >= 0) {
        close(kRecordFd);
        close(write_fd_);
        write_fd_ = -1;
    }
    if (read_fd_ >= 0) {
        close(read_fd_);
        read_fd_ = -1;
    }
    if (!folder_.empty()) {
        unlink((folder_ + "/xdg-open").c_str());
        rmdir(folder_.c_str());
        folder_.clear();
    }
}

}  // namespace tool
