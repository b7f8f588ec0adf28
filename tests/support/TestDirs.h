// Test helpers: a private application-data folder per test, and reading files back.
#pragma once

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// A fresh temporary folder, removed with everything in it. A folder that cannot be made ends the
// test program: falling back to a shared folder would remove what is not ours.
class ScopedFolder {
  public:
    explicit ScopedFolder(const char* prefix = "orvane-test") {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~ScopedFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Points the user's local application-data folder at a fresh temporary folder for one test.
class ScopedDataHome {
  public:
    ScopedDataHome() : root_(folder_.path()) {
        const char* old = std::getenv("XDG_DATA_HOME");
        had_old_ = old != nullptr;
        old_ = had_old_ ? old : "";
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    ~ScopedDataHome() {
        if (had_old_) {
            setenv("XDG_DATA_HOME", old_.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        std::error_code ec;
        std::filesystem::permissions(LogFile(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

    const std::string& root() const { return root_; }
    std::string LogFolder() const { return root_ + "/Vantrel/"; }
    std::string LogFile() const { return LogFolder() + "orvane_error_log.txt"; }

  private:
    ScopedFolder folder_;
    std::string root_;
    std::string old_;
    bool had_old_ = false;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, hidden ones included.
inline std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The messages of the log lines written so far, without time stamp and product prefix.
inline std::vector<std::string> LogMessages(const ScopedDataHome& home) {
    const std::string text = ReadFile(home.LogFile());
    std::vector<std::string> messages;
    const std::string prefix = " - Orvane v1.0.2: ";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        const size_t p = line.find(prefix);
        messages.push_back(p == std::string::npos ? line : line.substr(p + prefix.size()));
        at = end + 2;
    }
    return messages;
}

}  // namespace testing_support
