// Image files through a whole render: what the tool reads is straight colour as the host's
// worlds hold it, and what it writes holds the colour its format expects.
#include <algorithm>
#include <cmath>

#include "host/HostWorlds.h"
#include "support/ImageFileSupport.h"
#include "support/RenderFixture.h"
#include "tool/ImageFiles.h"

namespace {

using testing_support::ReadStored;
using testing_support::RenderTest;
using testing_support::ScopedFolder;
using testing_support::StoredImage;
using testing_support::ToolLimits;
using testing_support::WriteStored;

// A kWidth x kHeight file, transparent but for a 3 x 3 light in the middle stored as `light`
// (R, G, B, A in the file's own terms).
void WriteLightFile(const std::string& path, OIIO::TypeDesc type, bool straight,
                    const std::vector<float>& light, int width, int height) {
    OIIO::ImageSpec layout(width, height, 4, type);
    layout.alpha_channel = 3;
    std::vector<float> samples(static_cast<size_t>(width) * height * 4, 0.0f);
    for (int y = height / 2 - 1; y <= height / 2 + 1; ++y) {
        for (int x = width / 2 - 1; x <= width / 2 + 1; ++x) {
            std::copy(light.begin(), light.end(),
                      &samples[(static_cast<size_t>(y) * width + x) * 4]);
        }
    }
    WriteStored(path, layout, samples, straight);
}

// The output world as the tool writes it.
tool::Image ImageOf(const PF_EffectWorld& world) {
    tool::Image image;
    image.width = world.width;
    image.height = world.height;
    const PF_PixelFormat format = host::PixelFormatOf(world);
    for (A_long y = 0; y < world.height; ++y) {
        for (A_long x = 0; x < world.width; ++x) {
            image.pixels.push_back(host::ReadPixel(world, format, x, y));
        }
    }
    return image;
}

class ImageFilesRenderTest : public RenderTest {
  protected:
    // Renders the file as the effect's own layer at the file's depth.
    tool::Image RenderFile(const std::string& path) {
        tool::Image input;
        std::string why;
        EXPECT_TRUE(tool::ReadImage(path, ToolLimits(), &input, &why)) << why;
        const int depth = input.is_float ? 32 : 8;
        h().smart_render().render_depth = depth;
        h().smart_render().SetOwnLayer(host::LayerImage(
            input.width, input.height, std::nullopt,
            std::make_shared<const std::vector<PF_PixelFloat>>(std::move(input.pixels))));
        const host::RenderAnswer answer = Render();
        EXPECT_EQ(answer.err, PF_Err_NONE);
        return answer.output != nullptr ? ImageOf(**answer.output) : tool::Image{};
    }
};

// White at half alpha and the same light opaque at half both reach the glow as 0.5: they glow
// alike, in an 8-bit PNG and in a float EXR.
TEST_F(ImageFilesRenderTest, HalfAlphaLightGlowsLikeItsOpaqueEquivalent) {
    struct Case {
        const char* name;
        OIIO::TypeDesc type;
        bool straight;
        std::vector<float> half_white, opaque_half;
    };
    const float k = 128.0f / 255;
    const Case kCases[] = {
        {"png", OIIO::TypeDesc::UINT8, true, {1, 1, 1, k}, {k, k, k, 1}},
        {"exr", OIIO::TypeDesc::FLOAT, false, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 1}},
    };
    ScopedFolder folder;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string half = folder.File(std::string("half.") + c.name);
        const std::string opaque = folder.File(std::string("opaque.") + c.name);
        WriteLightFile(half, c.type, c.straight, c.half_white, kWidth, kHeight);
        WriteLightFile(opaque, c.type, c.straight, c.opaque_half, kWidth, kHeight);
        const tool::Image a = RenderFile(half);
        const tool::Image b = RenderFile(opaque);
        ASSERT_EQ(a.pixels.size(), b.pixels.size());
        ASSERT_FALSE(a.pixels.empty());
        float largest_difference = 0;
        float brightest = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) {
            const PF_PixelFloat& p = a.pixels[i];
            const PF_PixelFloat& q = b.pixels[i];
            for (const float d :
                 {p.red * p.alpha - q.red * q.alpha, p.green * p.alpha - q.green * q.alpha,
                  p.blue * p.alpha - q.blue * q.alpha, p.alpha - q.alpha}) {
                largest_difference = std::max(largest_difference, std::fabs(d));
            }
            brightest = std::max(brightest, q.red * q.alpha);
        }
        EXPECT_GT(brightest, 0.1f);
        EXPECT_LE(largest_difference, 1.5f / 255);
    }
}

// An unmultiplied glow pass (no source over it) written for compositing later: the EXR holds
// premultiplied colour, whose largest channel is the alpha; the PNG holds the straight colour,
// the light's own hue rather than white.
TEST_F(ImageFilesRenderTest, UnmultGlowPassIsWrittenAsItsFormatHoldsIt) {
    Set(PARAM_UNMULT, 1);
    ScopedFolder folder;
    WriteLightFile(folder.File("light.exr"), OIIO::TypeDesc::FLOAT, false, {1, 0.5f, 0.1f, 1},
                   kWidth, kHeight);
    const tool::Image pass = RenderFile(folder.File("light.exr"));
    ASSERT_FALSE(pass.pixels.empty());
    std::string why;
    ASSERT_TRUE(
        tool::WriteImage(folder.File("pass.exr"), pass, 0, 0, pass.width, pass.height, true, &why))
        << why;
    ASSERT_TRUE(
        tool::WriteImage(folder.File("pass.png"), pass, 0, 0, pass.width, pass.height, false, &why))
        << why;
    const StoredImage exr = ReadStored(folder.File("pass.exr"));
    const StoredImage png = ReadStored(folder.File("pass.png"));
    int see_through = 0;
    for (int y = 0; y < pass.height; ++y) {
        for (int x = 0; x < pass.width; ++x) {
            const float alpha = exr.At(x, y, 3);
            if (alpha < 0.05f || alpha > 0.95f) {
                continue;
            }
            ++see_through;
            const float largest = std::max({exr.At(x, y, 0), exr.At(x, y, 1), exr.At(x, y, 2)});
            EXPECT_NEAR(largest, alpha, 1e-4f) << x << ", " << y;
            // Straight: red full, blue well below it, as in the light.
            EXPECT_EQ(png.At(x, y, 0), 1.0f) << x << ", " << y;
            EXPECT_LT(png.At(x, y, 2), 0.5f) << x << ", " << y;
            EXPECT_NEAR(png.At(x, y, 3), alpha, 0.6f / 255) << x << ", " << y;
        }
    }
    EXPECT_GT(see_through, 20);
}

}  // namespace
