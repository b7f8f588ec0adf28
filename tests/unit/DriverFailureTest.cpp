// How each of the three GPU drivers fails: no usable render data, a program that did not build, a
// frame without pixels, a cancel at any abort check and a render target that cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/Wgl.h"
#include "support/DriverFixture.h"
#include "support/GLTestSupport.h"
#include "support/Worlds.h"

namespace {

using testing_support::Contains;
using testing_support::Driver;
using testing_support::Frame;
using testing_support::ScopedGlewStub;

struct DriverRow {
    const char* name;
    Driver driver;
    int glow_mode;
    int preset;         // PARAM_QUALITY_PRESET in Exponential mode
    ProgramId program;  // one the driver draws with
};

const DriverRow kDrivers[] = {
    {"standard", RenderGlowGL, GLOW_MODE_EXPONENTIAL, QUALITY_PRESET_MEDIUM, BLUR_UNIFIED_P},
    {"custom", RenderGlowGLCustom, GLOW_MODE_EXPONENTIAL, QUALITY_PRESET_CUSTOM, POST_PROC_P},
    {"lens iris", RenderIrisGlowGL, GLOW_MODE_LENS_IRIS, QUALITY_PRESET_MEDIUM,
     PRE_PROC_IDENTITY_P},
};

PF_PixelFloat Lights(A_long x, A_long y) {
    const float v = (x % 11 == 5 && y % 7 == 3) ? 1.0f : 0.1f;
    return {1, v, v, v};
}

class DriverFailureTest : public testing_support::DriverTest {
  protected:
    void Select(const DriverRow& d) {
        params().SetValue(PARAM_GLOW_MODE, d.glow_mode);
        params().SetValue(PARAM_QUALITY_PRESET, d.preset);
        params().SetValue(PARAM_RADIUS, 8);
        params().SetValue(PARAM_IRIS_ITERATIONS, 4);
        params().SetValue(PARAM_RESOLUTION, 50);
    }
    // A frame of the row's mode: 8-bit, a few lights, the source inside a larger output.
    void Make(Frame& f, const DriverRow& d) {
        Select(d);
        f.Paint(Lights);
        f.output->origin_x = -6;
        f.output->origin_y = -4;
        Prepare(f);
    }
};

// Without a global context no thread gets render data; the standard and Lens Iris drivers log
// the text, the custom one leaves the log to the dispatcher. No GL call is made.
TEST_F(DriverFailureTest, WithoutRenderDataEachDriverAnswers512WithItsText) {
    DestroyGLContext(global_.gl_ctx);
    global_.gl_ctx = nullptr;
    const bool logs[] = {true, false, true};
    for (size_t i = 0; i < std::size(kDrivers); ++i) {
        const DriverRow& d = kDrivers[i];
        SCOPED_TRACE(d.name);
        Frame f(32, 24, 44, 32, PF_PixelFormat_ARGB32);
        Make(f, d);
        const std::string before = Log();
        EXPECT_EQ(Run(d.driver, f), PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_TRUE(Contains(Message(), "error on local_render_data.get()"));
        const std::string added = Log().substr(before.size());
        EXPECT_EQ(added.find("error on local_render_data.get()") != std::string::npos, logs[i])
            << added;
        out().return_msg[0] = '\0';
    }
}

// A context that cannot be made current is not drawn in: some other context, or none, would
// receive the passes.
TEST_F(DriverFailureTest, ARecordWhoseContextCannotBeMadeCurrentIsNotUsed) {
    for (const DriverRow& d : kDrivers) {
        SCOPED_TRACE(d.name);
        Frame f(32, 24, 44, 32, PF_PixelFormat_ARGB32);
        Make(f, d);
        ASSERT_EQ(Run(d.driver, f), PF_Err_NONE) << Log();
        platform::WglFaults faults;
        faults.make_current = true;
        platform::SetWglFaultsForTesting(faults);
        const PF_Err err = Run(d.driver, f);
        platform::SetWglFaultsForTesting({});
        EXPECT_EQ(err, PF_Err_INTERNAL_STRUCT_DAMAGED);
        const char* text = d.driver == RenderIrisGlowGL
                               ? "!local_render_data->gl_ctx || !local_render_data->blur_ctx"
                               : "error on local_render_data.get()";
        EXPECT_TRUE(Contains(Message(), text));
    }
}

TEST_F(DriverFailureTest, LensIrisNeedsTheHostsCopy) {
    const DriverRow& d = kDrivers[2];
    Frame f(32, 24, 44, 32, PF_PixelFormat_ARGB32);
    Make(f, d);
    in().utils->copy = nullptr;
    EXPECT_EQ(Run(d.driver, f), PF_Err_INVALID_CALLBACK);
    EXPECT_TRUE(Contains(Log(), "RenderIrisGlowGL: the host offers no copy callback"));
    EXPECT_EQ(local_render_data.get(), nullptr);
}

TEST_F(DriverFailureTest, LensIrisWithoutItsPipelineAnswers512) {
    const DriverRow& d = kDrivers[2];
    Frame f(32, 24, 44, 32, PF_PixelFormat_ARGB32);
    Make(f, d);
    ASSERT_EQ(Run(d.driver, f), PF_Err_NONE) << Log();
    void* pipeline = local_render_data->blur_ctx;
    local_render_data->blur_ctx = nullptr;
    EXPECT_EQ(Run(d.driver, f), PF_Err_INTERNAL_STRUCT_DAMAGED);
    local_render_data->blur_ctx = pipeline;
    const char* text = "!local_render_data->gl_ctx || !local_render_data->blur_ctx";
    EXPECT_TRUE(Contains(Message(), text));
    EXPECT_TRUE(Contains(Log(), text));
}

// Program 0 would give a black frame and success.
TEST_F(DriverFailureTest, AProgramThatDidNotBuildIsNeverDrawnWith) {
    for (const DriverRow& d : kDrivers) {
        SCOPED_TRACE(d.name);
        Frame f(32, 24, 44, 32, PF_PixelFormat_ARGB32);
        Make(f, d);
        ASSERT_EQ(Run(d.driver, f), PF_Err_NONE) << Log();
        ShaderProgram& program = local_render_data->programs[d.program];
        const ShaderProgram saved = program;
        program.ok = false;
        EXPECT_EQ(Run(d.driver, f), PF_Err_INVALID_CALLBACK);
        program = saved;
        EXPECT_TRUE(Contains(Log(), std::string(ProgramName(d.program)) +
                                        " is not usable: its pass cannot be drawn"));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
}

// A missing world is the caller's fault, answered before anything else.
TEST_F(DriverFailureTest, AFrameWithoutPixelsRendersNoGlow) {
    const struct {
        A_long source_w, source_h, output_w, output_h;
    } kSizes[] = {{0, 10, 20, 20}, {10, 0, 20, 20}, {10, 10, 0, 20}, {10, 10, 20, 0}};
    for (const DriverRow& d : kDrivers) {
        for (const auto& s : kSizes) {
            SCOPED_TRACE(d.name);
            PF_EffectWorld source = testing_support::SizedWorld(s.source_w, s.source_h);
            PF_EffectWorld output = testing_support::SizedWorld(s.output_w, s.output_h);
            RenderParams p;
            p.glow_source_worldP = &source;
            p.output_worldP = &output;
            p.level_countL = 1;
            p.levels.resize(1);
            EXPECT_EQ(d.driver(&in(), &out(), &p, nullptr), PF_Err_NONE);
        }
        RenderParams no_worlds;
        EXPECT_EQ(d.driver(&in(), &out(), &no_worlds, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    }
    EXPECT_EQ(local_render_data.get(), nullptr);  // not even render data was asked for
    EXPECT_EQ(testing_support::TestCopyCalls().calls, 0);
    EXPECT_EQ(Log(), "");
}

// Every abort check up to the first that lets the render through answers the cancel, which is
// never logged; the render completes once no check cancels.
TEST_F(DriverFailureTest, ACancelAtAnyAbortCheckStopsTheRender) {
    for (const DriverRow& d : kDrivers) {
        SCOPED_TRACE(d.name);
        Frame f(32, 24, 44, 32, PF_PixelFormat_ARGB128);
        Make(f, d);
        int cancelled = 0;
        PF_Err err = PF_Interrupt_CANCEL;
        for (long k = 0; k < 200 && err == PF_Interrupt_CANCEL; ++k) {
            CancelAfter(k);
            err = Run(d.driver, f);
            cancelled += err == PF_Interrupt_CANCEL ? 1 : 0;
            EXPECT_FALSE(glIsEnabled(GL_BLEND));
        }
        h().faults().abort_after = -1;
        EXPECT_EQ(err, PF_Err_NONE);
        EXPECT_GE(cancelled, 3);  // the driver's own checks besides the transfers'
    }
    EXPECT_EQ(Log(), "");
}

// The error the stub of the placing blit leaves pending.
void (*blit_error)() = nullptr;

// The blit that places the source for the pixel aberration answers as the passes do: out of
// memory where the driver found none for it, 515 for any other error.
TEST_F(DriverFailureTest, AFailedPlacingBlitAnswersByItsError) {
    struct Error {
        void (*raise)();
        PF_Err code;
        const char* name;
    };
    const Error errors[] = {
        {testing_support::RaiseOutOfMemory, PF_Err_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
        {testing_support::RaiseInvalidEnum, PF_Err_INVALID_CALLBACK, "GL_INVALID_ENUM"},
    };
    for (const DriverRow& d : {kDrivers[0], kDrivers[1]}) {
        SCOPED_TRACE(d.name);
        params().SetValue(PARAM_ENABLE_PIXEL_ABERRATION, 1);
        Frame f(32, 24, 44, 32, PF_PixelFormat_ARGB32);
        Make(f, d);
        ASSERT_EQ(Run(d.driver, f), PF_Err_NONE) << Log();
        for (const Error& e : errors) {
            blit_error = e.raise;
            ScopedGlewStub<PFNGLBLITFRAMEBUFFERPROC> stub(
                __glewBlitFramebuffer, [](GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint,
                                          GLbitfield, GLenum) { blit_error(); });
            testing::internal::CaptureStderr();
            EXPECT_EQ(Run(d.driver, f), e.code) << e.name;
            testing::internal::GetCapturedStderr();
            EXPECT_TRUE(Contains(Log(),
                                 "OpenGL error occurred in PreProcessSource: "
                                 "render/GlowPasses.cpp at line "));
            EXPECT_TRUE(Contains(Log(), std::string("GL_COLOR_BUFFER_BIT, GL_LINEAR): ") + e.name));
            EXPECT_FALSE(glIsEnabled(GL_BLEND));
        }
    }
}

// Counts the framebuffers made and deleted through the GL loader, and fails the n-th creation.
struct FramebufferCounts {
    int made = 0;
    int live = 0;
    int most_live = 0;
    int fail_at = 0;  // 0: none fails
    PFNGLGENFRAMEBUFFERSPROC gen = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC del = nullptr;
};
FramebufferCounts counts;

void CountingGen(GLsizei n, GLuint* names) {
    if (++counts.made == counts.fail_at) {
        std::fill(names, names + n, 0u);
        testing_support::RaiseInvalidEnum();
        return;
    }
    counts.gen(n, names);
    counts.live += n;
    counts.most_live = std::max(counts.most_live, counts.live);
}

void CountingDelete(GLsizei n, const GLuint* names) {
    counts.live -= static_cast<int>(std::count_if(names, names + n, [](GLuint v) { return v; }));
    counts.del(n, names);
}

class FramebufferCounting {
  public:
    explicit FramebufferCounting(int fail_at) : reset_(Reset(fail_at)) {}

  private:
    // Runs before the stubs go in, so that the real entry points are the ones kept.
    static bool Reset(int fail_at) {
        counts = {};
        counts.fail_at = fail_at;
        counts.gen = __glewGenFramebuffers;
        counts.del = __glewDeleteFramebuffers;
        return true;
    }

    bool reset_;
    ScopedGlewStub<PFNGLGENFRAMEBUFFERSPROC> gen_{__glewGenFramebuffers, CountingGen};
    ScopedGlewStub<PFNGLDELETEFRAMEBUFFERSPROC> del_{__glewDeleteFramebuffers, CountingDelete};
};

TEST_F(DriverFailureTest, ATargetThatCannotBeMadeReleasesEveryTargetMadeSoFar) {
    for (const DriverRow& d : kDrivers) {
        SCOPED_TRACE(d.name);
        Frame f(32, 24, 44, 32, PF_PixelFormat_ARGB32);
        Make(f, d);
        ASSERT_EQ(Run(d.driver, f), PF_Err_NONE) << Log();  // render data made outside the count
        int targets = 0;
        {
            FramebufferCounting counting(0);
            ASSERT_EQ(Run(d.driver, f), PF_Err_NONE);
            targets = counts.made;
            EXPECT_EQ(counts.live, 0);
        }
        ASSERT_GE(targets, 4);
        for (int m = 1; m <= targets; ++m) {
            FramebufferCounting counting(m);
            EXPECT_EQ(Run(d.driver, f), PF_Err_OUT_OF_MEMORY) << "target " << m;
            EXPECT_EQ(counts.live, 0) << "target " << m;
            EXPECT_EQ(counts.made, m) << "nothing is made after the failure";
            EXPECT_FALSE(glIsEnabled(GL_BLEND));
        }
    }
}

}  // namespace
