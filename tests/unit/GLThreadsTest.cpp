/*
 * Runs GL work on several threads at once, each thread with its own context, and checks that
 * contexts, window classes, windows and host handles are all gone afterwards. RenderOnOwnContext
 * makes a context, builds a copy program, uploads a painted 16x12 frame to one FBO, draws it into
 * a second FBO, reads the result back and compares it pixel by pixel. It returns an empty text on
 * success and otherwise a short reason. The first test runs it on 6 threads for 3 rounds each. The
 * second test only creates and destroys contexts, with window creation slowed through a fault
 * hook.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/GLTestSupport.h"
#include "support/Threads.h"

namespace {

using host::PixelAt;
using host::ScopedWorld;

// One render thread's life: its own context, program and targets, a frame through the GPU and
// back, and the teardown. Returns what went wrong, or an empty text.
std::string RenderOnOwnContext(PF_InData* in_data, int thread, int round) {
    // Each call makes its own context; if it is not valid, the function returns before any program
    // or target exists.
    GLContext* ctx = CreateGLContext(nullptr);
    if (!IsGLContextValid(ctx)) {
        return "no context";
    }
    std::string failure;
    const GLuint program = testing_support::BuildProgram(testing_support::kQuadVertexShader,
                                                         testing_support::kCopyFragmentShader);
    {
        // The shade differs for every thread and round, and the largest is 20*5+2 = 102, which
        // fits in a byte. A frame drawn with another thread's data shows a wrong red channel.
        const A_u_char shade = static_cast<A_u_char>(20 * thread + round);
        ScopedWorld source(16, 12, PF_PixelFormat_ARGB32);
        for (A_long y = 0; y < 12; ++y) {
            for (A_long x = 0; x < 16; ++x) {
                *PixelAt<PF_Pixel8>(*source, x, y) = {255, shade, static_cast<A_u_char>(x),
                                                      static_cast<A_u_char>(y)};
            }
        }
        ScopedWorld output(16, 12, PF_PixelFormat_ARGB32);
        PX_FBO uploaded;
        PX_FBO result;
        UniformMap uniforms;
        uniforms["videoTexture"] = UniformSampler2D(0);
        uniforms["tint"] = UniformVec3(glm::vec3(1.0f));
        // A program of 0 means the build failed. The error makes every later step skip, so the
        // failure text carries a number.
        PF_Err err = program != 0 ? PF_Err_NONE : PF_Err_INTERNAL_STRUCT_DAMAGED;
        if (!err) {
            // The source goes through a 32-bit float target and the result through a 16-bit float
            // one. The check below still expects the exact 8-bit values back.
            err = uploaded.InitFBO(in_data, 16, 12, GL_CLAMP_TO_BORDER, GL_RGB32F);
        }
        if (!err) {
            err = result.InitFBO(in_data, 16, 12, GL_CLAMP_TO_BORDER, GL_RGB16F);
        }
        if (!err) {
            err = uploaded.UploadToTexture(source.get(), 8, false);
        }
        if (!err) {
            // The sampler value, set to 0 above, is replaced with the uploaded FBO's texture once
            // that exists.
            uniforms["videoTexture"] = UniformSampler2D(uploaded.GetTAO());
            err = result.RenderQuadPass(program, uniforms);
        }
        if (!err) {
            err = result.FBOtoEffectWorld(output.get(), 8, false);
        }
        if (err) {
            failure = "error " + std::to_string(err);
        } else {
            // The inner break only leaves the row; the failure.empty() test in the outer loop then
            // stops the remaining rows, so only the first wrong pixel is reported.
            for (A_long y = 0; y < 12 && failure.empty(); ++y) {
                for (A_long x = 0; x < 16; ++x) {
                    const PF_Pixel8 p = *PixelAt<PF_Pixel8>(*output, x, y);
                    if (p.red != shade || p.green != x || p.blue != y || p.alpha != 255) {
                        failure = "wrong pixel at " + std::to_string(x) + "," + std::to_string(y);
                        break;
                    }
                }
            }
        }
    }
    // The block above has already destroyed both worlds and both FBOs while the context still
    // existed. The program is deleted next and the context last.
    glDeleteProgram(program);
    DestroyGLContext(ctx);
    return failure;
}

TEST(GLThreads, SeveralThreadsCreateUseAndDestroyContextsAtOnce) {
    testing_support::ScopedDataHome data_home;
    host::Host host;
    constexpr int kThreads = 6;
    constexpr int kRounds = 3;
    // There is one slot per thread and round, at t*kRounds+round, so threads write separate
    // elements without locking. For example, thread 4, round 1 is slot 13, which the message below
    // turns back into 13/3 = 4 and 13%3 = 1.
    std::vector<std::string> failures(kThreads * kRounds);
    testing_support::RunTogether(kThreads, [&](int t) {
        for (int round = 0; round < kRounds; ++round) {
            failures[static_cast<size_t>(t * kRounds + round)] =
                RenderOnOwnContext(&host.in_data(), t, round);
        }
    });
    for (size_t i = 0; i < failures.size(); ++i) {
        EXPECT_EQ(failures[i], "") << "thread " << i / kRounds << ", round " << i % kRounds;
    }
    // Once every thread's contexts are destroyed, the window class must be unregistered, no window
    // of that class may remain, nothing may be logged and no host handle may be left open.
    WNDCLASSEXA wc{};
    EXPECT_FALSE(GetClassInfoExA(nullptr, "Orvane_OpenGL_Win_Class", &wc));
    EXPECT_EQ(FindWindowA("Orvane_OpenGL_Win_Class", nullptr), nullptr);
    EXPECT_EQ(testing_support::ReadFile(data_home.LogFile()), "");
    EXPECT_EQ(host.live_handles(), 0);
}

// Creation and teardown alone, as often as possible: a teardown that unregistered the window
// class between another thread's registration and its window would fail that creation.
TEST(GLThreads, CreationsAndTeardownsNeverTripOverEachOther) {
    // A 2 ms delay in window creation widens the gap between one thread's class registration and
    // its window, where another thread's teardown could interfere.
    platform::WglFaults slow_windows;
    slow_windows.create_window_delay_ms = 2;
    platform::SetWglFaultsForTesting(slow_windows);
    constexpr int kThreads = 6;
    std::atomic<int> failures{0};
    testing_support::RunTogether(kThreads, [&](int) {
        for (int round = 0; round < 10; ++round) {
            GLContext* ctx = CreateGLContext(nullptr);
            // A valid context that cannot answer glGetString also counts as a failure.
            if (!IsGLContextValid(ctx) || glGetString(GL_VERSION) == nullptr) {
                ++failures;
            }
            DestroyGLContext(ctx);
        }
    });
    // Clears the fault settings so later tests in this process create windows without delay.
    platform::SetWglFaultsForTesting({});
    EXPECT_EQ(failures, 0);
    WNDCLASSEXA wc{};
    EXPECT_FALSE(GetClassInfoExA(nullptr, "Orvane_OpenGL_Win_Class", &wc));
}

}  // namespace
