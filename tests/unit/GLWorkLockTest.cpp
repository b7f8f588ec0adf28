// Whether render threads take turns at GL work, and whether each scene is waited for, follow the
// renderer's name, and the guard takes turns only then.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "gl/SceneWaits.h"
#include "render/GLWorkLock.h"
#include "support/Threads.h"

namespace {

// Mesa's software rasterisers take turns; only llvmpipe, whose rasteriser threads signal the
// scenes' fences, waits for each scene (softpipe draws on the calling thread).
TEST(GLWorkLock, OnlyMesasSoftwareRasterisersTakeTurnsAndOnlyLlvmpipeWaitsForScenes) {
    struct Case {
        const char* renderer;
        bool serialised;
        bool waits;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, true},
        {"llvmpipe (LLVM 11.0.1, 128 bits)", true, true},
        {"softpipe", true, false},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true, true},  // a layer over a software one
        {"LLVMPIPE", true, true},
        {"", true, true},       // no name: nothing is known of the driver
        {nullptr, true, true},  // likewise
        {"AMD Radeon RX 6800 XT (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false, false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false, false},
        {"NVIDIA GeForce RTX 3080/PCIe/SSE2", false, false},
        {"Apple M1", false, false},
        {"pipe", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer != nullptr ? c.renderer : "(null)");
        EXPECT_EQ(SerialisesGLWork(c.renderer), c.serialised);
        EXPECT_EQ(WaitsForEachScene(c.renderer), c.waits);
    }
}

// Puts the decision back as it was, for the tests that follow in this process.
class KeepDecision {
  public:
    ~KeepDecision() { DecideGLWorkSerialised(kept_ ? "llvmpipe" : "a GPU"); }

  private:
    bool kept_ = GLWorkSerialised();
};

TEST(GLWorkGuardThreads, OnlyASerialisingRendererTakesTurns) {
    const KeepDecision keep;
    constexpr int kThreads = 4;
    for (const bool serialised : {true, false}) {
        SCOPED_TRACE(serialised ? "llvmpipe" : "a GPU");
        DecideGLWorkSerialised(serialised ? "llvmpipe (LLVM 15.0.6, 256 bits)"
                                          : "NVIDIA GeForce RTX 3080/PCIe/SSE2");
        EXPECT_EQ(GLWorkSerialised(), serialised);
        std::atomic<int> inside{0};
        std::atomic<int> most{0};
        // Each thread waits inside its guard for the others to come in too: taking turns, each
        // waits alone for a short while; overlapping, all come in as soon as they start.
        const auto wait = std::chrono::milliseconds(serialised ? 100 : 20000);
        testing_support::RunTogether(kThreads, [&](int) {
            const GLWorkGuard guard;
            const int now = ++inside;
            int seen = most;
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            const auto until = std::chrono::steady_clock::now() + wait;
            while (most < kThreads && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            --inside;
        });
        EXPECT_EQ(most, serialised ? 1 : kThreads);
    }
}

}  // namespace
