// Where an output file may not go although its folder takes new files: into an append-only
// folder or file; and what a write that fails at the rename all the same says it left.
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

#include "host/FileReplace.h"
#include "support/TestDirs.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScopedFolder;

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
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
