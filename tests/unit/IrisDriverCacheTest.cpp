// The Lens Iris driver and the iris library's caches: a failed cache fails the frame, an iris
// without light renders without its glow, and the library's reason fits the host's field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "IrisDriverFixture.h"
#include "support/GLTestSupport.h"
#include "support/GlowReference.h"
#include "support/ShaderTestSupport.h"

namespace {

using shader_reference::Image;
using testing_support::Contains;
using testing_support::Flat;
using testing_support::Frame;
using testing_support::IrisDriverTest;

// A level the library cannot make a cache of is no success: the frame's code says so and the log
// has one line for the render with the count and the library's reason.
TEST_F(IrisDriverTest, FailedIrisCachesAreLoggedOncePerRender) {
    params().SetValue(PARAM_IRIS_ITERATIONS, 5);
    Frame f(32, 24, PF_PixelFormat_ARGB32);
    f.Paint(Flat);
    Prepare(f);
    f.params.iris_worldP = nullptr;
    EXPECT_EQ(Run(RenderIrisGlowGL, f), PF_Err_INVALID_CALLBACK);
    const std::string log = Log();
    const std::string line = "the iris blur cache failed for 5 of 5 iterations: ";
    EXPECT_TRUE(Contains(log, line));
    EXPECT_EQ(log.find(line), log.rfind(line));
    EXPECT_EQ(Message().rfind("Error: ", 0), 0u) << Message();
}

// An iris layer without visible pixels (one that has faded out, say) is a shape with no light:
// the frame renders, every iteration adds nothing, and nothing is logged or reported.
TEST_F(IrisDriverTest, AnIrisWithoutLightRendersWithoutItsGlow) {
    const struct {
        const char* what;
        PF_PixelFormat format;
        float alpha, red, green, blue;  // every pixel of the iris; 8 bits take 0 or 1
    } kCases[] = {
        {"transparent black, 8 bits", PF_PixelFormat_ARGB32, 0, 0, 0, 0},
        {"opaque black", PF_PixelFormat_ARGB128, 1, 0, 0, 0},
        {"transparent white", PF_PixelFormat_ARGB128, 0, 1, 1, 1},
        {"NaN", PF_PixelFormat_ARGB128, NAN, NAN, NAN, NAN},
        {"negative", PF_PixelFormat_ARGB128, 1, -1, -0.5f, -2},
        {"infinite", PF_PixelFormat_ARGB128, INFINITY, INFINITY, INFINITY, INFINITY},
    };
    params().SetValue(PARAM_IRIS_ITERATIONS, 3);
    params().SetValue(PARAM_RADIUS, 6);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        host::ScopedWorld iris(9, 9, c.format);
        for (A_long y = 0; y < 9; ++y) {
            for (A_long x = 0; x < 9; ++x) {
                if (c.format == PF_PixelFormat_ARGB32) {
                    const auto v = [](float f) { return static_cast<A_u_char>(f * 255); };
                    *host::PixelAt<PF_Pixel8>(*iris, x, y) = {v(c.alpha), v(c.red), v(c.green),
                                                              v(c.blue)};
                } else {
                    *host::PixelAt<PF_PixelFloat>(*iris, x, y) = {c.alpha, c.red, c.green, c.blue};
                }
            }
        }
        Frame f(64, 48, PF_PixelFormat_ARGB128);
        f.Paint(Flat);
        Prepare(f);
        f.params.iris_worldP = iris.get();
        out().return_msg[0] = '\0';
        ASSERT_EQ(Run(RenderIrisGlowGL, f), PF_Err_NONE) << Log() << Message();
        EXPECT_EQ(Message(), "");
        // No glow: what the post-process makes of nothing, everywhere.
        const shader_reference::Colour want = shader_reference::PostProcessPixel(
            {0, 0, 0}, testing_support::PostProcessSettingsOf(f.params));
        Image expected(64, 48);
        std::fill(expected.texels.begin(), expected.texels.end(), want);
        EXPECT_TRUE(testing_support::Matches(f.Output(), expected, 1e-4, 1e-3));
        EXPECT_EQ(f.OutputAlpha(5, 5), 1.0f);
        testing_support::ExpectQuietState();
    }
    EXPECT_EQ(Log(), "");
}

// The library may say up to 1,023 characters; the host's field takes 254 and a terminating zero.
TEST(IrisDriverMessage, TheLibrarysReasonIsCutToTheHostsField) {
    const struct {
        size_t reason_length;
        size_t written;  // "Error: ", the reason and a line break, as far as they fit
    } kCases[] = {{0, 8}, {10, 18}, {246, 254}, {247, 254}, {248, 254}, {1023, 254}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.reason_length);
        PF_OutData out = {};
        std::memset(out.return_msg, 'x', sizeof(out.return_msg));
        const std::string reason(c.reason_length, 'r');
        WriteIrisCacheMessage(&out, reason.c_str());
        const std::string full = "Error: " + reason + "\n";
        EXPECT_EQ(std::strlen(out.return_msg), c.written);
        EXPECT_EQ(std::string(out.return_msg), full.substr(0, c.written));
        EXPECT_EQ(out.return_msg[c.written], '\0');
    }
}

}  // namespace
