// Every host call a frame makes fails once in turn, in both glow modes and both depths: the
// frame ends with the failure's code and its log line, leaves no world, handle or GL object of
// its own behind, and the effect survives to render the next frame.
#include <EGL/egl.h>
#include <GL/gl.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

#include "support/RenderFixture.h"

namespace {

using testing_support::RenderTest;

// Live GL objects of the kinds a frame makes, counted over the first names in the context
// current on this thread (the effect leaves its render thread's context current).
int LiveGlObjects() {
    using IsFn = GLboolean (*)(GLuint);
    static const IsFn kinds[] = {
        reinterpret_cast<IsFn>(eglGetProcAddress("glIsTexture")),
        reinterpret_cast<IsFn>(eglGetProcAddress("glIsFramebuffer")),
        reinterpret_cast<IsFn>(eglGetProcAddress("glIsRenderbuffer")),
        reinterpret_cast<IsFn>(eglGetProcAddress("glIsBuffer")),
        reinterpret_cast<IsFn>(eglGetProcAddress("glIsVertexArray")),
    };
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
        return 0;
    }
    int live = 0;
    for (IsFn is : kinds) {
        for (GLuint name = 1; name <= 2048; ++name) {
            live += is(name) == GL_TRUE ? 1 : 0;
        }
    }
    return live;
}

class FaultSweepTest : public RenderTest {
  protected:
    void ClearLog() { std::filesystem::remove(data_home_.LogFile()); }
};

// How a failure of each host call ends the frame. `own_line` is part of the line the failing step
// writes itself where every call of that name writes the same one. A row with `from_call` or
// `lens_iris` set stands for those calls only and goes before the row for all.
struct Row {
    const char* callback;
    PF_Err injected;
    PF_Err expected;
    const char* own_line;
    long from_call = 1;
    bool lens_iris = false;
};

const Row kRows[] = {
    // The iris library asks for the iris layer's format itself; it cannot build its cache and
    // the Lens Iris driver fails the frame with its own code.
    {"PF_GetPixelFormat", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INVALID_CALLBACK,
     "the iris blur cache failed", 2, true},
    // Pre-render and render alike: the host's code comes back and the dispatcher logs it.
    {"checkout_param", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED, nullptr},
    {"checkin_param", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED, nullptr},
    {"checkout_layer", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED, nullptr},
    {"GuidMixInPtr", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED, nullptr},
    {"AEGP_GetEffectLayer", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED,
     nullptr},
    {"AEGP_GetLayerFlags", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED, nullptr},
    {"AEGP_GetLayerParentComp", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED,
     nullptr},
    {"AEGP_ConvertLayerToCompTime", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED,
     nullptr},
    {"AEGP_GetLayerToWorldXform", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED,
     nullptr},
    {"AEGP_GetNewWorkingSpaceColorProfile", PF_Err_INTERNAL_STRUCT_DAMAGED,
     PF_Err_INTERNAL_STRUCT_DAMAGED, nullptr},
    {"AEGP_GetColorProfileApproximateGamma", PF_Err_INTERNAL_STRUCT_DAMAGED,
     PF_Err_INTERNAL_STRUCT_DAMAGED, nullptr},
    {"AEGP_DisposeColorProfile", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED,
     nullptr},
    {"checkout_layer_pixels", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED,
     nullptr},
    {"checkout_output", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED, nullptr},
    {"checkin_layer_pixels", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED,
     nullptr},
    {"fill", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED, nullptr},
    {"copy", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED, nullptr},
    {"iterate", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED, nullptr},
    {"transfer_rect", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED, nullptr},
    {"PF_GetPixelFormat", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED,
     "err on PF_GetPixelFormat: 512"},
    {"PF_DisposeWorld", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED,
     "Error on ReleaseCPU: 512"},
    // Out of memory is logged by the step that ran out, never by the dispatcher.
    {"PF_NewWorld", PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY, "error on allocating"},
    // A handle the host will not give or lock is memory the transfer cannot have.
    {"host_new_handle", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_OUT_OF_MEMORY,
     "failed to generate bufferH"},
    {"host_lock_handle", PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_OUT_OF_MEMORY, "!bufferP"},
    // A cancel at any check, also those inside the iterations, ends the frame unlogged.
    {"abort", PF_Interrupt_CANCEL, PF_Interrupt_CANCEL, nullptr},
};

