// The built module in the stand-in host, set up for a whole frame: global and parameter set-up
// done, a small input layer with a bright dot, a small radius.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/Params.h"
#include "host/HostSmartRender.h"
#include "support/HostFixture.h"

namespace testing_support {

// A width x height layer of one colour, with `dot` at (x, y) when given.
inline host::LayerImage SolidLayer(A_long width, A_long height, const PF_PixelFloat& color) {
    auto pixels = std::make_shared<std::vector<PF_PixelFloat>>(
        static_cast<size_t>(width) * static_cast<size_t>(height), color);
    return host::LayerImage(width, height, std::nullopt, pixels);
}

class RenderTest : public HostTest {
  protected:
    static constexpr A_long kWidth = 32;
    static constexpr A_long kHeight = 24;

    void SetUp() override {
        HostTest::SetUp();
        ASSERT_EQ(h().Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
        Set(PARAM_RADIUS, 8);
        // No CPU steps after the glow: the frame is the render command's own steps.
        Set(PARAM_SOURCE_OPACITY, 0);
        Set(PARAM_UNMULT, 0);
        host::LayerImage input = SolidLayer(kWidth, kHeight, {1, 0.1f, 0.1f, 0.1f});
        auto pixels = std::make_shared<std::vector<PF_PixelFloat>>(*input.pixels);
        (*pixels)[static_cast<size_t>(12 * kWidth + 16)] = {1, 1, 1, 1};
        input.pixels = pixels;
        h().smart_render().SetOwnLayer(input);
    }

    // A fresh host and an empty log, for the next case of a table.
    void Restart() {
        host_.reset();
        std::filesystem::remove(data_home_.LogFile());
        SetUp();
    }

    void Set(int index, double value) { ASSERT_TRUE(h().params().SetValue(index, value)); }

    // The glow modes and depths a frame can render in.
    struct Variant {
        const char* name;
        int glow_mode;
        int depth;
    };
    static constexpr Variant kVariants[] = {{"Exponential, 8 bits", GLOW_MODE_EXPONENTIAL, 8},
                                            {"Exponential, float", GLOW_MODE_EXPONENTIAL, 32},
                                            {"Lens Iris, 8 bits", GLOW_MODE_LENS_IRIS, 8},
                                            {"Lens Iris, float", GLOW_MODE_LENS_IRIS, 32}};

    // A frame that runs every step of the final result in the variant's mode and depth: a mask,
    // a lens dirt layer, an iris layer of its own, two iris iterations, a pixel aberration (in
    // the Exponential mode, a blit that places the source), unmultiply and the source composite.
    void UseEveryStep(const Variant& v) {
        Set(PARAM_GLOW_MODE, v.glow_mode);
        Set(PARAM_IRIS_ITERATIONS, 2);
        Set(PARAM_ENABLE_PIXEL_ABERRATION, 1);
        Set(PARAM_PIXEL_OFFSET, 2);
        Set(PARAM_SOURCE_OPACITY, 100);
        Set(PARAM_UNMULT, 1);
        h().smart_render().SetLayer(PARAM_MASK_LAYER,
                                    SolidLayer(kWidth, kHeight, {0.5f, 0.5f, 0.5f, 0.5f}));
        h().smart_render().SetLayer(PARAM_LENS_DIRT_TEXTURE,
                                    SolidLayer(16, 12, {1, 0.4f, 0.4f, 0.4f}));
        h().smart_render().SetLayer(PARAM_IRIS_LAYER, SolidLayer(9, 9, {1, 1, 1, 1}));
        h().smart_render().render_depth = v.depth;
    }

    host::RenderAnswer Render() { return host::SendSmartRender(h()); }

    // The calls of the last render among those named, in order.
    std::vector<std::string> RenderCalls(const std::vector<std::string>& names) const {
        std::vector<std::string> out;
        bool started = false;
        for (const std::string& c : host_->calls()) {
            started = started || c == "checkout_layer_pixels";
            if (started && std::find(names.begin(), names.end(), c) != names.end()) {
                out.push_back(c);
            }
        }
        return out;
    }
};

}  // namespace testing_support
