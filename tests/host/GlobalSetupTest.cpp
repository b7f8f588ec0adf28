#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/Params.h"
#include "gl/GLContext.h"
#include "render/RenderData.h"
#include "support/DamagedElf.h"
#include "support/HostFixture.h"
#include "support/RenderFixture.h"

namespace {

using testing_support::HostTest;

class GlobalSetupTest : public HostTest {
  protected:
    const RenderData* Global() {
        const PF_Handle handle = h().out_data().global_data;
        return handle != nullptr ? static_cast<const RenderData*>(*handle) : nullptr;
    }
    std::string Name(int index) { return h().params().at(index).name; }
};

TEST_F(GlobalSetupTest, TheLibraryBesideTheModuleOpensTheGate) {
    // None when this test runs alone; a render thread's when a render ran before on this thread.
    const EGLContext before = eglGetCurrentContext();
    ASSERT_EQ(h().Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    const RenderData* global = Global();
    ASSERT_NE(global, nullptr);
    ASSERT_NE(global->gl_ctx, nullptr);
    EXPECT_NE(global->gl_ctx->hglrc, nullptr);
    for (const ShaderProgram& p : global->programs) {
        EXPECT_TRUE(p.ok && p.program != 0);
    }
    const std::string version = global->gl_version;
    const std::string renderer = global->gl_renderer;
    EXPECT_FALSE(version.empty());
    EXPECT_FALSE(renderer.empty());
    EXPECT_STREQ(h().out_data().return_msg, "");
    EXPECT_EQ(eglGetCurrentContext(), before);

    ASSERT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    EXPECT_EQ(Name(PARAM_GET_SUPPORT), renderer.substr(0, 31));
    EXPECT_EQ(Name(PARAM_GL_VERSION_GROUP), version.substr(0, 31));

    EXPECT_EQ(h().Send(PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
    EXPECT_EQ(h().live_handles(), 0);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_TRUE(LogMessages().empty());
    EXPECT_EQ(h().outstanding_suites(), 0);
}

// The module alone in a folder of its own: the effect still sets up and lists its parameters.
TEST_F(GlobalSetupTest, WithoutTheLibraryTheEffectStillSetsUp) {
    const std::filesystem::path folder = data_home_.root() + "/plug-in";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ORVANE_MODULE_PATH, folder / "Orvane.aex");
    host_.reset();
    host_ = std::make_unique<host::Host>((folder / "Orvane.aex").string());
    ASSERT_TRUE(h().loaded()) << h().load_error();

    ASSERT_EQ(h().Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    EXPECT_STREQ(h().out_data().return_msg, "IrisBlurSDK DLL Cannot be Loaded!");
    EXPECT_EQ(h().out_data().out_flags, 0x04008000);  // the message is kept, not shown
    ASSERT_NE(Global(), nullptr);
    EXPECT_EQ(Global()->gl_ctx, nullptr);
    EXPECT_STREQ(Global()->gl_version, "");
    EXPECT_STREQ(Global()->gl_renderer, "");
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"IrisBlurSDK DLL Cannot be Loaded!"});

    ASSERT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    EXPECT_EQ(h().out_data().num_params, 159);
    EXPECT_EQ(Name(PARAM_GET_SUPPORT), "NULL");
    EXPECT_EQ(Name(PARAM_GL_VERSION_GROUP), "");

    EXPECT_EQ(h().Send(PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
    EXPECT_EQ(h().live_handles(), 0);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_EQ(LogMessages().size(), 1u);
}

// A damaged library beside the module is refused as a missing one is, where the loader would
// have died of it (SIGBUS on a cut-off copy, SIGSEGV on a damaged header), or waited forever.
TEST_F(GlobalSetupTest, ADamagedLibraryIsTakenForAMissingOne) {
    const std::filesystem::path folder = data_home_.root() + "/plug-in";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ORVANE_MODULE_PATH, folder / "Orvane.aex");
    const std::string module = ORVANE_MODULE_PATH;
    const testing_support::ElfBytes good =
        testing_support::ReadElf(module.substr(0, module.rfind('/')) + "/IrisBlurSDK.dll");
    size_t setups = 0;
    for (const testing_support::ElfDamage& d : testing_support::LoaderKillingDamages()) {
        SCOPED_TRACE(d.what);
        testing_support::ElfBytes bytes = good;
        d.damage(bytes);
        if (bytes == good) {
            continue;
        }
        testing_support::WriteElf((folder / "IrisBlurSDK.dll").string(), bytes);
        host_.reset();
        host_ = std::make_unique<host::Host>((folder / "Orvane.aex").string());
        ASSERT_TRUE(h().loaded()) << h().load_error();

        ASSERT_EQ(h().Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_STREQ(h().out_data().return_msg, "IrisBlurSDK DLL Cannot be Loaded!");
        ASSERT_NE(Global(), nullptr);
        EXPECT_EQ(Global()->gl_ctx, nullptr);
        EXPECT_EQ(LogMessages().size(), ++setups);
        EXPECT_EQ(h().Send(PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
    }
    // So is a FIFO, a device or a folder in its place, at once.
    const testing_support::HangGuard guard;
    for (const std::string& other : testing_support::NotRegularFiles(data_home_.root())) {
        SCOPED_TRACE(other);
        std::filesystem::remove_all(folder / "IrisBlurSDK.dll");
        std::filesystem::create_symlink(other, folder / "IrisBlurSDK.dll");
        host_.reset();
        host_ = std::make_unique<host::Host>((folder / "Orvane.aex").string());
        ASSERT_TRUE(h().loaded()) << h().load_error();
        ASSERT_EQ(h().Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_STREQ(h().out_data().return_msg, "IrisBlurSDK DLL Cannot be Loaded!");
        EXPECT_EQ(LogMessages().size(), ++setups);
        EXPECT_EQ(h().Send(PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
    }
}

TEST_F(GlobalSetupTest, AHostThatCannotGiveAHandleGetsOutOfMemory) {
    for (const char* callback : {"host_new_handle", "host_lock_handle"}) {
        SCOPED_TRACE(callback);
        h().faults().failing_callbacks = {{callback, PF_Err_OUT_OF_MEMORY}};
        EXPECT_EQ(h().Send(PF_Cmd_GLOBAL_SETUP), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(h().out_data().global_data, nullptr);
        EXPECT_EQ(h().live_handles(), 0);
    }
    EXPECT_TRUE(LogMessages().empty());  // out of memory is the host's to tell
}

// The driver's settings are the user's: global setup and a render leave LP_NUM_THREADS (the
// number of llvmpipe's rasteriser threads) as they found it, unset, set or empty. The driver reads
// it once, when the process makes its display, so each case is worth its name only in a process
// of its own, as CTest runs it.
struct UserSetting {
    const char* name;
    const char* value;  // null: unset
};

class DriverSettingsTest : public testing_support::RenderTest,
                           public testing::WithParamInterface<UserSetting> {
  protected:
    static constexpr const char* kVariable = "LP_NUM_THREADS";

    void SetUp() override {
        if (const char* before = std::getenv(kVariable)) {
            saved_ = before;
        }
        Put(GetParam().value);
        RenderTest::SetUp();
    }
    void TearDown() override {
        RenderTest::TearDown();
        Put(saved_ ? saved_->c_str() : nullptr);
    }

    static void Put(const char* value) {
        if (value != nullptr) {
            setenv(kVariable, value, 1);
        } else {
            unsetenv(kVariable);
        }
    }

    // Expects the variable as the user left it.
    static void ExpectAsTheUserLeftIt(const char* when) {
        const auto shown = [](const char* value) {
            return value != nullptr ? "=" + std::string(value) : std::string("unset");
        };
        EXPECT_EQ(shown(std::getenv(kVariable)), shown(GetParam().value))
            << kVariable << " " << when;
    }

  private:
    std::optional<std::string> saved_;
};

TEST_P(DriverSettingsTest, TheRasteriserCountStaysTheUsers) {
    ExpectAsTheUserLeftIt("after global setup");
    ASSERT_EQ(Render().err, PF_Err_NONE);
    ExpectAsTheUserLeftIt("after a render");
}

void PrintTo(const UserSetting& s, std::ostream* os) {
    *os << s.name;
}

constexpr UserSetting kUserSettings[] = {{"Unset", nullptr}, {"Three", "3"}, {"Empty", ""}};

INSTANTIATE_TEST_SUITE_P(Settings, DriverSettingsTest, testing::ValuesIn(kUserSettings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