const Row* RowOf(const std::string& callback, long call, bool lens_iris) {
    for (const Row& row : kRows) {
        if (callback == row.callback && call >= row.from_call && (lens_iris || !row.lens_iris)) {
            return &row;
        }
    }
    return nullptr;
}

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// What a frame may leave behind: the host's objects and the GL objects of this thread's context.
struct Leftovers {
    int worlds;
    int handles;
    int profiles;
    int gl_objects;
    bool operator==(const Leftovers& o) const {
        return worlds == o.worlds && handles == o.handles && profiles == o.profiles &&
               gl_objects == o.gl_objects;
    }
};

std::ostream& operator<<(std::ostream& os, const Leftovers& l) {
    return os << l.worlds << " worlds, " << l.handles << " handles, " << l.profiles << " profiles, "
              << l.gl_objects << " GL objects";
}

TEST_F(FaultSweepTest, EveryHostCallFailsOnceInTurn) {
    // The counter sees what it should: a texture of the test's own, then none.
    {
        ASSERT_EQ(Render().err, PF_Err_NONE);
        using GenFn = void (*)(GLsizei, GLuint*);
        const auto gen = reinterpret_cast<GenFn>(eglGetProcAddress("glGenTextures"));
        const auto bind =
            reinterpret_cast<void (*)(GLenum, GLuint)>(eglGetProcAddress("glBindTexture"));
        const auto del = reinterpret_cast<void (*)(GLsizei, const GLuint*)>(
            eglGetProcAddress("glDeleteTextures"));
        const int before = LiveGlObjects();
        GLuint texture = 0;
        gen(1, &texture);
        bind(GL_TEXTURE_2D, texture);
        bind(GL_TEXTURE_2D, 0);
        EXPECT_EQ(LiveGlObjects(), before + 1);
        del(1, &texture);
        EXPECT_EQ(LiveGlObjects(), before);
    }

    std::set<std::string> failed_somewhere;
    for (const Variant& c : kVariants) {
        SCOPED_TRACE(c.name);
        Restart();
        UseEveryStep(c);
        // The first frame makes the thread's render data; what a clean frame calls comes next.
        ASSERT_EQ(Render().err, PF_Err_NONE);
        h().record_calls = true;
        h().ClearCalls();
        ASSERT_EQ(Render().err, PF_Err_NONE);
        h().record_calls = false;
        std::map<std::string, long> calls;
        for (const std::string& call : h().calls()) {
            ++calls[call];
        }
        const auto leftovers = [&] {
            return Leftovers{h().live_worlds(), h().live_handles(), h().color().live_profiles,
                             LiveGlObjects()};
        };
        const Leftovers clean = leftovers();
        for (const auto& [callback, count] : calls) {
            failed_somewhere.insert(callback);
            for (long k = 1; k <= count; ++k) {
                SCOPED_TRACE(callback + " #" + std::to_string(k));
                const Row* row = RowOf(callback, k, c.glow_mode == GLOW_MODE_LENS_IRIS);
                ASSERT_NE(row, nullptr) << "no row for " << callback << ", which a frame calls";
                ClearLog();
                const Leftovers expected = leftovers();
                h().faults().failing_calls = {
                    {callback, {{h().CallCount(callback) + k, row->injected}}}};
                const PF_Err err = Render().err;
                h().faults().failing_calls.clear();
                EXPECT_EQ(err, row->expected);
                const std::vector<std::string> log = LogMessages();
                if (row->expected == PF_Interrupt_CANCEL) {
                    EXPECT_EQ(log, std::vector<std::string>{});
                } else if (row->expected == PF_Err_OUT_OF_MEMORY) {
                    EXPECT_FALSE(Contains(log, "reported err code")) << testing::PrintToString(log);
                } else {
                    ASSERT_FALSE(log.empty());
                    const char* name = row->expected == PF_Err_INVALID_CALLBACK
                                           ? "PF_Err_INVALID_CALLBACK"
                                           : "PF_Err_INTERNAL_STRUCT_DAMAGED";
                    EXPECT_NE(log.back().find(std::string(" reported err code: ") + name),
                              std::string::npos)
                        << log.back();
                }
                if (row->own_line != nullptr) {
                    EXPECT_TRUE(Contains(log, row->own_line)) << testing::PrintToString(log);
                }
                EXPECT_EQ(leftovers(), expected);
            }
        }
        // The effect is whole after every failure: the next frame renders.
        ClearLog();
        EXPECT_EQ(Render().err, PF_Err_NONE);
        EXPECT_EQ(LogMessages(), std::vector<std::string>{});
        EXPECT_EQ(LiveGlObjects(), clean.gl_objects);
    }
    // Every row stands for a call some frame makes.
    for (const Row& row : kRows) {
        EXPECT_EQ(failed_somewhere.count(row.callback), 1u) << row.callback << " never called";
    }
}

}  // namespace
