// The render's CPU steps called directly on host worlds: the settings are read as the render reads
// them, with the worlds it would have checked out.
#pragma once

#include <string>
#include <vector>

#include "host/HostWorlds.h"
#include "support/InProcessHost.h"

namespace testing_support {

template <typename Pixel>
void FillPixels(PF_EffectWorld& world, const Pixel& pixel) {
    for (A_long y = 0; y < world.height; ++y) {
        for (A_long x = 0; x < world.width; ++x) {
            *host::PixelAt<Pixel>(world, x, y) = pixel;
        }
    }
}

class CpuRenderTest : public InProcessHostTest {
  protected:
    void SetUp() override {
        InProcessHostTest::SetUp();
        // The views fill the output through the in data's fill; serve one where the host has none.
        if (in().utils->fill == nullptr) {
            in().utils->fill = FillWorld;
        }
    }

    // ReadViewParams and InitParams for a render into `output`, whose depth gives the bit depth;
    // the caller sets the layer worlds on `p` first.
    PF_Err ReadRenderSettings(RenderParams* p, PF_EffectWorld* output) {
        PF_SmartRenderInput input = {};
        input.bitdepth = host::PixelFormatOf(*output) == PF_PixelFormat_ARGB128 ? 32 : 8;
        PF_SmartRenderExtra extra = {&input, nullptr};
        p->output_worldP = output;
        return ReadSettings(p, &extra);
    }

    std::vector<std::string> Log() const { return LogMessages(data_home_); }

  private:
    static PF_Err FillWorld(PF_ProgPtr, const PF_Pixel* color, const PF_Rect* rect,
                            PF_EffectWorld* world) {
        const PF_Pixel c = color != nullptr ? *color : PF_Pixel{0, 0, 0, 0};
        const PF_Rect r = rect != nullptr ? *rect : PF_Rect{0, 0, world->width, world->height};
        const bool deep = host::PixelFormatOf(*world) == PF_PixelFormat_ARGB128;
        for (A_long y = r.top; y < r.bottom; ++y) {
            for (A_long x = r.left; x < r.right; ++x) {
                if (deep) {
                    *host::PixelAt<PF_PixelFloat>(*world, x, y) = {
                        c.alpha / 255.0f, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f};
                } else {
                    *host::PixelAt<PF_Pixel8>(*world, x, y) = c;
                }
            }
        }
        return PF_Err_NONE;
    }
};

}  // namespace testing_support
