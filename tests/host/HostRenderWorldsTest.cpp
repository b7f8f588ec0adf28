// The stand-in host's render side: the layer and output worlds it hands out, and the fill and
// copy utilities.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/Host.h"
#include "host/HostWorlds.h"

namespace {

using host::PixelAt;
using host::ScopedWorld;

// A layer whose pixel (x, y) has red x / 100 and green y / 100.
host::LayerImage Gradient(A_long width, A_long height) {
    auto pixels = std::make_shared<std::vector<PF_PixelFloat>>();
    for (A_long y = 0; y < height; ++y) {
        for (A_long x = 0; x < width; ++x) {
            pixels->push_back({1, x / 100.0f, y / 100.0f, 0});
        }
    }
    return host::LayerImage(width, height, std::nullopt, pixels);
}

host::LayerCheckout Checkout(A_long id, const PF_LRect& result) {
    host::LayerCheckout c = {};
    c.index = 0;
    c.checkout_id = id;
    c.result.result_rect = result;
    return c;
}

// A layer world covers the pre-render check-out's result, at its left and top, in the render's
// depth; pixels outside the layer are transparent; at 1/2 each pixel is the one under its centre.
TEST(HostRenderWorlds, LayerWorldsCoverTheCheckoutResult) {
    host::Host h;
    host::HostSmartRender& smart = h.smart_render();
    smart.SetOwnLayer(Gradient(20, 10));
    smart.checkouts = {Checkout(0, {-2, -1, 6, 4}), Checkout(7, {0, 0, 0, 0})};
    smart.render_depth = 32;
    smart.BeginRender();
    PF_EffectWorld* world = nullptr;
    ASSERT_EQ(smart.CheckoutLayerPixels(h, 0, &world), PF_Err_NONE);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->width, 8);
    EXPECT_EQ(world->height, 5);
    EXPECT_EQ(world->origin_x, -2);
    EXPECT_EQ(world->origin_y, -1);
    EXPECT_EQ(host::PixelFormatOf(*world), PF_PixelFormat_ARGB128);
    EXPECT_EQ(PixelAt<PF_PixelFloat>(*world, 0, 0)->alpha, 0.0f);
    EXPECT_FLOAT_EQ(PixelAt<PF_PixelFloat>(*world, 5, 3)->red, 0.03f);
    EXPECT_FLOAT_EQ(PixelAt<PF_PixelFloat>(*world, 5, 3)->green, 0.02f);
    // The same id again is the same world; an empty result is no world; an id pre-render never
    // checked out is refused, and so is checking in what was never checked out.
    PF_EffectWorld* again = nullptr;
    EXPECT_EQ(smart.CheckoutLayerPixels(h, 0, &again), PF_Err_NONE);
    EXPECT_EQ(again, world);
    EXPECT_EQ(smart.CheckoutLayerPixels(h, 7, &again), PF_Err_NONE);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(smart.CheckoutLayerPixels(h, 9, &again), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(smart.CheckinLayerPixels(h, 0), PF_Err_NONE);
    EXPECT_EQ(smart.CheckinLayerPixels(h, 0), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(smart.CheckinLayerPixels(h, 7), PF_Err_NONE);

    h.in_data().downsample_x = {1, 2};
    h.in_data().downsample_y = {1, 2};
    smart.render_depth = 8;
    smart.BeginRender();
    ASSERT_EQ(smart.CheckoutLayerPixels(h, 0, &world), PF_Err_NONE);
    // World pixel 3 of row 2 sits over layer pixel (2 * (3 - 2) + 1, 2 * (2 - 1) + 1) = (3, 3).
    EXPECT_EQ(PixelAt<PF_Pixel8>(*world, 3, 2)->red, 8);  // 0.03 * 255 rounded
    EXPECT_EQ(PixelAt<PF_Pixel8>(*world, 3, 2)->green, 8);

    h.faults().failing_callbacks["checkout_layer_pixels"] = PF_Interrupt_CANCEL;
    EXPECT_EQ(smart.CheckoutLayerPixels(h, 0, &world), PF_Interrupt_CANCEL);
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(h.CallCount("checkout_layer_pixels"), 6);
}

TEST(HostRenderWorlds, OutputWorldIsThePreRenderResult) {
    host::Host h;
    host::HostSmartRender& smart = h.smart_render();
    smart.last_result_rect = {-3, -4, 9, 6};
    smart.BeginRender();
    PF_EffectWorld* output = nullptr;
    ASSERT_EQ(smart.CheckoutOutput(h, &output), PF_Err_NONE);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->width, 12);
    EXPECT_EQ(output->height, 10);
    EXPECT_EQ(output->origin_x, -3);
    EXPECT_EQ(output->origin_y, -4);
    const std::unique_ptr<ScopedWorld> kept = smart.EndRender();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->get(), output);

