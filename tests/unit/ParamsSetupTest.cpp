/*
 * Tests three platform and parameter helpers: how a Windows build number becomes a release name,
 * the build number's fallback when its module is absent, and how AddParamRow hands one parameter
 * row to the host. The AddParamRow tests route the host's add_param and strcpy callbacks through a
 * fixture-owned RecordingHost, reached by a global pointer that SetUp sets and TearDown clears.
 * Each recorded definition is a copy, so a test can inspect the name and the field after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/ParamsSetup.h"
#include "platform/Win32.h"

namespace {

TEST(WindowsNameFromBuild, NamesTheReleaseAndAppendsTheBuild) {
    // The cases sit on both sides of each cut: 22000 and 21999 for Win 11, 19041 and 19040 for Win
    // 10. 0 and the largest uint32_t show that the number is appended unchanged at both ends.
    const std::pair<uint32_t, const char*> cases[] = {
        {22631, "Win 11 22631"},  {22000, "Win 11 22000"},
        {21999, "Win 10 21999"},  {19041, "Win 10 19041"},
        {19040, "Win 8.1 19040"}, {9600, "Win 8.1 9600"},
        {0, "Win 8.1 0"},         {4294967295u, "Win 11 4294967295"},
    };
    for (const auto& [build, name] : cases) {
        EXPECT_EQ(WindowsNameFromBuild(build), name) << build;
    }
}

TEST(WindowsBuildNumber, IsZeroWithoutNtdll) {
    // This assertion is the precondition. The module is not loaded in this process, so the lookup
    // fails and the build number must come back as 0.
    ASSERT_EQ(GetModuleHandleW(L"ntdll.dll"), nullptr);
    EXPECT_EQ(WindowsBuildNumber(), 0u);
}

// A host that keeps what it is given and copies strings as the real one does: without a bound.
struct RecordingHost {
    std::vector<PF_ParamDef> added;
    int strcpy_calls = 0;
};
// The callbacks are plain function pointers with no context argument, so they reach the fixture's
// host only through this pointer.
RecordingHost* recording = nullptr;

PF_Err RecordAdd(PF_ProgPtr, PF_ParamIndex index, PF_ParamDefPtr def) {
    // Every row is expected to be appended, never inserted at an index.
    EXPECT_EQ(index, -1);
    recording->added.push_back(*def);
    return PF_Err_NONE;
}

A_char* RecordStrcpy(A_char* dest, const A_char* src) {
    ++recording->strcpy_calls;
    return std::strcpy(dest, src);
}

class AddParamRowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recording = &host_;
        utils_.ansi.strcpy = RecordStrcpy;
        in_data_.inter.add_param = RecordAdd;
        in_data_.utils = &utils_;
    }
    void TearDown() override { recording = nullptr; }

    RecordingHost host_;
    PF_UtilCallbacks utils_{};
    PF_InData in_data_{};
};

TEST_F(AddParamRowTest, LongNamesAreCutToTheField) {
    const std::string long_name(40, 'n');
    // A 40-character name comes back as its first 31 characters, whichever way the row copies it.
    const std::string cut(31, 'n');
    struct Case {
        int index;
        int strcpy_calls;  // float-slider names go through the host's copy
    };
    // Only the float-slider row copies its name through the host's strcpy. The other three must
    // cut and copy it without that call.
    for (const Case c : {Case{PARAM_RADIUS, 1}, Case{PARAM_GET_SUPPORT, 0},
                         Case{PARAM_IRIS_ITERATIONS, 0}, Case{PARAM_GL_VERSION_GROUP, 0}}) {
        SCOPED_TRACE(c.index);
        // The host is reset for each case, so the size and call count are per row.
        host_ = RecordingHost{};
        ASSERT_EQ(AddParamRow(&in_data_, ParamRowAt(c.index), long_name.c_str()), PF_Err_NONE);
        ASSERT_EQ(host_.added.size(), 1u);
        const PF_ParamDef& def = host_.added[0];
        EXPECT_EQ(std::string(def.name), cut);
        EXPECT_EQ(def.flags, ParamRowAt(c.index).flags);  // the field after the name is intact
        EXPECT_EQ(host_.strcpy_calls, c.strcpy_calls);
    }
}

TEST_F(AddParamRowTest, RowNameUnlessOneIsGiven) {
    ASSERT_EQ(AddParamRow(&in_data_, ParamRowAt(PARAM_EXPOSURE)), PF_Err_NONE);
    ASSERT_EQ(AddParamRow(&in_data_, ParamRowAt(PARAM_LOGO)), PF_Err_NONE);
    ASSERT_EQ(AddParamRow(&in_data_, ParamRowAt(PARAM_MAIN_GROUP), "Other"), PF_Err_NONE);
    ASSERT_EQ(host_.added.size(), 3u);
    EXPECT_STREQ(host_.added[0].name, "Exposure");
    // The logo row has no name of its own. With no name passed, the definition keeps an empty one.
    EXPECT_STREQ(host_.added[1].name, "");  // a run-time name that was not given
    EXPECT_STREQ(host_.added[2].name, "Other");
}

}  // namespace
