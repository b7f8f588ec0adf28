// The GPU drivers called directly, as smart render calls them: the stand-in host in process for
// the parameters and suites, a global record whose context opens the gate, the iris library
// loaded, and worlds of the frame with the render settings read from them.
#pragma once

#include <functional>
#include <string>

#include "gl/GLContext.h"
#include "host/HostWorlds.h"
#include "render/GpuDrivers.h"
#include "render/IrisBlurSDK.h"
#include "render/LayerXform.h"
#include "render/RenderData.h"
#include "support/InProcessHost.h"
#include "support/ShaderReference.h"

namespace testing_support {

using Driver = PF_Err (*)(PF_InData*, PF_OutData*, RenderParams*, PF_SmartRenderExtra*);

// The worlds of one frame (glow source and output at the same place unless moved) and the
// settings read from them.
class Frame {
  public:
    Frame(A_long width, A_long height, PF_PixelFormat format)
        : Frame(width, height, width, height, format) {}
    Frame(A_long source_width, A_long source_height, A_long output_width, A_long output_height,
          PF_PixelFormat format)
        : source(source_width, source_height, format),
          output(output_width, output_height, format),
          format_(format) {}

    // Straight colour and alpha at each source pixel, in 0..1 (floats may go beyond).
    void Paint(const std::function<PF_PixelFloat(A_long x, A_long y)>& colour) {
        for (A_long y = 0; y < source->height; ++y) {
            for (A_long x = 0; x < source->width; ++x) {
                const PF_PixelFloat c = colour(x, y);
                if (format_ == PF_PixelFormat_ARGB32) {
                    const auto q = [](float v) {
                        return static_cast<A_u_char>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
                    };
                    *host::PixelAt<PF_Pixel8>(*source, x, y) = {q(c.alpha), q(c.red), q(c.green),
                                                                q(c.blue)};
                } else {
                    *host::PixelAt<PF_PixelFloat>(*source, x, y) = c;
                }
            }
        }
    }

    // The source as the upload sees it: premultiplied (red, green, blue).
    shader_reference::Image Uploaded() { return Read(*source, true); }
    // The output's colour; alpha is checked to be opaque by the caller where it matters.
    shader_reference::Image Output() { return Read(*output, false); }
    float OutputAlpha(A_long x, A_long y) {
        return format_ == PF_PixelFormat_ARGB32
                   ? host::PixelAt<PF_Pixel8>(*output, x, y)->alpha / 255.0f
                   : host::PixelAt<PF_PixelFloat>(*output, x, y)->alpha;
    }
    bool eight_bit() const { return format_ == PF_PixelFormat_ARGB32; }

    host::ScopedWorld source;
    host::ScopedWorld output;
    RenderParams params;

  private:
    shader_reference::Image Read(const PF_EffectWorld& world, bool premultiply) {
        shader_reference::Image image(world.width, world.height);
        for (A_long y = 0; y < world.height; ++y) {
            for (A_long x = 0; x < world.width; ++x) {
                double a = 1;
                double c[3];
                if (format_ == PF_PixelFormat_ARGB32) {
                    const PF_Pixel8& p = *host::PixelAt<PF_Pixel8>(world, x, y);
                    a = p.alpha / 255.0;
                    c[0] = p.red / 255.0;
                    c[1] = p.green / 255.0;
                    c[2] = p.blue / 255.0;
                } else {
                    const PF_PixelFloat& p = *host::PixelAt<PF_PixelFloat>(world, x, y);
                    a = p.alpha;
                    c[0] = p.red;
                    c[1] = p.green;
                    c[2] = p.blue;
                }
                for (int i = 0; i < 3; ++i) {
                    image.at(x, y)[static_cast<size_t>(i)] = premultiply ? c[i] * a : c[i];
                }
            }
        }
        return image;
    }

    PF_PixelFormat format_;
};

class DriverTest : public InProcessHostTest {
  protected:
    void SetUp() override {
        InProcessHostTest::SetUp();
        ASSERT_NE(LoadIrisLibrary(ORVANE_IRIS_LIBRARY_PATH), nullptr);
        global_.gl_ctx = CreateGLContext(nullptr);
        ASSERT_TRUE(IsGLContextValid(global_.gl_ctx));
        MakeGLContextCurrent(nullptr);
        in().global_data = &master_;
        params().SetValue(PARAM_HALF_FLOAT, 0);
    }
    void TearDown() override {
        DestroyLocalRenderData();
        DestroyGLContext(global_.gl_ctx);
    }

    // Reads the settings for the frame's worlds as smart render does, then places the source.
    void Prepare(Frame& f) {
        f.params.input_worldP = f.source.get();
        f.params.glow_source_worldP = f.source.get();
        f.params.output_worldP = f.output.get();
        PF_SmartRenderInput input = {};
        input.bitdepth = f.eight_bit() ? 8 : 32;
        PF_SmartRenderExtra extra = {&input, nullptr};
        ASSERT_EQ(ReadSettings(&f.params, &extra), PF_Err_NONE);
        ComputeLayerXform(&f.params);
    }

    PF_Err Run(Driver driver, Frame& f) {
        PF_SmartRenderInput input = {};
        PF_SmartRenderExtra extra = {&input, nullptr};
        return driver(&in(), &out(), &f.params, &extra);
    }

    // The abort check answers a cancel from its `k`-th call on, counted from now.
    void CancelAfter(long k) { h().faults().abort_after = h().NextAbortCall() + 1 + k; }

    std::string Log() const { return ReadFile(data_home_.LogFile()); }
    std::string Message() { return out().return_msg; }

    RenderData global_{};
    void* master_ = &global_;
};

}  // namespace testing_support
