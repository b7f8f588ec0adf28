// The host's transfer_rect against the compositing formulas of CONVENTIONS.md, and its AEGP
// iterate suite.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "host/Host.h"
#include "host/HostTransfer.h"
#include "host/HostWorlds.h"

namespace {

using host::Host;
using host::PixelAt;
using host::ScopedWorld;

// Channels in alpha, red, green, blue order, the order in which the PF_PixelFloat initialisers
// below copy them.
struct Px {
    float a, r, g, b;
};

// Cases that leave su at 0 get the byte opacity over 255, so 51 is 20 %; the "16-bit opacity wins"
// case shows a nonzero su taking its place over an opacity of 255.
PF_CompositeMode Mode(PF_TransferMode xfer, A_u_char opacity = 255, A_u_short su = 0,
                      bool rgb_only = false) {
    PF_CompositeMode m = {};
    m.xfer = xfer;
    m.opacity = opacity;
    m.opacitySu = su;
    m.rgb_only = rgb_only;
    return m;
}

// Reaches transfer_rect through the suite with Host::Current(), so each test keeps a Host alive
// for the call; x and y place the rectangle's top-left corner in the destination, and with no rect
// the 1 x 1 cases transfer their single pixel.
PF_Err Transfer(const PF_CompositeMode& mode, PF_EffectWorld* src, PF_EffectWorld* dst,
                const PF_MaskWorld* mask = nullptr, const PF_Rect* rect = nullptr, A_long x = 0,
                A_long y = 0) {
    return host::WorldTransformSuite().transfer_rect(
        Host::Current(), PF_Quality_HI, 0, PF_Field_FRAME, rect, src, &mode, mask, x, y, dst);
}

// Expected values worked out by hand from the formulas, one source pixel over one destination
// pixel.
struct Case {
    const char* what;
    PF_CompositeMode mode;
    Px src, dst, expected;
};

TEST(HostTransfer, FloatModesFollowTheFormulas) {
    Host h;
    const Case kCases[] = {
        {"copy replaces",
         Mode(PF_Xfer_COPY),
         {0.5f, 0.2f, 0.4f, 0.6f},
         {1, 1, 1, 1},
         {0.5f, 0.2f, 0.4f, 0.6f}},
        {"copy at 20 %", Mode(PF_Xfer_COPY, 51), {1, 1, 0, 0}, {1, 0, 0, 1}, {1, 0.2f, 0, 0.8f}},
        {"in front, opaque below",
         Mode(PF_Xfer_IN_FRONT),
         {0.5f, 1, 0, 0},
         {1, 0, 0, 1},
         {1, 0.5f, 0, 0.5f}},
        {"in front, nothing below",
         Mode(PF_Xfer_IN_FRONT),
         {0.5f, 1, 0, 0},
         {0, 0, 0, 0},
         {0.5f, 1, 0, 0}},
        {"in front, half below",
         Mode(PF_Xfer_IN_FRONT),
         {0.5f, 1, 0, 0},
         {0.5f, 0, 0, 1},
         {0.75f, 2 / 3.0f, 0, 1 / 3.0f}},
        {"add at byte 128 keeps values above 1",
         Mode(PF_Xfer_ADD, 128),
         {1, 0.5f, 0.25f, 2},
         {1, 0.5f, 0.5f, 0.5f},
         {1, 0.5f + 0.5f * 128 / 255, 0.5f + 0.25f * 128 / 255, 0.5f + 2.0f * 128 / 255}},
        {"add over nothing",
         Mode(PF_Xfer_ADD),
         {0.5f, 0.8f, 0.8f, 0.8f},
         {0, 0, 0, 0},
         {0.5f, 0.8f, 0.8f, 0.8f}},
        {"screen",
         Mode(PF_Xfer_SCREEN),
         {1, 0.5f, 0, 1},
         {1, 0.5f, 0.5f, 0.5f},
         {1, 0.75f, 0.5f, 1}},
        {"16-bit opacity wins",
         Mode(PF_Xfer_SCREEN, 255, 32768),
         {1, 1, 1, 1},
         {1, 0, 0, 0},
         {1, 32768 / 65535.0f, 32768 / 65535.0f, 32768 / 65535.0f}},
        {"rgb only keeps alpha",
         Mode(PF_Xfer_IN_FRONT, 255, 0, true),
         {1, 1, 1, 1},
         {0.25f, 0, 0, 0},
         {0.25f, 1, 1, 1}},
    };
    for (const Case& c : kCases) {
        ScopedWorld src(1, 1, PF_PixelFormat_ARGB128);
        ScopedWorld dst(1, 1, PF_PixelFormat_ARGB128);
        *PixelAt<PF_PixelFloat>(*src, 0, 0) = {c.src.a, c.src.r, c.src.g, c.src.b};
        *PixelAt<PF_PixelFloat>(*dst, 0, 0) = {c.dst.a, c.dst.r, c.dst.g, c.dst.b};
        ASSERT_EQ(Transfer(c.mode, src.get(), dst.get()), PF_Err_NONE) << c.what;
        const PF_PixelFloat p = *PixelAt<PF_PixelFloat>(*dst, 0, 0);
        // The 1e-5 tolerance absorbs float rounding in values such as 128 / 255 and 32768 / 65535.
        EXPECT_NEAR(p.alpha, c.expected.a, 1e-5) << c.what;
        EXPECT_NEAR(p.red, c.expected.r, 1e-5) << c.what;
        EXPECT_NEAR(p.green, c.expected.g, 1e-5) << c.what;
        EXPECT_NEAR(p.blue, c.expected.b, 1e-5) << c.what;
    }
}

// Eight-bit results are compared exactly, so they must be rounded to nearest (160.8 gives 161,
// where truncation would give 160) and held at 255 instead of wrapping.
TEST(HostTransfer, EightBitRoundsAndClamps) {
    Host h;
    const struct {
        const char* what;
        PF_CompositeMode mode;
        PF_Pixel8 src, dst, expected;
    } kCases[] = {
        // 100 + 200 * 128 / 255 = 200.4; 200 + 50.2; 250 + 25.1 is past white.
        {"add",
         Mode(PF_Xfer_ADD, 128),
         {255, 200, 100, 50},
         {255, 100, 200, 250},
         {255, 200, 250, 255}},
        // The warning backdrop: 200 * (1 - 191 / 255) = 50.2.
        {"in front",
         Mode(PF_Xfer_IN_FRONT),
         {191, 0, 0, 0},
         {255, 200, 200, 200},
         {255, 50, 50, 50}},
        // 255 - (255 - 100) (255 - 100) / 255 = 160.8.
        {"screen", Mode(PF_Xfer_SCREEN), {255, 100, 0, 255}, {255, 100, 0, 0}, {255, 161, 0, 255}},
    };
    for (const auto& c : kCases) {
        ScopedWorld src(1, 1, PF_PixelFormat_ARGB32);
        ScopedWorld dst(1, 1, PF_PixelFormat_ARGB32);
        *PixelAt<PF_Pixel8>(*src, 0, 0) = c.src;
        *PixelAt<PF_Pixel8>(*dst, 0, 0) = c.dst;
        ASSERT_EQ(Transfer(c.mode, src.get(), dst.get()), PF_Err_NONE) << c.what;
        const PF_Pixel8 p = *PixelAt<PF_Pixel8>(*dst, 0, 0);
        EXPECT_EQ(p.alpha, c.expected.alpha) << c.what;
        EXPECT_EQ(p.red, c.expected.red) << c.what;
        EXPECT_EQ(p.green, c.expected.green) << c.what;
        EXPECT_EQ(p.blue, c.expected.blue) << c.what;
    }
}

// A white opaque source copied into a clear 4 x 1 world through a 2 x 1 mask placed at column 1.
TEST(HostTransfer, MaskByAlphaOrLuminanceInvertedAndPlaced) {
    // Outside the mask's two columns coverage is 0, or 1 when inverted; luminance weights red by
    // 0.2126 and green by 0.7152 and scales by the mask pixel's alpha, so the half-transparent
    // green gives 0.5 × 0.7152 = 0.3576.
    Host h;
    const struct {
        PF_MaskFlags flags;
        float expected[4];
    } kCases[] = {
        {PF_MaskFlag_NONE, {0, 1, 0.5f, 0}},
        {PF_MaskFlag_INVERTED, {1, 0, 0.5f, 1}},
        {PF_MaskFlag_LUMINANCE, {0, 0.2126f, 0.5f * 0.7152f, 0}},
        {PF_MaskFlag_LUMINANCE | PF_MaskFlag_INVERTED, {1, 1 - 0.2126f, 1 - 0.5f * 0.7152f, 1}},
    };
    for (const auto& c : kCases) {
        ScopedWorld src(4, 1, PF_PixelFormat_ARGB128);
        ScopedWorld dst(4, 1, PF_PixelFormat_ARGB128);
        PF_MaskWorld mask = {};
        ScopedWorld mask_pixels(2, 1, PF_PixelFormat_ARGB128);
        for (A_long x = 0; x < 4; ++x) {
            *PixelAt<PF_PixelFloat>(*src, x, 0) = {1, 1, 1, 1};
        }
        *PixelAt<PF_PixelFloat>(*mask_pixels, 0, 0) = {1, 1, 0, 0};     // red, opaque
        *PixelAt<PF_PixelFloat>(*mask_pixels, 1, 0) = {0.5f, 0, 1, 0};  // green, half
        // The mask gets a copy of the world header; its pixels stay owned by mask_pixels, which
        // lives until the end of this iteration, after the transfer.
        mask.mask = *mask_pixels;
        // Offset {1, 0} puts mask column 0 over destination column 1, so columns 1 and 2 are
        // masked and columns 0 and 3 fall outside it.
        mask.offset = {1, 0};
        mask.what_is_mask = c.flags;
        ASSERT_EQ(Transfer(Mode(PF_Xfer_COPY), src.get(), dst.get(), &mask), PF_Err_NONE);
        for (A_long x = 0; x < 4; ++x) {
            const PF_PixelFloat p = *PixelAt<PF_PixelFloat>(*dst, x, 0);
            EXPECT_NEAR(p.alpha, c.expected[x], 1e-5) << "flags " << c.flags << " x " << x;
            // Where anything shows it is the source's white.
            EXPECT_EQ(p.red, c.expected[x] > 0 ? 1.0f : 0.0f);
        }
    }
}

// Source pixels carry their own position; the destination shows where each one landed.
TEST(HostTransfer, RectangleIsClippedToSourceAndDestination) {
    // Worked for the second case: source rect {1, 1, 4, 3} placed at (-1, 2) would put source (1,
    // 1) at (-1, 2); keeping columns ≥ 0 and rows < 3 leaves source columns 2 and 3 on destination
    // columns 0 and 1 of row 2, hence covered {0, 2, 2, 3} starting at source (2, 1).
    Host h;
    ScopedWorld src(4, 3, PF_PixelFormat_ARGB32);
    for (A_long y = 0; y < 3; ++y) {
        for (A_long x = 0; x < 4; ++x) {
            *PixelAt<PF_Pixel8>(*src, x, y) = {255, static_cast<A_u_char>(10 + x),
                                               static_cast<A_u_char>(10 + y), 0};
        }
    }
    // In the third case the rectangle is first cut to the source, {0, 0, 2, 2}, keeping its
    // placement: source (0, 0) lands at (2, 1), and only column 2 of rows 1 and 2 fits.
    const struct {
        PF_Rect rect;
        A_long x, y;
        PF_Rect covered;      // destination pixels written
        A_long src_x, src_y;  // source pixel that lands on covered's top-left
    } kCases[] = {
        {{0, 0, 4, 3}, 0, 0, {0, 0, 3, 3}, 0, 0},   {{1, 1, 4, 3}, -1, 2, {0, 2, 2, 3}, 2, 1},
        {{-2, -1, 2, 2}, 0, 0, {2, 1, 3, 3}, 0, 0},  // reaches past the source's corner
        {{0, 0, 4, 3}, 3, 0, {0, 0, 0, 0}, 0, 0},    // wholly right of the destination
        {{3, 0, 1, 3}, 0, 0, {0, 0, 0, 0}, 0, 0},    // empty rectangle
    };
    for (const auto& c : kCases) {
        ScopedWorld dst(3, 3, PF_PixelFormat_ARGB32);
        ASSERT_EQ(Transfer(Mode(PF_Xfer_COPY), src.get(), dst.get(), nullptr, &c.rect, c.x, c.y),
                  PF_Err_NONE);
        for (A_long y = 0; y < 3; ++y) {
            for (A_long x = 0; x < 3; ++x) {
                const PF_Pixel8 p = *PixelAt<PF_Pixel8>(*dst, x, y);
                const bool inside = x >= c.covered.left && x < c.covered.right &&
                                    y >= c.covered.top && y < c.covered.bottom;
                ASSERT_EQ(p.alpha, inside ? 255 : 0) << x << "," << y;
                if (inside) {
                    // Source red is 10 plus its column and green is 10 plus its row, so each
                    // covered pixel must match src_x and src_y moved by its distance from
                    // covered's corner.
                    EXPECT_EQ(p.red, 10 + c.src_x + (x - c.covered.left));
                    EXPECT_EQ(p.green, 10 + c.src_y + (y - c.covered.top));
                }
            }
        }
        // Nothing was written past a row's pixels.
        const auto* row = reinterpret_cast<const unsigned char*>(dst->data);
        // 3 × 4 is the first row's three 4-byte pixels; every byte from there up to rowbytes must
        // still hold the padding value.
        for (A_long i = 3 * 4; i < dst->rowbytes; ++i) {
            ASSERT_EQ(row[i], host::kPaddingByte);
        }
    }
}

TEST(HostTransfer, RefusesWhatItCannotComposite) {
    Host h;
    ScopedWorld src8(2, 2, PF_PixelFormat_ARGB32);
    ScopedWorld dst8(2, 2, PF_PixelFormat_ARGB32);
    ScopedWorld float_world(2, 2, PF_PixelFormat_ARGB128);
    ScopedWorld deep(2, 2, PF_PixelFormat_ARGB64);
    ScopedWorld deep2(2, 2, PF_PixelFormat_ARGB64);
    PF_MaskWorld float_mask = {};
    float_mask.mask = *float_world;
    *PixelAt<PF_Pixel8>(*src8, 0, 0) = {255, 9, 9, 9};
    const PF_CompositeMode copy = Mode(PF_Xfer_COPY);
    const auto& suite = host::WorldTransformSuite();
    EXPECT_EQ(suite.transfer_rect(&h, PF_Quality_HI, 0, PF_Field_FRAME, nullptr, src8.get(),
                                  nullptr, nullptr, 0, 0, dst8.get()),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Transfer(copy, nullptr, dst8.get()), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Transfer(copy, src8.get(), nullptr), PF_Err_BAD_CALLBACK_PARAM);
    // Refused: 8-bit into float, 16-bit worlds even when both match, a float mask over 8-bit
    // worlds, and multiply.
    EXPECT_EQ(Transfer(copy, src8.get(), float_world.get()), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Transfer(copy, deep.get(), deep2.get()), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Transfer(copy, src8.get(), dst8.get(), &float_mask), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Transfer(Mode(PF_Xfer_MULTIPLY), src8.get(), dst8.get()), PF_Err_BAD_CALLBACK_PARAM);
    // None of the refused calls wrote anything: the source's alpha of 255 never reached the
    // destination.
    EXPECT_EQ(PixelAt<PF_Pixel8>(*dst8, 0, 0)->alpha, 0);

    h.faults().failing_callbacks["transfer_rect"] = PF_Err_OUT_OF_MEMORY;
    EXPECT_EQ(Transfer(copy, src8.get(), dst8.get()), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(PixelAt<PF_Pixel8>(*dst8, 0, 0)->alpha, 0);
    // Every call is counted, refused and faulted alike: the seven refused calls plus the faulted
    // one make 8.
    EXPECT_EQ(h.CallCount("transfer_rect"), 8);
}

// Filled from several pool threads, so the mutex guards every field; a multiset lets a repeated
// index show up as a count above 1.
struct Seen {
    std::mutex mutex;
    std::multiset<A_long> indices;
    std::set<A_long> threads;
    A_long iterations = 0;
};

PF_Err RecordIteration(void* refcon, A_long thread_index, A_long i, A_long iterations) {
    auto* seen = static_cast<Seen*>(refcon);
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->indices.insert(i);
    seen->threads.insert(thread_index);
    seen->iterations = iterations;
    return PF_Err_NONE;
}

TEST(HostAegpIterate, EveryIterationOnceOnThePoolThreads) {
    Host h;
    h.set_iterate_threads(3);
    const auto& suite = host::AegpIterateSuite();
    EXPECT_EQ(suite.AEGP_GetNumThreads(), 3);
    Seen seen;
    ASSERT_EQ(suite.AEGP_IterateGeneric(50, &seen, RecordIteration), PF_Err_NONE);
    ASSERT_EQ(seen.indices.size(), 50u);
    for (A_long i = 0; i < 50; ++i) {
        EXPECT_EQ(seen.indices.count(i), 1u) << i;
    }
    EXPECT_EQ(seen.iterations, 50);
    for (A_long t : seen.threads) {
        EXPECT_GE(t, 0);
        EXPECT_LT(t, 3);
    }
    // Zero iterations succeed and a null callback is refused; the unchanged size of 50 shows that
    // neither call added an index.
    EXPECT_EQ(suite.AEGP_IterateGeneric(0, &seen, RecordIteration), PF_Err_NONE);
    EXPECT_EQ(suite.AEGP_IterateGeneric(5, &seen, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(seen.indices.size(), 50u);
}

// Counts every call and fails with 1000 + i from index 10 on, so each failing index answers its
// own code.
PF_Err FailFromTen(void* refcon, A_long, A_long i, A_long) {
    static_cast<std::atomic<int>*>(refcon)->fetch_add(1);
    return i >= 10 ? static_cast<PF_Err>(1000 + i) : PF_Err_NONE;
}

TEST(HostAegpIterate, AnswersTheFirstFailureAndCanBeFailedByName) {
    Host h;
    const auto& suite = host::AegpIterateSuite();
    std::atomic<int> calls{0};
    // 1010 is the error of index 10, the first index that fails.
    EXPECT_EQ(suite.AEGP_IterateGeneric(200, &calls, FailFromTen), 1010);
    EXPECT_LT(calls.load(), 200);  // no new iteration starts after a failure

    // Failed by name, the suite answers the injected code without calling the function once, and
    // CallCount still counts both calls, giving 2.
    h.faults().failing_callbacks["AEGP_IterateGeneric"] = PF_Interrupt_CANCEL;
    calls = 0;
    EXPECT_EQ(suite.AEGP_IterateGeneric(5, &calls, FailFromTen), PF_Interrupt_CANCEL);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(h.CallCount("AEGP_IterateGeneric"), 2);
}

}  // namespace
