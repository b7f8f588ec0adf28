#include "FileReplace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <set>
#include <system_error>

#include "PendingFiles.h"

namespace tool {

namespace {

void (*g_write_hook)() = nullptr;

std::string ErrorText(int err) {
    return std::generic_category().message(err);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// As many links in a chain as the system follows before it calls the chain a loop.
constexpr int kMaxLinks = 40;

// Why the symbolic link `link` (as lstat found it) is not followed: the system's own rule for
// links in sticky, world-writable folders such as /tmp (fs.protected_symlinks), which a link
// resolved here would otherwise escape, whatever that setting says: such a link is followed
// only when it is the follower's own or the folder owner's, so that no other user can plant one
// that turns a write into the replacement of the follower's file. Empty when it is followed.
std::string LinkRefusal(const std::string& link, const struct stat& st) {
    const std::string folder = FolderOf(link);
    struct stat dir = {};
    if (stat(folder.c_str(), &dir) != 0 ||
        (dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) || st.st_uid == geteuid() ||
        st.st_uid == dir.st_uid) {
        return "";
    }
    return "the symbolic link " + link + " is not followed: it lies in the sticky, " +
           "world-writable folder " + folder + " and belongs to user " + std::to_string(st.st_uid) +
           ", neither you (user " + std::to_string(geteuid()) + ") nor the folder's owner (user " +
           std::to_string(dir.st_uid) + ")";
}

// The file a write to `path` lands in: through symbolic links, the file they name, which need
// not exist yet (the write makes it, as a shell's redirection does). Returns why not when the
// links run in a loop or one is not to be followed; empty when `target` is found.
std::string Target(const std::string& path, std::string* target) {
    std::string p = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st = {};
        char link[PATH_MAX];
        ssize_t n = -1;
        // What cannot be looked up here, the checks that follow name.
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) ||
            (n = readlink(p.c_str(), link, sizeof(link))) <= 0) {
            *target = p;
            return "";
        }
        if (static_cast<size_t>(n) == sizeof(link)) {
            return ErrorText(ENAMETOOLONG);
        }
        if (std::string why = LinkRefusal(p, st); !why.empty()) {
            return why;
        }
        const std::string named(link, static_cast<size_t>(n));
        const size_t slash = p.rfind('/');
        p = named[0] == '/' || slash == std::string::npos ? named : p.substr(0, slash + 1) + named;
    }
    return "its symbolic links run in a loop";
}

// Whether the file or folder open as `fd` is append-only: a folder takes new files but lets
// none in it be renamed or removed, a file cannot be replaced. (An immutable one already fails
// the check for writing.) False where the file system keeps no such attribute.
bool AppendOnly(int fd) {
    int flags = 0;
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

std::string NewFileRefusal(const std::string& folder);

// Why a file cannot be written at `path`, with the file the write would land in.
std::string Refusal(const std::string& path, std::string* target) {
    if (std::string why = Target(path, target); !why.empty()) {
        return why;
    }
    const std::string folder = FolderOf(*target);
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
    // The write opens the folder to sync it once the file is in place.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return "the folder " + folder + " cannot be opened: " + ErrorText(errno);
    }
    const long name_max = fpathconf(dir, _PC_NAME_MAX);
    const bool append_only = AppendOnly(dir);
    close(dir);
    if (append_only) {
        return "the folder " + folder +
               " is append-only: a new file in it can be neither renamed nor removed";
    }
    // Root passes access() wherever the permissions are, also in a folder whose file system
    // makes no files (/proc): there a new file is made to find out (in a folder that lets it be
    // removed again: not an append-only one).
    if (geteuid() == 0) {
        if (std::string why = NewFileRefusal(folder); !why.empty()) {
            return why;
        }
    }
    const std::string name = NameOf(*target);
    if (name_max > 0 && name.size() > static_cast<size_t>(name_max)) {
        return "its name is " + std::to_string(name.size()) + " bytes long; the folder " + folder +
               " takes names of up to " + std::to_string(name_max) + " bytes";
    }
    if (stat(target->c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return "it is a folder";
        }
        // A new file takes the old one's place, which only a plain file can give up.
        if (!S_ISREG(st.st_mode)) {
            return "it is not a plain file";
        }
        if (access(target->c_str(), W_OK) != 0) {
            return "it cannot be overwritten: " + ErrorText(errno);
        }
        // Opened only for its attributes; one that cannot be opened so keeps them to itself.
        const int file = open(target->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        const bool append_only = file >= 0 && AppendOnly(file);
        if (file >= 0) {
            close(file);
        }
        if (append_only) {
            return "it is append-only: it cannot be replaced";
        }
    } else if (errno != ENOENT) {
        return ErrorText(errno);
    }
    return "";
}

// The new file's name: hidden, so no viewer or sequence pattern picks up half a file, and kept
// apart by the process id and a count from the frames other render threads or other runs write
// into the same folder. The old name is cut short where the whole would be longer than the
// folder takes.
std::string TempName(const std::string& name, unsigned count, size_t name_max) {
    const std::string tail = "." + std::to_string(getpid()) + "-" + std::to_string(count) + ".tmp";
    size_t keep = name.size();
    if (1 + keep + tail.size() > name_max) {
        keep = name_max > 1 + tail.size() ? name_max - 1 - tail.size() : 0;
        // Between characters, not inside one's UTF-8 bytes.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
            --keep;
        }
    }
    return "." + name.substr(0, keep) + tail;
}

