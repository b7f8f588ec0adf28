// The tool starts itself again with the allocator's huge pages asked for, and the programs it
// starts must still get the environment the user gave, entry for entry and in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/HugePages.h"

namespace {

using Entries = std::vector<std::string>;

// An environment as execve takes it, over copies the functions may rearrange.
struct Environment {
    explicit Environment(Entries given) : entries(std::move(given)) {
        for (std::string& entry : entries) {
            pointers.push_back(entry.data());
        }
        pointers.push_back(nullptr);
    }
    Entries Now() const {
        Entries now;
        for (char* const* p = pointers.data(); *p != nullptr; ++p) {
            now.emplace_back(*p);
        }
        return now;
    }
    Entries entries;
    std::vector<char*> pointers;
};

struct StartCase {
    const char* name;
    Entries given;
    Entries started;  // empty: not started again
};

std::ostream& operator<<(std::ostream& out, const StartCase& c) {
    return out << c.name;
}

class HugePagesStartTest : public testing::TestWithParam<StartCase> {};

TEST_P(HugePagesStartTest, StartsAgainWithTheSettingAndPutsTheUsersBack) {
    const StartCase& c = GetParam();
    Environment given(c.given);
    const Entries started = tool::HugePagesEnvironment(given.pointers.data());
    EXPECT_EQ(started, c.started);
    if (started.empty()) {
        return;
    }
    Environment again(started);
    EXPECT_TRUE(tool::RestoreGivenEnvironment(again.pointers.data()));
    EXPECT_EQ(again.Now(), c.given);
    // Put back, the environment is the user's: a tool started from there starts again.
    EXPECT_FALSE(tool::RestoreGivenEnvironment(again.pointers.data()));
    EXPECT_EQ(tool::HugePagesEnvironment(again.pointers.data()), c.started);
}

const StartCase kStartCases[] = {
    {"NoTunables",
     {"PATH=/bin", "HOME=/root"},
     {"PATH=/bin", "HOME=/root", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1",
      "ORVANE_GIVEN_NO_GLIBC_TUNABLES=1"}},
    {"TheUsersTunablesKeptInPlace",
     {"A=1", "GLIBC_TUNABLES=glibc.malloc.check=0", "B=2"},
     {"A=1", "GLIBC_TUNABLES=glibc.malloc.check=0:glibc.malloc.hugetlb=1", "B=2",
      "ORVANE_GIVEN_GLIBC_TUNABLES=glibc.malloc.check=0"}},
    {"EmptyTunables",
     {"GLIBC_TUNABLES="},
     {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1", "ORVANE_GIVEN_GLIBC_TUNABLES="}},
    {"AnEntryWithoutValueKept",
     {"ODD", "X=="},
     {"ODD", "X==", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1", "ORVANE_GIVEN_NO_GLIBC_TUNABLES=1"}},
    {"ASettingOfASimilarName",
     {"GLIBC_TUNABLES=glibc.malloc.hugetlbx=2"},
     {"GLIBC_TUNABLES=glibc.malloc.hugetlbx=2:glibc.malloc.hugetlb=1",
      "ORVANE_GIVEN_GLIBC_TUNABLES=glibc.malloc.hugetlbx=2"}},
    {"OnByAnyOtherValue",
     {"ORVANE_HUGE_PAGES=1"},
     {"ORVANE_HUGE_PAGES=1", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1",
      "ORVANE_GIVEN_NO_GLIBC_TUNABLES=1"}},
    {"TurnedOff", {"A=1", "ORVANE_HUGE_PAGES=0"}, {}},
    {"TurnedOffWithSpaces", {"ORVANE_HUGE_PAGES= \t0 "}, {}},
    {"TheUsersOwnHugePagesSetting", {"GLIBC_TUNABLES=glibc.malloc.hugetlb=0"}, {}},
    {"TheUsersOwnHugePagesSettingAmongOthers",
     {"GLIBC_TUNABLES=glibc.malloc.check=0:glibc.malloc.hugetlb=2:x=1"},
     {}},
    // Which of two would the loader read? The tool leaves them alone.
    {"TwoTunables", {"GLIBC_TUNABLES=a=1", "GLIBC_TUNABLES=b=2"}, {}},
    // A note the user set is theirs: kept, and nothing started again.
    {"TheUsersOwnNote", {"ORVANE_GIVEN_NO_GLIBC_TUNABLES=1"}, {}},
    {"TheUsersOwnNoteOfTunables", {"ORVANE_GIVEN_GLIBC_TUNABLES=x"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Environments, HugePagesStartTest, testing::ValuesIn(kStartCases),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

// Started again, only a note beside the setting the tool added is taken for the tool's own.
TEST(HugePagesRestoreTest, LeavesEnvironmentsTheToolDidNotMakeAlone) {
    const Entries cases[] = {
        {"PATH=/bin"},
        {"ORVANE_GIVEN_NO_GLIBC_TUNABLES=1"},
        {"ORVANE_GIVEN_NO_GLIBC_TUNABLES=1", "GLIBC_TUNABLES=glibc.malloc.check=0"},
        {"ORVANE_GIVEN_GLIBC_TUNABLES=a=1", "GLIBC_TUNABLES=glibc.malloc.hugetlb=0"},
        {"ORVANE_GIVEN_GLIBC_TUNABLES=a=1", "ORVANE_GIVEN_NO_GLIBC_TUNABLES=1",
         "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
        {"ORVANE_GIVEN_NO_GLIBC_TUNABLES=1", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1",
         "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
    };
    for (const Entries& entries : cases) {
        Environment environment(entries);
        EXPECT_FALSE(tool::RestoreGivenEnvironment(environment.pointers.data())) << entries.front();
        EXPECT_EQ(environment.Now(), entries);
    }
}

TEST(HugePagesConditionsTest, OnlyWhereTheKernelGivesThemWhenAskedAndTheAllocatorAsks) {
    EXPECT_TRUE(tool::KernelGivesHugePagesWhenAsked("always [madvise] never\n"));
    EXPECT_FALSE(tool::KernelGivesHugePagesWhenAsked("[always] madvise never\n"));
    EXPECT_FALSE(tool::KernelGivesHugePagesWhenAsked("always madvise [never]\n"));
    EXPECT_FALSE(tool::KernelGivesHugePagesWhenAsked(""));
    for (const char* version : {"2.35", "2.36", "2.41", "3.0"}) {
        EXPECT_TRUE(tool::AllocatorTakesHugePages(version)) << version;
    }
    for (const char* version : {"2.34", "2.9", "1.99", "2", "", "stable"}) {
        EXPECT_FALSE(tool::AllocatorTakesHugePages(version)) << version;
    }
}

}  // namespace
