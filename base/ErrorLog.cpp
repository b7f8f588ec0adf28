#include "ErrorLog.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "Version.h"
#include "platform/Platform.h"
#include "platform/Win32.h"

namespace {

constexpr const wchar_t* kLogFolderName = L"Vantrel";
constexpr const wchar_t* kLogFileName = L"orvane_error_log.txt";

// The process-wide log stream. It stays open between lines and closes when the module unloads.
class LogStream {
  public:
    ~LogStream() { Close(); }

    bool is_open() const { return file_ != nullptr; }
    const std::wstring& path() const { return path_; }
    bool still_named() const { return platform::NamesOpenFile(file_, path_); }

    void Open(const std::wstring& path) {
        Close();
        path_ = path;
        file_ = platform::OpenForAppend(path);
    }
    void Close() {
        if (file_ != nullptr) {
            std::fclose(file_);  // a failed close changes nothing for the reopen that follows
            file_ = nullptr;
        }
    }
    // The whole line goes out in one write and unbuffered, so it is in the file when LogError
    // returns and lines of other processes never land inside it. A failed write closes the
    // stream, so that the next line starts from a fresh open.
    bool WriteLine(const std::string& bytes) {
        if (platform::WriteAtOnce(file_, bytes)) {
            return true;
        }
        Close();
        return false;
    }

  private:
    std::FILE* file_ = nullptr;
    std::wstring path_;
};

std::mutex log_mutex;
LogStream log_stream;

// The file holds one byte per character: U+0000..U+00FF as themselves, anything else as "?".
// Invalid UTF-8 has already become U+FFFD, so it lands as "?" too.
std::string ToLatin1(const std::string& utf8) {
    const std::wstring wide = platform::Utf8ToWide(utf8);
    std::string bytes;
    bytes.reserve(wide.size());
    for (wchar_t c : wide) {
        bytes += static_cast<unsigned long>(c) <= 0xFF ? static_cast<char>(c) : '?';
    }
    return bytes;
}

// The file is a text file: every line feed is written as carriage return and line feed, the
// message's own as well as the one that ends the line. A pair already in the message stays one.
std::string TextLine(const std::string& bytes) {
    std::string line;
    line.reserve(bytes.size() + 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
            line += '\r';
        }
        line += bytes[i];
    }
    line += "\r\n";
    return line;
}

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

std::wstring GetErrorLogPath(bool withFile) {
    PWSTR known = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &known))) {
        CoTaskMemFree(known);
        return {};
    }
    std::wstring folder =
        std::wstring(known) + PLATFORM_PATH_SEP_W + kLogFolderName + PLATFORM_PATH_SEP_W;
    CoTaskMemFree(known);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return {};
    }
    return withFile ? folder + kLogFileName : folder;
}

std::string LogError(const std::string& message, const PF_InData* /*in_data*/) {
    try {
        const std::wstring path = GetErrorLogPath(true);
        std::lock_guard<std::mutex> lock(log_mutex);
        // A file that was deleted, replaced, made read-only or moved to another folder is
        // reopened, so lines keep landing where the user looks for them.
        if (!log_stream.is_open() || log_stream.path() != path || _waccess(path.c_str(), 0) != 0 ||
            _waccess(path.c_str(), 2) != 0 || !log_stream.still_named()) {
            log_stream.Open(path);
        }
        if (!log_stream.is_open()) {
            return "Failed to open log file: " + platform::WideToUtf8(path);
        }
        if (message.empty()) {
            return {};
        }
        const std::string line =
            TimeStamp() + " - " + kProductName + " v" + kVersionText + ": " + message;
        if (!log_stream.WriteLine(TextLine(ToLatin1(line)))) {
            return "Failed to write log file: " + platform::WideToUtf8(path);
        }
        return {};
    } catch (...) {
        return "Failed to open log file: ";
    }
}

void ShellOpenPath(const std::wstring& path) {
    ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
