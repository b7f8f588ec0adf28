/*
 * Checks that GetLocalRenderData gives each calling thread its own record in the thread-local
 * local_render_data, with its own GL context, blur pipeline and shader programs, but only when the
 * global record reached through in_data's global_data handle already holds a valid context. The
 * fixture points that handle at master_, which in turn points at global_. OpenGate creates the
 * global context on the test thread and then releases it. Each body runs on a fresh thread that is
 * joined at once, so the thread's record has been torn down before the test inspects windows,
 * contexts and the log. The helpers draw a known frame through a record's IDENTITY program and
 * collect what each thread saw into a Seen, which the tests compare across calls and threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Win32.h"
#include "render/IrisBlurSDK.h"
#include "render/RenderData.h"
#include "support/GLTestSupport.h"
#include "support/Threads.h"

namespace {

using host::PixelAt;
using host::ScopedWorld;

// What one thread saw of its own record.
struct Seen {
    // Address of the record after the first call. Each later call on the thread must return the
    // same address, and different threads must get different addresses.
    const RenderData* record = nullptr;
    // Context and window handles are copied out so they can still be compared after the thread has
    // ended and its record is gone.
    HGLRC context = nullptr;
    HWND window = nullptr;
    bool current = false;  // the record's context was current after every call
    // Set after the last call, from whether the record has a blur context.
    bool pipeline = false;
    // Counts the record's programs that pass IsUsable; a complete record counts kProgramCount.
    int usable = 0;
    // Stays empty while every draw gives the expected pixels. Otherwise it holds the last draw
    // error or the reason the record was rejected.
    std::string failure;
};

// A host for the suites, a private log, and a global record behind a handle, as global setup
// leaves them; the record's context is made on the test's thread.
class RenderDataTest : public ::testing::Test {
  protected:
    // The handle points at master_, and master_ points at global_, so dereferencing global_data
    // once reaches the global record. global_ starts zeroed, so it has no context until OpenGate
    // runs.
    void SetUp() override {
        ASSERT_NE(LoadIrisLibrary(ORVANE_IRIS_LIBRARY_PATH), nullptr);
        host_.in_data().global_data = &master_;
    }
    // Resets injected WGL faults so that one test's faults cannot reach the next test.
    void TearDown() override {
        DestroyGLContext(global_.gl_ctx);
        platform::SetWglFaultsForTesting({});
    }
    // Creates the global context that per-thread records depend on, then makes no context current
    // so the test thread does not hold it while render threads run.
    void OpenGate() {
        global_.gl_ctx = CreateGLContext(nullptr);
        ASSERT_TRUE(IsGLContextValid(global_.gl_ctx));
        MakeGLContextCurrent(nullptr);
    }
    // Runs `body` on a thread of its own, which tears its record down when it ends.
    template <typename Body>
    void OnThread(Body body) {
        // Because the join is immediate, the body and the thread-exit teardown of its record have
        // both finished before the caller checks anything.
        std::thread(body).join();
    }
    // Counts lines that end in CR LF, so a log of two such lines gives 2. A last line without CR
    // LF is not counted, and empty text gives 0.
    int LogLines() const {
        const std::string text = testing_support::ReadFile(data_home_.LogFile());
        int lines = 0;
        // The search resumes two characters past each match, so no pair is counted twice.
        for (size_t at = text.find("\r\n"); at != std::string::npos;
             at = text.find("\r\n", at + 2)) {
            ++lines;
        }
        return lines;
    }

    // Private data home; LogLines and the log assertions read its log file.
    testing_support::ScopedDataHome data_home_;
    host::Host host_;
    RenderData global_{};
    void* master_ = &global_;
    PF_OutData out_{};
};

// A frame through the thread's own IDENTITY program on its own context.
std::string DrawWithOwnProgram(PF_InData* in_data, const RenderData& record, A_u_char shade) {
    // 8 by 6 ARGB32 worlds, small enough to check every pixel.
    ScopedWorld source(8, 6, PF_PixelFormat_ARGB32);
    ScopedWorld output(8, 6, PF_PixelFormat_ARGB32);
    // Each source pixel gets alpha 255, red = shade, green = its x and blue 7, so a frame from
    // another thread's texture or program shows a wrong red or green. For shade 90 the pixel at x
    // = 3 is (255, 90, 3, 7).
    for (A_long y = 0; y < 6; ++y) {
        for (A_long x = 0; x < 8; ++x) {
            *PixelAt<PF_Pixel8>(*source, x, y) = {255, shade, static_cast<A_u_char>(x), 7};
        }
    }
    PX_FBO uploaded;
    PX_FBO result;
    // Each step runs only if every earlier step returned no error, and the first error code is
    // kept.
    PF_Err err = uploaded.InitFBO(in_data, 8, 6, GL_CLAMP_TO_EDGE, GL_RGB32F);
    if (!err) {
        err = result.InitFBO(in_data, 8, 6, GL_CLAMP_TO_EDGE, GL_RGB32F);
    }
    if (!err) {
        err = uploaded.UploadToTexture(source.get(), 8, false);
    }
    if (!err) {
        UniformMap uniforms;
        uniforms["videoTexture"] = UniformSampler2D(uploaded.GetTAO());
        // Renders the uploaded texture into result through this record's own IDENTITY program,
        // which therefore has to work in the context that is current.
        err = result.RenderQuadPass(record.programs[IDENTITY].program, uniforms);
    }
    if (!err) {
        err = result.FBOtoEffectWorld(output.get(), 8, false);
    }
    if (err) {
        return "error " + std::to_string(err);
    }
    // Only red, green and blue are compared; alpha is not checked.
    for (A_long y = 0; y < 6; ++y) {
        for (A_long x = 0; x < 8; ++x) {
            const PF_Pixel8 p = *PixelAt<PF_Pixel8>(*output, x, y);
            if (p.red != shade || p.green != x || p.blue != 7) {
                return "wrong pixel at " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return std::string();
}

// GetLocalRenderData as a render does it, `calls` times, releasing the context in between.
Seen UseOwnRecord(PF_InData* in_data, PF_OutData* out_data, int calls, A_u_char shade) {
    // current starts true and is ANDed with each call's check, so a single call that leaves
    // another context current makes it false for good.
    Seen seen;
    seen.current = true;
    for (int call = 0; call < calls; ++call) {
        // The first call on a thread creates the record; every call should leave the record's
        // context current.
        GetLocalRenderData(in_data, out_data);
        const RenderData* record = local_render_data.get();
        // Rejects a missing record, a record without a context, or an address that differs from
        // the previous call on this thread.
        if (record == nullptr || record->gl_ctx == nullptr ||
            (seen.record != nullptr && record != seen.record)) {
            seen.failure = "no record, or another one";
            return seen;
        }
        seen.record = record;
        seen.context = record->gl_ctx->hglrc;
        seen.window = record->gl_ctx->hwnd;
        seen.current = seen.current && wglGetCurrentContext() == seen.context;
        // A failed draw is noted but the loop goes on, so a later failure overwrites an earlier
        // one.
        const std::string drawn = DrawWithOwnProgram(in_data, *record, shade);
        if (!drawn.empty()) {
            seen.failure = drawn;
        }
        // Releasing the context forces the next call to restore it, so seen.current shows that
        // every call makes the context current, not only the first.
        MakeGLContextCurrent(nullptr);
    }
    // Read once after the loop, from the record of the last call.
    seen.pipeline = seen.record->blur_ctx != nullptr;
    for (const ShaderProgram& p : seen.record->programs) {
        seen.usable += IsUsable(p) ? 1 : 0;
    }
    return seen;
}

// Three handles that lead to no global context: none at all, a handle to a null pointer, and the
// fixture's handle while global_ still has no context, since OpenGate is not called.
TEST_F(RenderDataTest, WithoutAGlobalContextNoThreadGetsARecord) {
    PF_Handle no_handle = nullptr;
    void* no_record = nullptr;
    for (PF_Handle handle : {no_handle, reinterpret_cast<PF_Handle>(&no_record),
                             reinterpret_cast<PF_Handle>(&master_)}) {
        host_.in_data().global_data = handle;
        OnThread([&] {
            GetLocalRenderData(&host_.in_data(), &out_);
            EXPECT_EQ(local_render_data.get(), nullptr);
            EXPECT_EQ(wglGetCurrentContext(), nullptr);
        });
    }
    // A missing global context is not logged, and no window of the render class is created.
    EXPECT_EQ(LogLines(), 0);
    EXPECT_EQ(FindWindowA("Orvane_OpenGL_Win_Class", nullptr), nullptr);
}

// Three calls with shade 90 on one thread. The record must keep its context current, draw
// correctly, have its pipeline and all programs, and use a context other than the global one.
TEST_F(RenderDataTest, AThreadsRecordHasItsOwnContextPipelineAndPrograms) {
    OpenGate();
    Seen seen;
    OnThread([&] { seen = UseOwnRecord(&host_.in_data(), &out_, 3, 90); });
    EXPECT_EQ(seen.failure, "");
    EXPECT_TRUE(seen.current);
    EXPECT_TRUE(seen.pipeline);
    EXPECT_EQ(seen.usable, kProgramCount);
    EXPECT_NE(seen.context, global_.gl_ctx->hglrc);
    EXPECT_EQ(out_.return_msg[0], '\0');
    EXPECT_EQ(LogLines(), 0);
    // The thread tore its record down as it ended: its window is gone, the global one is not.
    EXPECT_FALSE(IsWindow(seen.window));
    EXPECT_TRUE(IsWindow(global_.gl_ctx->hwnd));
}

TEST_F(RenderDataTest, SeveralRenderThreadsEachDrawOnlyInTheirOwnContext) {
    OpenGate();
    // Shades differ per thread (10, 50, 90, 130, 170 for t = 0..4), so a frame drawn with another
    // thread's texture or program would fail the pixel check.
    constexpr int kThreads = 5;
    std::vector<Seen> seen(kThreads);
    // Every thread keeps its record until all have theirs: one torn down before another is made
    // may leave its address to it, and the records would look shared.
    std::atomic<int> recorded{0};
    // RunTogether passes each thread its index t, which selects its slot in seen.
    testing_support::RunTogether(kThreads, [&](int t) {
        seen[static_cast<size_t>(t)] =
            UseOwnRecord(&host_.in_data(), &out_, 4, static_cast<A_u_char>(40 * t + 10));
        ++recorded;
        while (recorded < kThreads) {
            std::this_thread::yield();
        }
    });
    std::set<const void*> records;
    // The set is seeded with the global context, so five distinct thread contexts plus the global
    // one give the six entries checked below.
    std::set<const void*> contexts{global_.gl_ctx->hglrc};
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        const Seen& s = seen[static_cast<size_t>(t)];
        EXPECT_EQ(s.failure, "");
        EXPECT_TRUE(s.current);
        EXPECT_TRUE(s.pipeline);
        EXPECT_EQ(s.usable, kProgramCount);
        records.insert(s.record);
        contexts.insert(s.context);
        EXPECT_FALSE(IsWindow(s.window));
    }
    // Five distinct addresses, so no two threads shared a record.
    EXPECT_EQ(records.size(), static_cast<size_t>(kThreads));
    EXPECT_EQ(contexts.size(), static_cast<size_t>(kThreads + 1));
    EXPECT_EQ(LogLines(), 0);
}

// A failed context creation still yields a record, but one without a context or pipeline, and it
// stays that way on the same thread.
TEST_F(RenderDataTest, AFailedCreationIsLoggedOnceAndNeverRetried) {
    OpenGate();
    platform::WglFaults no_contexts;
    no_contexts.create_context = true;
    platform::SetWglFaultsForTesting(no_contexts);
    OnThread([&] {
        GetLocalRenderData(&host_.in_data(), &out_);
        const RenderData* record = local_render_data.get();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->gl_ctx, nullptr);
        EXPECT_EQ(record->blur_ctx, nullptr);
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        platform::SetWglFaultsForTesting({});  // a retry would succeed now
        // The second call, made with faults cleared, returns the same record still without a
        // context, so the failure is remembered rather than retried.
        GetLocalRenderData(&host_.in_data(), &out_);
        EXPECT_EQ(local_render_data.get(), record);
        EXPECT_EQ(record->gl_ctx, nullptr);
    });
    const std::string log = testing_support::ReadFile(data_home_.LogFile());
    // Exactly one log line: the failure is logged once, not once per call.
    EXPECT_EQ(LogLines(), 1);
    EXPECT_NE(log.find(": error: couldn't create context\r\n"), std::string::npos) << log;
    EXPECT_EQ(FindWindowA("Orvane_OpenGL_Win_Class", "OpenGL-using FBOs in AE"),
              global_.gl_ctx->hwnd);  // only the global window is left
}

// The test holds render_data_mutex while the render thread starts, so the thread's first
// GetLocalRenderData must block and calls is still 0 after 50 ms.
TEST_F(RenderDataTest, EveryCallTakesTheLock) {
    OpenGate();
    std::atomic<int> calls{0};
    std::thread render;
    {
        std::lock_guard<std::mutex> lock(render_data_mutex);
        render = std::thread([&] {
            GetLocalRenderData(&host_.in_data(), &out_);  // creates
            ++calls;
            GetLocalRenderData(&host_.in_data(), &out_);  // only makes current
            ++calls;
        });
        // The pause gives a call that did not wait for the lock time to finish and increment
        // calls.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(calls, 0);
    }
    // Leaving the scope released the lock, so both calls complete and calls reaches 2.
    render.join();
    EXPECT_EQ(calls, 2);
}

// On a thread with no record, DestroyLocalRenderData must do nothing harmful. With a record, it
// resets local_render_data, destroys the record's window and leaves no context current.
TEST_F(RenderDataTest, DestroyingOnTheThreadEmptiesItsRecord) {
    OpenGate();
    OnThread([&] {
        DestroyLocalRenderData();  // nothing yet
        GetLocalRenderData(&host_.in_data(), &out_);
        ASSERT_NE(local_render_data.get(), nullptr);
        const HWND window = local_render_data->gl_ctx->hwnd;
        DestroyLocalRenderData();
        EXPECT_EQ(local_render_data.get(), nullptr);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
    });
}

}  // namespace
