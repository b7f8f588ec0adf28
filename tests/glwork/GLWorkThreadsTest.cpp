// Render threads on a driver whose contexts are not independent (llvmpipe here): the built
// module in the stand-in host renders tiny frames on several threads at once, through every GPU
// driver, while the driver's entry points are watched from outside. No two threads may ever have
// GL work open at once: not while a render makes its context, uploads, draws, reads back or
// deletes its targets, nor while a thread that ends tears its context down.
#include <string>
#include <vector>

#include "support/GLEntryWatch.h"
#include "support/RenderFixture.h"
#include "support/Threads.h"

namespace {

using testing_support::ReadGLEntryWatch;
using testing_support::RenderTest;
using testing_support::ResetGLEntryWatch;
using testing_support::RunTogether;

class GLWorkThreadsTest : public RenderTest {};

TEST_F(GLWorkThreadsTest, NoTwoRenderThreadsHaveGLWorkOpenAtOnce) {
    struct Case {
        const char* name;
        int glow_mode;
        int preset;
        int depth;
    };
    const Case cases[] = {
        {"Exponential Medium, 8 bits", GLOW_MODE_EXPONENTIAL, QUALITY_PRESET_MEDIUM, 8},
        {"Exponential Custom, float", GLOW_MODE_EXPONENTIAL, QUALITY_PRESET_CUSTOM, 32},
        {"Lens Iris, 8 bits", GLOW_MODE_LENS_IRIS, QUALITY_PRESET_MEDIUM, 8},
        {"Lens Iris, float", GLOW_MODE_LENS_IRIS, QUALITY_PRESET_MEDIUM, 32},
    };
    constexpr int kThreads = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        UseEveryStep({c.name, c.glow_mode, c.depth});
        Set(PARAM_QUALITY_PRESET, c.preset);
        ResetGLEntryWatch();
        // One to three frames a thread, so that some threads end, tearing their contexts down,
        // while others still render.
        std::vector<PF_Err> results(kThreads * 3, PF_Err_NONE);
        RunTogether(kThreads, [&](int t) {
            for (int f = 0; f <= t % 3; ++f) {
                results[static_cast<size_t>(t * 3 + f)] = Render().err;
            }
        });
        const testing_support::GLEntryCounts seen = ReadGLEntryWatch();
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i], PF_Err_NONE) << "thread " << i / 3 << ", frame " << i % 3;
        }
        // The watch saw the module's calls at all.
        EXPECT_GT(seen.entries, 100);
        EXPECT_EQ(seen.most_open, 1) << seen.first_overlap;
        EXPECT_EQ(h().live_worlds(), 0);
        EXPECT_TRUE(LogMessages().empty());
    }
}

}  // namespace
