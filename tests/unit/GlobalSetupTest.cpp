/*
 * Tests the global setup and setdown entry points. It checks where the blur library is looked for
 * and how GL texts are cut, then runs setup with the library present and absent, with handle
 * callbacks failing and with the handle suite missing. The fixture's SetUp makes the host report a
 * module path in the library's folder. RunSetup clears out_ and calls GlobalSetup. RunSetdown
 * hands the same global handle back in fresh out data, as a host would. The tests also check which
 * GL context is current before and after, and that the data home's log stays empty or gains
 * exactly one line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/Commands.h"
#include "frontend/GlobalSetup.h"
#include "gl/SceneWaits.h"
#include "platform/Win32.h"
#include "render/GLWorkLock.h"
#include "support/GLTestSupport.h"

namespace {

using testing_support::Contains;

TEST(GlobalSetupSteps, TheLibraryIsLookedForInTheModulesOwnFolderOnly) {
    // A folder of 1001 characters plus the module name still fits, while 1011 characters does not.
    // The two cases sit on either side of the limit.
    const std::string long_folder = "/" + std::string(1000, 'd');
    // Each pair holds the module path and the library path expected from it; an empty expected
    // path means no library path is given.
    const std::pair<std::string, std::string> cases[] = {
        {"/plug-ins/Orvane/Orvane.aex", "/plug-ins/Orvane/IrisBlurSDK.dll"},
        {"plug-ins/Orvane.aex", "plug-ins/IrisBlurSDK.dll"},
        {"/Orvane.aex", "/IrisBlurSDK.dll"},
        {"C:\\Plug-ins\\Orvane.aex", "C:\\Plug-ins/IrisBlurSDK.dll"},
        {"Orvane.aex", ""},  // no folder: never a search elsewhere
        {"", ""},
        {"/", ""},
        {long_folder + "/Orvane.aex", long_folder + "/IrisBlurSDK.dll"},
        {long_folder + std::string(10, 'd') + "/Orvane.aex", ""},  // does not fit
        {std::string(1024, 'x'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.substr(0, 60));
        EXPECT_EQ(IrisLibraryPath(c.first), c.second);
    }
}

TEST(GlobalSetupSteps, GLTextsKeepNinetyNineCharacters) {
    // A 150-character name keeps its first 99 characters, and a null source gives an empty text
    // rather than leaving the field as it was.
    char field[kGLTextSize];
    const std::string long_name(150, 'r');
    CopyGLText(field, long_name.c_str());
    EXPECT_EQ(std::string(field), long_name.substr(0, 99));
    CopyGLText(field, "4.5 (Core Profile) Mesa");
    EXPECT_STREQ(field, "4.5 (Core Profile) Mesa");
    CopyGLText(field, nullptr);
    EXPECT_STREQ(field, "");
}

// The module's path the host reports, chosen by the test.
std::string reported_path;
// Answers only the executable-path query. snprintf cuts reported_path to kModulePathSize bytes and
// always terminates it; any other query fails.
PF_Err ReportPath(PF_ProgPtr, PF_PlatDataID which, void* data) {
    if (which != PF_PlatData_EXE_FILE_PATH_DEPRECATED) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    std::snprintf(static_cast<char*>(data), kModulePathSize, "%s", reported_path.c_str());
    return PF_Err_NONE;
}
// Fails every platform-data query, for the case where the host cannot tell the module's path.
PF_Err FailPath(PF_ProgPtr, PF_PlatDataID, void*) {
    return PF_Err_BAD_CALLBACK_PARAM;
}

// Global setup and setdown called directly, with a host serving the suites.
class GlobalSetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string library = ORVANE_IRIS_LIBRARY_PATH;
        // The reported module sits in the folder of the library built for the tests, so setup
        // finds the library unless a test changes the path.
        reported_path = library.substr(0, library.rfind('/')) + "/Orvane.aex";
        host_.in_data().utils->get_platform_data = ReportPath;
    }
    PF_Err RunSetup() {
        // Cleared before each run so that flags, message and global handle from an earlier run
        // cannot carry over.
        out_ = PF_OutData{};
        return GlobalSetup(&host_.in_data(), &out_, nullptr, nullptr);
    }
    PF_Err RunSetdown() {
        PF_OutData out{};
        // Setdown receives fresh out data holding only the global handle from the last setup.
        out.global_data = out_.global_data;
        return GlobalSetdown(&host_.in_data(), &out, nullptr, nullptr);
    }
    RenderData* Global() {
        // Null when setup produced no handle; otherwise the handle is dereferenced to the global
        // block.
        return out_.global_data != nullptr ? static_cast<RenderData*>(*out_.global_data) : nullptr;
    }
    std::string Log() const { return testing_support::ReadFile(data_home_.LogFile()); }

    testing_support::ScopedDataHome data_home_;
    host::Host host_;
    PF_OutData out_{};
};

TEST_F(GlobalSetupTest, WithTheLibraryTheGlobalContextCompilesAndNamesItself) {
    for (const A_long appl_id : {PF_APPL_ID_AFTER_EFFECTS, PF_APPL_ID_PREMIERE}) {
        host_.in_data().appl_id = appl_id;
        ASSERT_EQ(RunSetup(), PF_Err_NONE);
        EXPECT_EQ(out_.my_version, 0x00081001u);
        // Only the out flags depend on the host id; the version and the second flags are the same
        // for both hosts.
        EXPECT_EQ(out_.out_flags, appl_id == PF_APPL_ID_PREMIERE ? 0x00200000 : 0x04008000);
        EXPECT_EQ(out_.out_flags2, 0x08201408);
        const RenderData* global = Global();
        ASSERT_NE(global, nullptr);
        ASSERT_TRUE(IsGLContextValid(global->gl_ctx));
        EXPECT_EQ(global->blur_ctx, nullptr);
        for (const ShaderProgram& p : global->programs) {
            EXPECT_TRUE(IsUsable(p));
        }
        EXPECT_TRUE(Contains(global->gl_version, "Mesa"));
        EXPECT_NE(global->gl_renderer[0], '\0');
        EXPECT_EQ(out_.return_msg[0], '\0');
        EXPECT_EQ(wglGetCurrentContext(), nullptr);  // none before, none after
        EXPECT_NE(GetModuleHandleA("IrisBlurSDK.dll"), nullptr);
        // The window is taken before setdown so the check below can see it has gone.
        const HWND window = global->gl_ctx->hwnd;

        EXPECT_EQ(RunSetdown(), PF_Err_NONE);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        EXPECT_EQ(host_.live_handles(), 0);
    }
    EXPECT_EQ(Log(), "");
}

// Here the renderer is llvmpipe: renders must take turns at GL work and wait for each scene,
// whatever was decided before.
TEST_F(GlobalSetupTest, TheGlobalContextsRendererDecidesWhetherRendersTakeTurns) {
    // The opposite decision is made first, so the checks below show that setup replaced it.
    DecideGLWorkSerialised("NVIDIA GeForce RTX 3080/PCIe/SSE2");
    DecideSceneWaits("NVIDIA GeForce RTX 3080/PCIe/SSE2");
    ASSERT_EQ(RunSetup(), PF_Err_NONE);
    ASSERT_NE(Global(), nullptr);
    EXPECT_EQ(GLWorkSerialised(), SerialisesGLWork(Global()->gl_renderer));
    EXPECT_TRUE(GLWorkSerialised()) << Global()->gl_renderer;
    EXPECT_TRUE(ScenesAreWaitedFor()) << Global()->gl_renderer;
    EXPECT_EQ(RunSetdown(), PF_Err_NONE);
}

TEST_F(GlobalSetupTest, TheContextCurrentBeforeIsCurrentAgainAfter) {
    // A context made current before setup plays the host's; setup must leave it current again.
    GLContext* hosts = CreateGLContext(nullptr);
    ASSERT_TRUE(IsGLContextValid(hosts));
    ASSERT_EQ(RunSetup(), PF_Err_NONE);
    EXPECT_TRUE(IsGLContextValid(Global()->gl_ctx));
    EXPECT_EQ(wglGetCurrentContext(), hosts->hglrc);
    EXPECT_EQ(RunSetdown(), PF_Err_NONE);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);  // setdown leaves none current
    DestroyGLContext(hosts);
}

TEST_F(GlobalSetupTest, WithoutTheLibrarySetupStillSucceeds) {
    const std::string tmp = data_home_.root();
    struct Case {
        const char* what;
        std::string path;
        bool fail_callback;
    };
    const Case cases[] = {
        {"folder without the library", tmp + "/Orvane.aex", false},
        {"path without a folder", "Orvane.aex", false},
        {"no path", "", false},
        {"host cannot tell", "", true},
    };
    // Counts the log lines expected so far: every setup without the library appends exactly one
    // line.
    int lines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported_path = c.path;
        host_.in_data().utils->get_platform_data = c.fail_callback ? FailPath : ReportPath;
        GLContext* hosts = CreateGLContext(nullptr);
        ASSERT_EQ(RunSetup(), PF_Err_NONE);
        // The message is set but the display-error flag is not, so setup reports success with only
        // a message.
        EXPECT_STREQ(out_.return_msg, "IrisBlurSDK DLL Cannot be Loaded!");
        EXPECT_EQ(out_.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
        ASSERT_NE(Global(), nullptr);
        EXPECT_EQ(Global()->gl_ctx, nullptr);
        EXPECT_STREQ(Global()->gl_version, "");
        EXPECT_STREQ(Global()->gl_renderer, "");
        EXPECT_EQ(wglGetCurrentContext(), hosts->hglrc);  // setup made no context
        const std::string log = Log();
        const std::string line = " - Orvane v1.0.2: IrisBlurSDK DLL Cannot be Loaded!\r\n";
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), ++lines);  // one line each time
        // The newest line must end the log exactly, CRLF included.
        EXPECT_EQ(log.rfind(line), log.size() - line.size()) << log;

        EXPECT_EQ(RunSetdown(), PF_Err_NONE);
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        EXPECT_EQ(host_.live_handles(), 0);
        DestroyGLContext(hosts);
    }
}

TEST_F(GlobalSetupTest, AGlobalHandleThatCannotBeHadFailsWithOutOfMemory) {
    for (const char* callback : {"host_new_handle", "host_lock_handle"}) {
        SCOPED_TRACE(callback);
        // Replaces the whole fault map, so only this one callback fails.
        host_.faults().failing_callbacks = {{callback, PF_Err_OUT_OF_MEMORY}};
        EXPECT_EQ(RunSetup(), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(out_.global_data, nullptr);
        EXPECT_EQ(host_.live_handles(), 0);
        EXPECT_EQ(out_.my_version, 0x00081001u);  // the version and flags come first
        EXPECT_EQ(out_.out_flags, 0x04008000);
    }
    host_.faults().failing_callbacks.clear();
    EXPECT_EQ(RunSetdown(), PF_Err_NONE);  // nothing to undo
    EXPECT_EQ(Log(), "");
}

// When the handle cannot be locked, setdown still returns no error but leaves the handle alive. A
// second setdown, with locking working again, frees it.
TEST_F(GlobalSetupTest, SetdownWhoseHandleCannotBeLockedLeavesIt) {
    ASSERT_EQ(RunSetup(), PF_Err_NONE);
    host_.faults().failing_callbacks = {{"host_lock_handle", PF_Err_OUT_OF_MEMORY}};
    EXPECT_EQ(RunSetdown(), PF_Err_NONE);
    EXPECT_EQ(host_.live_handles(), 1);
    host_.faults().failing_callbacks.clear();
    EXPECT_EQ(RunSetdown(), PF_Err_NONE);
    EXPECT_EQ(host_.live_handles(), 0);
}

// Without the handle suite, both entry points throw PF_Err instead of returning it; setdown throws
// even with no global handle to look at.
TEST_F(GlobalSetupTest, AMissingHandleSuiteIsThrownToTheDispatcher) {
    host_.faults().missing_suites.insert("PF Handle Suite");
    EXPECT_THROW(RunSetup(), PF_Err);
    PF_OutData out{};
    EXPECT_THROW(GlobalSetdown(&host_.in_data(), &out, nullptr, nullptr), PF_Err);
}

}  // namespace
