// The render command's own steps called directly: the iris gamma pixels, the release of the
// temporary worlds, the matte world's pixels and a render without input pixels.
#include <cmath>
#include <limits>
#include <vector>

#include "host/HostWorlds.h"
#include "render/SmartRender.h"
#include "support/InProcessHost.h"

namespace {

using host::PixelAt;
using host::ScopedWorld;
using testing_support::InProcessHostTest;

// The power is applied to channel/255 and scaled back by 255 with truncation, not rounding: 128
// gives about 55.98 and must read 55, and 200 gives about 149.4. Alpha is passed through
// unchanged.
TEST(IrisGamma, EightBitChannelsTruncateAfterThePower) {
    float g = 2.2f;
    const struct { A_u_char in, out; } kCases[] = {{255, 255}, {0, 0}, {128, 55}, {200, 149}};
    for (const auto& c : kCases) {
        PF_Pixel8 in = {77, c.in, c.in, c.in};
        PF_Pixel8 out = {};
        ASSERT_EQ(IrisGammaPixel8(&g, 0, 0, &in, &out), PF_Err_NONE);
        EXPECT_EQ(out.red, c.out) << int(c.in);
        EXPECT_EQ(out.green, c.out);
        EXPECT_EQ(out.blue, c.out);
        EXPECT_EQ(out.alpha, 77);
    }
    // With a null refcon the call still reports no error, and it leaves the output pixel as it
    // was.
    PF_Pixel8 in = {1, 2, 3, 4};
    PF_Pixel8 out = {9, 9, 9, 9};
    EXPECT_EQ(IrisGammaPixel8(nullptr, 0, 0, &in, &out), PF_Err_NONE);
    EXPECT_EQ(out.red, 9);
}

// A negative or NaN channel has no real power: it becomes 0 instead of NaN. Above 1 nothing is
// clamped.
TEST(IrisGamma, FloatChannelsNeverBecomeNaN) {
    float g = 2.2f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // PF_PixelFloat is ordered alpha, red, green, blue. So alpha is 0.5 and gets no power, green
    // is negative and blue is NaN.
    PF_PixelFloat in = {0.5f, 0.5f, -0.25f, nan};
    PF_PixelFloat out = {};
    ASSERT_EQ(IrisGammaPixelF(&g, 0, 0, &in, &out), PF_Err_NONE);
    EXPECT_FLOAT_EQ(out.red, std::pow(0.5f, 2.2f));
    EXPECT_EQ(out.green, 0.0f);
    EXPECT_EQ(out.blue, 0.0f);
    EXPECT_EQ(out.alpha, 0.5f);
    in = {1, 2.0f, 1.0f, 0.0f};
    ASSERT_EQ(IrisGammaPixelF(&g, 0, 0, &in, &out), PF_Err_NONE);
    EXPECT_FLOAT_EQ(out.red, std::pow(2.0f, 2.2f));
    EXPECT_EQ(out.green, 1.0f);
    EXPECT_EQ(out.blue, 0.0f);
}

class SmartRenderStepsTest : public InProcessHostTest {
  protected:
    std::string Log() const { return testing_support::ReadFile(data_home_.LogFile()); }
};

// The first failing disposal is returned; the log names it and the last disposal's code.
TEST_F(SmartRenderStepsTest, ReleaseCpuLogsFailedDisposals) {
    // Each failing key is a 1-based position among this case's two disposals, offset by the
    // running count. For example, key 2 in the second case means call 4 overall.
    const struct {
        std::map<long, PF_Err> failing;
        PF_Err expected;
        const char* log;
    } kCases[] = {
        {{{1, PF_Err_OUT_OF_MEMORY}, {2, 5}},
         PF_Err_OUT_OF_MEMORY,
         "Error on ReleaseCPU: 4, err2: 5"},
        {{{2, 5}}, 5, "Error on ReleaseCPU: 5, err2: 5"},
        {{}, PF_Err_NONE, ""},
    };
    long disposals = 0;
    for (const auto& c : kCases) {
        RenderParams p;
        ASSERT_EQ(host::NewWorld(4, 3, PF_PixelFormat_ARGB32, true, &p.matte_world), PF_Err_NONE);
        ASSERT_EQ(host::NewWorld(4, 3, PF_PixelFormat_ARGB32, true, &p.iris_gamma_world),
                  PF_Err_NONE);
        // Faults from the previous case are cleared so that they cannot fire on this case's calls.
        h().faults().failing_calls["PF_DisposeWorld"].clear();
        for (const auto& f : c.failing) {
            h().faults().failing_calls["PF_DisposeWorld"][disposals + f.first] = f.second;
        }
        // The log is removed so that the empty-log case sees nothing left over from the cases
        // before it.
        std::filesystem::remove(data_home_.LogFile());
        EXPECT_EQ(ReleaseCPU(&p, &in(), &out()), c.expected);
        // ReleaseCPU disposes exactly two worlds here, the matte world and the iris gamma world,
        // which keeps the offsets aligned.
        disposals += 2;
        const std::string log = Log();
        if (*c.log == '\0') {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
        // These cleanup calls must not add to the PF_DisposeWorld count, because the final check
        // expects only ReleaseCPU's two per case.
        host::DisposeWorld(&p.matte_world);
        host::DisposeWorld(&p.iris_gamma_world);
    }
    // Nothing made: nothing disposed, nothing logged.
    RenderParams p;
    std::filesystem::remove(data_home_.LogFile());
    EXPECT_EQ(ReleaseCPU(&p, &in(), &out()), PF_Err_NONE);
    EXPECT_EQ(h().CallCount("PF_DisposeWorld"), disposals);
}

// A render extra over worlds the test owns.
struct FakeLayers {
    PF_EffectWorld* input = nullptr;
    PF_EffectWorld* mask = nullptr;
    PF_EffectWorld* output = nullptr;
    std::vector<A_long> checkins;
};
// The callbacks are plain function pointers with no context of their own. This global is their
// only route to the fixture's worlds; it is set in SetUp and cleared in TearDown.
FakeLayers* fake = nullptr;

// Layer id 0 is the input and 36 is the mask. Any other id checks out as null.
PF_Err FakeCheckout(PF_ProgPtr, A_long id, PF_EffectWorld** world) {
    *world = id == 0 ? fake->input : id == 36 ? fake->mask : nullptr;
    return PF_Err_NONE;
}
PF_Err FakeCheckin(PF_ProgPtr, A_long id) {
    // Check-ins are recorded in order so that a test can assert which layers were given back.
    fake->checkins.push_back(id);
    return PF_Err_NONE;
}
PF_Err FakeOutput(PF_ProgPtr, PF_EffectWorld** world) {
    *world = fake->output;
    return PF_Err_NONE;
}

class FakeRenderTest : public SmartRenderStepsTest {
  protected:
    void SetUp() override {
        SmartRenderStepsTest::SetUp();
        fake = &layers_;
        input_.bitdepth = 8;
        // extra_ points into input_ and callbacks_, so it is valid only while this fixture lives.
        extra_ = {&input_, &callbacks_};
    }
    void TearDown() override { fake = nullptr; }

    FakeLayers layers_;
    PF_SmartRenderInput input_ = {};
    PF_SmartRenderCallbacks callbacks_ = {FakeCheckout, FakeCheckin, FakeOutput};
    PF_SmartRenderExtra extra_ = {};
};

// No input pixels, or an input without width or height: the output is cleared and that is the
// answer.
TEST_F(FakeRenderTest, EmptyInputLeavesTheOutputCleared) {
    // The world has zero width but five rows, so it is not null but has no pixels.
    ScopedWorld empty(0, 5, PF_PixelFormat_ARGB32);
    for (PF_EffectWorld* input : {static_cast<PF_EffectWorld*>(nullptr), empty.get()}) {
        ScopedWorld output(8, 6, PF_PixelFormat_ARGB32, false);
        layers_.input = input;
        layers_.output = output.get();
        ASSERT_EQ(SmartRender(&in(), &out(), &extra_), PF_Err_NONE);
        for (A_long y = 0; y < 6; ++y) {
            for (A_long x = 0; x < 8; ++x) {
                const PF_Pixel8& p = *PixelAt<PF_Pixel8>(*output, x, y);
                // OR-ing the four channels makes any nonzero channel fail the check.
                ASSERT_EQ(p.alpha | p.red | p.green | p.blue, 0);
            }
        }
    }
}

// The matte keeps the input where the mask is opaque and nothing where it is clear; inverted,
// the other way round. Needs the host's world transform suite.
TEST_F(FakeRenderTest, MatteWorldPixels) {
    const void* suite = nullptr;
    // The suite is acquired only to probe for it, then released at once so that no suite stays
    // outstanding.
    if (h().AcquireSuite(kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1, &suite) !=
        kSPNoError) {
        GTEST_SKIP() << "the stand-in host does not serve the world transform suite yet";
    }
    h().ReleaseSuite(kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1);
    ScopedWorld input(8, 6, PF_PixelFormat_ARGB32);
    ScopedWorld mask(8, 6, PF_PixelFormat_ARGB32);
    for (A_long y = 0; y < 6; ++y) {
        for (A_long x = 0; x < 8; ++x) {
            *PixelAt<PF_Pixel8>(*input, x, y) = {255, 200, 100, 50};
            const A_u_char a = x < 4 ? 255 : 0;
            *PixelAt<PF_Pixel8>(*mask, x, y) = {a, a, a, a};
        }
    }
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "plain");
        RenderParams p;
        p.input_worldP = input.get();
        p.matte_layer_worldP = mask.get();
        p.pixel_format = PF_PixelFormat_ARGB32;
        p.mask_modeE = MASK_MODE_ALPHA;
        p.mask_invertB = inverted;
        layers_.checkins.clear();
        ASSERT_EQ(CreateMatteWorld(&in(), &out(), &p, &extra_), PF_Err_NONE);
        // Only the mask layer, id 36, is checked back in, exactly once.
        EXPECT_EQ(layers_.checkins, std::vector<A_long>{36});
        ASSERT_EQ(p.glow_source_worldP, &p.matte_world);
        // Columns 3 and 4 straddle the mask edge.
        for (A_long x : {0, 3, 4, 7}) {
            const PF_Pixel8& m = *PixelAt<PF_Pixel8>(p.matte_world, x, 2);
            // Inversion flips the result, so in the inverted pass column 4 keeps red 200 while
            // column 0 drops to 0.
            const bool kept = (x < 4) != inverted;
            EXPECT_EQ(m.red, kept ? 200 : 0) << x;
            EXPECT_EQ(m.alpha, kept ? 255 : 0) << x;
        }
        // Each pass frees its own matte world before the next pass makes another.
        EXPECT_EQ(ReleaseCPU(&p, &in(), &out()), PF_Err_NONE);
    }
}

}  // namespace