// The new file beside the old one (so the rename stays within one file system) until it has
// taken the old one's place: listed from before it exists, so that a signal that ends the
// process removes it, and removed on every other way out.
class NewFile {
  public:
    NewFile(int dir, const std::string& name) {
        static std::atomic<unsigned> count{0};
        const long folder_max = fpathconf(dir, _PC_NAME_MAX);
        const size_t name_max = folder_max > 0 ? std::min<size_t>(folder_max, NAME_MAX) : NAME_MAX;
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp_ = TempName(name, count++, name_max);
            fd_ = MakePendingFile(dir, temp_.c_str(), &slot_);
            if (fd_ >= 0 || errno != EEXIST) {
                return;
            }
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (slot_ >= 0) {
            DropPendingFile(slot_);
        }
    }
    bool made() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& name() const { return temp_; }
    // A file system may report a failed write only when the file is closed.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }
    // Renamed to `name`: no longer this write's to remove. False with errno when it cannot be.
    bool Place(const std::string& name) {
        if (const int err = PlacePendingFile(slot_, name.c_str()); err != 0) {
            errno = err;
            return false;
        }
        slot_ = -1;
        return true;
    }
    // Removes the file; returns 0 or the error number of the removal, which leaves it there.
    int Drop() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        const int err = DropPendingFile(slot_);
        slot_ = -1;
        return err;
    }

  private:
    int fd_ = -1;
    int slot_ = -1;
    std::string temp_;
};

// Why no new file can be made in `folder`, found by making one and removing it again; empty
// when one can. A folder that took one is not tried again.
std::string NewFileRefusal(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::string> taking;
    const std::lock_guard<std::mutex> hold(lock);
    if (taking.count(folder) != 0) {
        return "";
    }
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return "the folder " + folder + " cannot be opened: " + ErrorText(errno);
    }
    std::string why;
    {
        NewFile file(dir, "probe");
        if (!file.made()) {
            why =
                "the folder " + folder + " takes no new files: " + ErrorText(errno) + " making one";
        }
    }
    close(dir);
    if (why.empty()) {
        taking.insert(folder);
    }
    return why;
}

class Folder {
  public:
    explicit Folder(const std::string& path)
        : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int fd() const { return fd_; }

  private:
    int fd_;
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
    std::string target;
    return Refusal(path, &target);
}

bool ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes,
                 std::string* why) {
    std::string target;
    *why = Refusal(path, &target);
    if (!why->empty()) {
        return false;
    }
    const std::string folder = FolderOf(target);
    const std::string name = NameOf(target);
    const Folder dir(folder);
    if (dir.fd() < 0) {
        *why = ErrorText(errno) + " opening the folder " + folder;
        return false;
    }
    struct stat old = {};
    const bool existed = fstatat(dir.fd(), name.c_str(), &old, 0) == 0;
    NewFile file(dir.fd(), name);
    if (!file.made()) {
        *why = ErrorText(errno) + " making a new file in " + folder;
        return false;
    }
    // A test interrupts the write here, with the new file's bytes written.
    const auto synced = [&file] {
        if (g_write_hook != nullptr) {
            g_write_hook();
        }
        return fsync(file.fd()) == 0;
    };
    const char* step = nullptr;
    if (existed && fchmod(file.fd(), old.st_mode & 0777) != 0) {
        step = "while giving it the old file's permissions";
    } else if (!WriteAll(file.fd(), bytes)) {
        step = "while writing";
    } else if (!synced()) {
        step = "while syncing";
    } else if (!file.Close()) {
        step = "while closing";
    } else if (!file.Place(name)) {
        step = "while putting it in place";
    }
    if (step != nullptr) {
        *why = ErrorText(errno) + " " + step + "; the file is left as it was";
        if (const int err = file.Drop(); err != 0) {
            *why += ", and the new file " + file.name() + " is left beside it: " + ErrorText(err) +
                    " removing it";
        }
        return false;
    }
    // The rename is on the disk only once the folder is.
    if (fsync(dir.fd()) != 0) {
        *why = ErrorText(errno) + " while syncing the folder " + folder +
               "; the new file is in place, but a crash may yet lose it";
        return false;
    }
    return true;
}

void SetWriteHookForTesting(void (*hook)()) {
    g_write_hook = hook;
}

}  // namespace tool
