// Where an output file may not go although its folder takes new files: through a link another
// user planted in a sticky, world-writable folder, or into an append-only folder or file; and
// what a write that fails at the rename all the same says it left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/TestDirs.h"
#include "tool/FileReplace.h"

namespace {

using testing_support::Names;
using testing_support::ReadFile;
using testing_support::ScopedFolder;
using testing_support::WriteText;

// The system's rule (fs.protected_symlinks), whatever the machine's setting: in a sticky,
// world-writable folder only the follower's own links and the folder owner's are followed. The
// link names the user's notes; a link not followed leaves them as they were.
TEST(ReplaceFile, LinksInStickyWorldWritableFoldersAreFollowedAsTheSystemWould) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a link to another user needs root";
    }
    const uid_t me = geteuid();
    const uid_t other = 65534;
    struct Case {
        const char* name;
        mode_t shared_mode;  // of the folder the link lies in
        uid_t shared_owner;
        uid_t link_owner;
        bool chained;  // out.png, one's own link in a plain folder, names the shared link
        bool followed;
    };
    const Case kCases[] = {
        {"another user's link in a sticky, world-writable folder", 01777, me, other, false, false},
        {"the same reached through one's own link", 01777, me, other, true, false},
        {"one's own link there", 01777, me, me, false, true},
        {"the folder owner's link there", 01777, other, other, false, true},
        {"another user's link in a world-writable folder, not sticky", 0777, me, other, false,
         true},
        {"another user's link in a sticky folder others cannot write", 01755, me, other, false,
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScopedFolder home;
        const std::string shared = home.File("shared");
        const std::string notes = home.File("notes.txt");
        WriteText(notes, "notes");
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.shared_mode), 0);
        ASSERT_EQ(chown(shared.c_str(), c.shared_owner, static_cast<gid_t>(-1)), 0);
        const std::string planted = shared + "/out.png";
        std::filesystem::create_symlink(notes, planted);
        ASSERT_EQ(lchown(planted.c_str(), c.link_owner, static_cast<gid_t>(-1)), 0);
        std::string out = planted;
        if (c.chained) {
            out = home.File("out.png");
            std::filesystem::create_symlink(planted, out);
        }
        std::string why;
        const bool written = tool::ReplaceFile(out, {'n', 'e', 'w'}, &why);
        EXPECT_TRUE(std::filesystem::is_symlink(planted));
        if (c.followed) {
            EXPECT_TRUE(written) << why;
            EXPECT_EQ(ReadFile(notes), "new");
            continue;
        }
        const std::string reason =
            "the symbolic link " + planted + " is not followed: it lies in the sticky, " +
            "world-writable folder " + shared + " and belongs to user 65534, neither you (user " +
            std::to_string(me) + ") nor the folder's owner (user " + std::to_string(me) + ")";
        EXPECT_EQ(tool::FolderRefusal(out), reason);
        EXPECT_FALSE(written);
        EXPECT_EQ(why, reason);
        EXPECT_EQ(ReadFile(notes), "notes");
        EXPECT_EQ(Names(shared), std::set<std::string>{"out.png"});
    }
}

// Sets or clears the append-only attribute; false where the file system or the process cannot.
bool SetAppendOnly(const std::string& path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}

// A folder in /tmp whose attribute is cleared again before it is removed.
class AttributeFolder : public ScopedFolder {
  public:
    ~AttributeFolder() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path())) {
            SetAppendOnly(entry.path().string(), false);
        }
        SetAppendOnly(path(), false);
    }
};

// What makes a folder or file append-only (root, and a file system that keeps the attribute)
// may be missing; then the test says so.
#define SKIP_WITHOUT_APPEND_ONLY(path)                                                   \
    if (!SetAppendOnly(path, true)) {                                                    \
        GTEST_SKIP() << "cannot make " << path << " append-only (needs root and a file " \
                     << "system that keeps the attribute, such as ext4)";                \
    }

// A folder that takes new files but lets none be renamed or removed, and a file that cannot be
// replaced, are refused before any work.
TEST(ReplaceFile, AppendOnlyFoldersAndFilesAreRefused) {
    AttributeFolder folder;
    const std::string log = folder.File("log");
    std::filesystem::create_directory(log);
    WriteText(folder.File("kept.png"), "old");
    SKIP_WITHOUT_APPEND_ONLY(log);
    SKIP_WITHOUT_APPEND_ONLY(folder.File("kept.png"));
    const std::pair<std::string, std::string> kCases[] = {
        {log + "/out.png", "the folder " + log +
                               " is append-only: a new file in it can be neither renamed nor "
                               "removed"},
        {folder.File("kept.png"), "it is append-only: it cannot be replaced"},
    };
    for (const auto& [out, reason] : kCases) {
        SCOPED_TRACE(out);
        EXPECT_EQ(tool::FolderRefusal(out), reason);
        std::string why;
        EXPECT_FALSE(tool::ReplaceFile(out, {'n', 'e', 'w'}, &why));
        EXPECT_EQ(why, reason);
    }
    EXPECT_EQ(Names(log), std::set<std::string>{});
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"kept.png", "log"}));
    EXPECT_EQ(ReadFile(folder.File("kept.png")), "old");
}

std::string g_folder;

// A folder made append-only after the check, while the new file is written: the rename fails,
// the new file cannot be removed either, and the failure says so.
TEST(ReplaceFile, NewFileThatCannotBeRemovedIsNamed) {
    AttributeFolder folder;
    SKIP_WITHOUT_APPEND_ONLY(folder.path());
    SetAppendOnly(folder.path(), false);
    WriteText(folder.File("out.png"), "old");
    g_folder = folder.path();
    tool::SetWriteHookForTesting([] { SetAppendOnly(g_folder, true); });
    std::string why;
    const bool written = tool::ReplaceFile(folder.File("out.png"), {'n', 'e', 'w'}, &why);
    tool::SetWriteHookForTesting(nullptr);
    EXPECT_FALSE(written);
    std::set<std::string> left = Names(folder.path());
    left.erase("out.png");
    ASSERT_EQ(left.size(), 1u);
    const std::string new_file = *left.begin();
    EXPECT_EQ(why, "Operation not permitted while putting it in place; the file is left as it " +
                       std::string("was, and the new file ") + new_file +
                       " is left beside it: Operation not permitted removing it");
    EXPECT_EQ(ReadFile(folder.File("out.png")), "old");
    EXPECT_EQ(ReadFile(folder.File(new_file)), "new");
}

}  // namespace
