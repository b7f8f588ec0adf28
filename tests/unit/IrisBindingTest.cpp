/*
 * Tests the binding of the iris blur library's functions: nothing is bound until the effect's own
 * LoadIrisLibrary has loaded the library by full path, even if a module of the same name is
 * already loaded. Before that, every entry point fails with a null or nonzero result and a
 * truncated message. Concurrent first calls all bind. A render through the bound functions leaves
 * a flat level flat.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Win32.h"
#include "render/IrisBlurSDK.h"
#include "support/GLTestSupport.h"
#include "support/Threads.h"

namespace {

using host::PixelAt;
using host::ScopedWorld;
using testing_support::GLTest;

// Runs first in its own process under CTest; where another test has loaded the library already
// there is nothing left to see.
TEST(IrisBinding, WithoutTheLibraryNothingIsBoundAndNothingHappens) {
    // This is only meaningful before any load in this process, so the test skips when the module
    // is present.
    if (GetModuleHandleA(kIrisLibraryName) != nullptr) {
        GTEST_SKIP() << "the library is loaded in this process";
    }
    EXPECT_FALSE(BindIrisBlurFunctions());
    EXPECT_EQ(CreateIrisPipelineOBJ(nullptr), nullptr);
    // Filling with 'x' makes the string comparison below prove that a terminator was written, not
    // left over.
    char message[32];
    std::memset(message, 'x', sizeof(message));
    EXPECT_EQ(
        CreateIrisBlurImageCacheGL(nullptr, nullptr, 8, nullptr, 50, true, 1, 4, 4, message, 20),
        nullptr);
    // The message is cut to the 20 characters given as its length, terminated, inside the 32-byte
    // buffer.
    EXPECT_STREQ(message, "IrisBlurSDK.dll is n");
    // Each unbound call reports failure with a nonzero code instead of calling through.
    EXPECT_NE(IrisBlurGL(nullptr, 1, 1.0f, 1, 4, 4), 0);
    EXPECT_NE(IrisBlurDisposeBlurCacheGL(nullptr), 0);
    EXPECT_NE(DeletePipelineCtx(nullptr), 0);
}

// Another library of the same file name may be loaded in the process: only the module the effect's
// own load by full path answered is ever bound from.
TEST(IrisBinding, OnlyTheModuleLoadedByFullPathIsBoundFrom) {
    if (BindIrisBlurFunctions()) {
        GTEST_SKIP() << "the functions are bound in this process already";
    }
    // Loaded directly, the module is findable by name, yet binding still refuses it.
    ASSERT_NE(LoadLibraryA(ORVANE_IRIS_LIBRARY_PATH), nullptr);  // not through the effect
    ASSERT_NE(GetModuleHandleA(kIrisLibraryName), nullptr);
    EXPECT_FALSE(BindIrisBlurFunctions());
    EXPECT_EQ(CreateIrisPipelineOBJ(nullptr), nullptr);
    // After the effect's own load, the same module binds.
    ASSERT_NE(LoadIrisLibrary(ORVANE_IRIS_LIBRARY_PATH), nullptr);
    EXPECT_TRUE(BindIrisBlurFunctions());
}

TEST(IrisBinding, ConcurrentFirstCallsBindAllFiveOnce) {
    ASSERT_NE(LoadIrisLibrary(ORVANE_IRIS_LIBRARY_PATH), nullptr);
    constexpr int kThreads = 8;
    std::atomic<int> bound{0};
    // Each of the eight threads adds 1 for a successful bind and 1 for a call that reached the
    // library, so full success totals 16.
    testing_support::RunTogether(kThreads, [&](int) {
        bound += BindIrisBlurFunctions() ? 1 : 0;
        bound += IrisBlurDisposeBlurCacheGL(nullptr) == 0 ? 1 : 0;  // reaches the library
    });
    EXPECT_EQ(bound, 2 * kThreads);
}

// The effect's own render targets through the bound functions: a flat level stays flat.
TEST_F(GLTest, IrisBlurThroughTheBoundFunctions) {
    ASSERT_NE(LoadIrisLibrary(ORVANE_IRIS_LIBRARY_PATH), nullptr);
    void* pipeline = CreateIrisPipelineOBJ(ctx_);
    ASSERT_NE(pipeline, nullptr);
    ScopedWorld iris(11, 11, PF_PixelFormat_ARGB128);
    for (A_long y = 0; y < 11; ++y) {
        for (A_long x = 0; x < 11; ++x) {
            // A disc of radius 5 centred at (5, 5) fills the 11 by 11 iris with 1.0 inside and 0
            // outside.
            const float on = (x - 5) * (x - 5) + (y - 5) * (y - 5) <= 25 ? 1.0f : 0.0f;
            *PixelAt<PF_PixelFloat>(*iris, x, y) = {on, on, on, on};
        }
    }
    ScopedWorld flat(12, 10, PF_PixelFormat_ARGB32);
    ScopedWorld output(12, 10, PF_PixelFormat_ARGB32);
    for (A_long y = 0; y < 10; ++y) {
        for (A_long x = 0; x < 12; ++x) {
            *PixelAt<PF_Pixel8>(*flat, x, y) = {255, 200, 100, 50};
        }
    }
    PX_FBO level;
    PX_FBO blurred;
    // The targets are RGB only, so the 50 in the flat pixels' alpha is not carried, and only red,
    // green and blue are checked below.
    ASSERT_EQ(level.InitFBO(in_data(), 12, 10, GL_CLAMP_TO_BORDER, GL_RGB16F), PF_Err_NONE);
    ASSERT_EQ(blurred.InitFBO(in_data(), 12, 10, GL_CLAMP_TO_BORDER, GL_RGB16F), PF_Err_NONE);
    ASSERT_EQ(level.UploadToTexture(flat.get(), 8, false), PF_Err_NONE);

    char message[1024] = {};
    // A length of 1023 leaves room in the 1024-byte buffer for the terminator, so a failure
    // message can be printed.
    void* cache = CreateIrisBlurImageCacheGL(in_data(), pipeline, 8, iris.get(), 50, true,
                                             level.GetFBO(), 12, 10, message, 1023);
    ASSERT_NE(cache, nullptr) << message;
    EXPECT_EQ(IrisBlurGL(cache, 3, 4.5f, blurred.GetFBO(), 12, 10), 0);
    EXPECT_EQ(IrisBlurDisposeBlurCacheGL(cache), 0);
    ASSERT_EQ(blurred.FBOtoEffectWorld(output.get(), 8, false), PF_Err_NONE);
    for (A_long y = 0; y < 10; ++y) {
        for (A_long x = 0; x < 12; ++x) {
            const PF_Pixel8 p = *PixelAt<PF_Pixel8>(*output, x, y);
            // Blurring a constant field gives the same constant, so every pixel must come back
            // exactly as uploaded.
            ASSERT_EQ(p.red, 200);
            ASSERT_EQ(p.green, 100);
            ASSERT_EQ(p.blue, 50);
        }
    }
    testing_support::ExpectQuietState();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The pipeline is deleted last, after the cache made from it has been disposed.
    EXPECT_EQ(DeletePipelineCtx(pipeline), 0);
}

}  // namespace
