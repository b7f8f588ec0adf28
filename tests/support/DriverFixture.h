// The GPU drivers called directly, as smart render calls them: the stand-in host in process for
// the parameters and suites, a global record whose context opens the gate, the iris library
// loaded, and worlds of the frame with the render settings read from them.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "gl/GLContext.h"
#include "host/HostWorlds.h"
#include "render/GpuDrivers.h"
#include "render/IrisBlurSDK.h"
#include "render/IrisLevels.h"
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

// What the test's copy callback was asked to do.
struct CopyCalls {
    int calls = 0;
    int refused = 0;  // rectangles reaching outside their world
};
CopyCalls& TestCopyCalls();

// The host's copy of a rectangle of one world into a rectangle of the same size of another, for
// 8-bit and float worlds; a rectangle outside its world is refused.
inline PF_Err TestCopy(PF_ProgPtr, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
                       PF_Rect* dst_r) {
    CopyCalls& calls = TestCopyCalls();
    ++calls.calls;
    const auto inside = [](const PF_EffectWorld& w, const PF_Rect& r) {
        return r.left >= 0 && r.top >= 0 && r.right <= w.width && r.bottom <= w.height &&
               r.left <= r.right && r.top <= r.bottom;
    };
    if (!inside(*src, *src_r) || !inside(*dst, *dst_r) ||
        src_r->right - src_r->left != dst_r->right - dst_r->left ||
        src_r->bottom - src_r->top != dst_r->bottom - dst_r->top) {
        ++calls.refused;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const size_t bytes = host::PixelBytes(host::PixelFormatOf(*src));
    for (A_long y = 0; y < src_r->bottom - src_r->top; ++y) {
        const char* from = reinterpret_cast<const char*>(src->data) +
                           (src_r->top + y) * src->rowbytes +
                           static_cast<size_t>(src_r->left) * bytes;
        char* to = reinterpret_cast<char*>(dst->data) + (dst_r->top + y) * dst->rowbytes +
                   static_cast<size_t>(dst_r->left) * bytes;
        std::memcpy(to, from, static_cast<size_t>(src_r->right - src_r->left) * bytes);
    }
    return PF_Err_NONE;
}

inline CopyCalls& TestCopyCalls() {
    static CopyCalls calls;
    return calls;
}

class DriverTest : public InProcessHostTest {
  protected:
    void SetUp() override {
        InProcessHostTest::SetUp();
        // The stand-in host's own copy may not exist yet: the test's does the same work.
        saved_copy_ = in().utils->copy;
        in().utils->copy = TestCopy;
        TestCopyCalls() = {};
        for (A_long y = 0; y < iris_->height; ++y) {
            for (A_long x = 0; x < iris_->width; ++x) {
                const float on = (x - 4) * (x - 4) + (y - 4) * (y - 4) <= 16 ? 1.0f : 0.0f;
                *host::PixelAt<PF_PixelFloat>(*iris_, x, y) = {on, on, on, on};
            }
        }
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
        in().utils->copy = saved_copy_;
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
        if (f.params.glow_modeE == GLOW_MODE_LENS_IRIS) {
            f.params.iris_worldP = iris_.get();
        }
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
    host::ScopedWorld iris_{9, 9, PF_PixelFormat_ARGB128};

  private:
    decltype(PF_UtilCallbacks::copy) saved_copy_ = nullptr;
};

}  // namespace testing_support
