#include "FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

namespace tool {

namespace {

std::string ErrorText(int err) {
    return std::generic_category().message(err);
}

// The file a write to `path` lands in: through a symbolic link, the file it names.
std::string Target(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The new file lives beside the old one, so the rename stays within one file system. Hidden,
// so no viewer or sequence pattern picks up half a file; the process id and a count keep apart
// the frames other render threads or other runs write into the same folder.
int CreateBeside(const std::string& target, std::string* temp) {
    static std::atomic<unsigned> count{0};
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = folder + "." + name + "." + std::to_string(getpid()) + "-" +
                std::to_string(count++) + ".tmp";
        const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// The new file until it has taken the old one's place: closed and removed on every way out.
class NewFile {
  public:
    NewFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (!kept_) {
            unlink(path_.c_str());
        }
    }
    int fd() const { return fd_; }
    // A file system may report a failed write only when the file is closed.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }
    void Keep() { kept_ = true; }

  private:
    int fd_;
    std::string path_;
    bool kept_ = false;
};

bool WriteAll(int fd, const std::vector<unsigned char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string FolderRefusal(const std::string& path) {
    const std::string target = Target(path);
    const std::string folder = FolderOf(target);
    struct stat st = {};
    if (stat(folder.c_str(), &st) != 0) {
        return errno == ENOENT ? "the folder " + folder + " does not exist"
                               : "the folder " + folder + ": " + ErrorText(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return folder + " is not a folder";
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return "the folder " + folder + " takes no new files: " + ErrorText(errno);
    }
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return "it is a folder";
        }
        // A new file takes the old one's place, which only a plain file can give up.
        if (!S_ISREG(st.st_mode)) {
            return "it is not a plain file";
        }
        if (access(target.c_str(), W_OK) != 0) {
            return "it cannot be overwritten: " + ErrorText(errno);
        }
    }
    return "";
}

bool ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes,
                 std::string* why) {
    *why = FolderRefusal(path);
    if (!why->empty()) {
        return false;
    }
    const std::string target = Target(path);
    struct stat old = {};
    const bool existed = stat(target.c_str(), &old) == 0;
    std::string temp;
    const int fd = CreateBeside(target, &temp);
    if (fd < 0) {
        *why = ErrorText(errno) + " making a new file in " + FolderOf(target);
        return false;
    }
    NewFile file(fd, temp);
    const char* step = nullptr;
    if (existed && fchmod(file.fd(), old.st_mode & 0777) != 0) {
        step = "while giving it the old file's permissions";
    } else if (!WriteAll(file.fd(), bytes)) {
        step = "while writing";
    } else if (fsync(file.fd()) != 0) {
        step = "while syncing";
    } else if (!file.Close()) {
        step = "while closing";
    } else if (rename(temp.c_str(), target.c_str()) != 0) {
        step = "while putting it in place";
    }
    if (step != nullptr) {
        *why = ErrorText(errno) + " " + step + "; the file is left as it was";
        return false;
    }
    file.Keep();
    return true;
}

}  // namespace tool