    smart.last_result_rect = {0, 0, 0, 0};
    smart.BeginRender();
    EXPECT_EQ(smart.CheckoutOutput(h, &output), PF_Err_NONE);
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(smart.EndRender(), nullptr);
}

TEST(HostRenderWorlds, FillClearsOrPaintsTheRectangleInside) {
    host::Host h;
    ScopedWorld eight(6, 4, PF_PixelFormat_ARGB32, false);
    ASSERT_EQ(h.in_data().utils->fill(&h, nullptr, nullptr, eight.get()), PF_Err_NONE);
    for (A_long y = 0; y < 4; ++y) {
        for (A_long x = 0; x < 6; ++x) {
            const PF_Pixel8& p = *PixelAt<PF_Pixel8>(*eight, x, y);
            ASSERT_EQ(p.alpha | p.red | p.green | p.blue, 0);
        }
    }
    ScopedWorld wide(6, 4, PF_PixelFormat_ARGB128);
    const PF_Pixel color = {255, 51, 102, 0};
    const PF_Rect part = {4, 2, 100, 100};  // only the part inside is painted
    ASSERT_EQ(h.in_data().utils->fill(&h, &color, &part, wide.get()), PF_Err_NONE);
    EXPECT_FLOAT_EQ(PixelAt<PF_PixelFloat>(*wide, 5, 3)->green, 0.4f);
    EXPECT_EQ(PixelAt<PF_PixelFloat>(*wide, 3, 3)->alpha, 0.0f);
    EXPECT_EQ(h.in_data().utils->fill(&h, nullptr, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    h.faults().failing_callbacks["fill"] = PF_Err_OUT_OF_MEMORY;
    EXPECT_EQ(h.in_data().utils->fill(&h, nullptr, nullptr, eight.get()), PF_Err_OUT_OF_MEMORY);
}

TEST(HostRenderWorlds, CopyRefusesRectanglesOutsideItsWorlds) {
    host::Host h;
    ScopedWorld src(4, 4, PF_PixelFormat_ARGB32);
    ScopedWorld dst(8, 8, PF_PixelFormat_ARGB32);
    ScopedWorld wide(4, 4, PF_PixelFormat_ARGB128);
    for (A_long y = 0; y < 4; ++y) {
        for (A_long x = 0; x < 4; ++x) {
            *PixelAt<PF_Pixel8>(*src, x, y) = {255, static_cast<A_u_char>(10 * x),
                                               static_cast<A_u_char>(10 * y), 0};
        }
    }
    const auto copy = h.in_data().utils->copy;
    PF_Rect from = {1, 1, 3, 3};
    PF_Rect to = {5, 5, 7, 7};
    ASSERT_EQ(copy(&h, src.get(), dst.get(), &from, &to), PF_Err_NONE);
    EXPECT_EQ(PixelAt<PF_Pixel8>(*dst, 6, 5)->red, 20);
    EXPECT_EQ(PixelAt<PF_Pixel8>(*dst, 6, 5)->green, 10);
    EXPECT_EQ(PixelAt<PF_Pixel8>(*dst, 4, 4)->alpha, 0);
    // Into a larger rectangle each pixel is spread over the pixels it covers.
    PF_Rect whole = {0, 0, 8, 8};
    ASSERT_EQ(copy(&h, src.get(), dst.get(), nullptr, &whole), PF_Err_NONE);
    EXPECT_EQ(PixelAt<PF_Pixel8>(*dst, 7, 1)->red, 30);

    struct Case {
        PF_Rect from, to;
    };
    const Case refused[] = {{{-1, 0, 2, 2}, {0, 0, 3, 2}},
                            {{0, 0, 4, 4}, {5, 5, 9, 9}},
                            {{0, 0, 5, 1}, {0, 0, 5, 1}},
                            {{2, 0, 1, 1}, {0, 0, 1, 1}}};
    for (const Case& c : refused) {
        PF_Rect f = c.from;
        PF_Rect t = c.to;
        EXPECT_EQ(copy(&h, src.get(), dst.get(), &f, &t), PF_Err_BAD_CALLBACK_PARAM)
            << f.left << " " << t.right;
    }
    EXPECT_EQ(copy(&h, src.get(), wide.get(), nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(copy(&h, nullptr, dst.get(), nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
