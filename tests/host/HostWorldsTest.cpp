/*
 * Checks the host's world and iterate suites. PF_NewWorld must hand out cleared pixels whose rows
 * are padded past width × pixel size with host::kPaddingByte, which PaddingIntact reads back both
 * after allocation and after an iteration has written the world. The 8-bit and float iterate
 * suites must give byte-identical results for 1, 3 and 8 threads, clip an area to the world, read
 * the output pixel when there is no source, and stop with the cancel or with the pixel function's
 * error.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "host/Host.h"
#include "host/HostWorlds.h"

namespace {

using host::PixelAt;
using host::ScopedWorld;

// Scans each row from the end of its pixels, width × pixel_bytes, up to rowbytes and answers false
// at the first byte that is not the padding value; for a 7-wide 8-bit world that means byte 28
// onward.
bool PaddingIntact(const PF_EffectWorld& world, size_t pixel_bytes) {
    for (A_long y = 0; y < world.height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(world.data) +
                          static_cast<ptrdiff_t>(y) * world.rowbytes;
        for (size_t i = pixel_bytes * static_cast<size_t>(world.width);
             i < static_cast<size_t>(world.rowbytes); ++i) {
            if (row[i] != host::kPaddingByte) {
                return false;
            }
        }
    }
    return true;
}

TEST(HostWorlds, FormatsHavePaddedRowsAndWholeExtent) {
    host::Host h;
    const auto* suite = &host::WorldSuite();
    struct Case {
        PF_PixelFormat format;
        size_t pixel_bytes;
        A_long flags;
    };
    const Case cases[] = {
        {PF_PixelFormat_ARGB32, 4, PF_WorldFlag_WRITEABLE},
        {PF_PixelFormat_ARGB64, 8, PF_WorldFlag_WRITEABLE | PF_WorldFlag_DEEP},
        {PF_PixelFormat_ARGB128, 16, PF_WorldFlag_WRITEABLE},
    };
    for (const Case& c : cases) {
        PF_EffectWorld world{};
        ASSERT_EQ(suite->PF_NewWorld(&h, 7, 3, true, c.format, &world), PF_Err_NONE);
        EXPECT_EQ(world.width, 7);
        EXPECT_EQ(world.height, 3);
        // Strictly greater, so even 7 pixels leave padding for PaddingIntact to check.
        EXPECT_GT(static_cast<size_t>(world.rowbytes), 7 * c.pixel_bytes);
        // Only ARGB64 carries the deep flag; the float format is marked writeable alone.
        EXPECT_EQ(world.world_flags, c.flags);
        EXPECT_EQ(world.extent_hint.right, 7);
        EXPECT_EQ(world.extent_hint.bottom, 3);
        PF_PixelFormat format = PF_PixelFormat_INVALID;
        EXPECT_EQ(suite->PF_GetPixelFormat(&world, &format), PF_Err_NONE);
        EXPECT_EQ(format, c.format);
        for (A_long y = 0; y < 3; ++y) {
            const auto* row =
                reinterpret_cast<const unsigned char*>(world.data) + y * world.rowbytes;
            // The fourth argument to PF_NewWorld asks for cleared pixels, so every pixel byte is
            // zero.
            for (size_t i = 0; i < 7 * c.pixel_bytes; ++i) {
                ASSERT_EQ(row[i], 0);
            }
        }
        EXPECT_TRUE(PaddingIntact(world, c.pixel_bytes));
        EXPECT_EQ(suite->PF_DisposeWorld(&h, &world), PF_Err_NONE);
        EXPECT_EQ(world.data, nullptr);
    }
    PF_EffectWorld world{};
    // A negative width and the invalid format are refused; after that, the injected fault makes an
    // otherwise valid call answer out of memory.
    EXPECT_EQ(suite->PF_NewWorld(&h, -1, 3, true, PF_PixelFormat_ARGB32, &world),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(suite->PF_NewWorld(&h, 1, 1, true, PF_PixelFormat_INVALID, &world),
              PF_Err_BAD_CALLBACK_PARAM);
    h.faults().failing_callbacks["PF_NewWorld"] = PF_Err_OUT_OF_MEMORY;
    EXPECT_EQ(suite->PF_NewWorld(&h, 1, 1, true, PF_PixelFormat_ARGB32, &world),
              PF_Err_OUT_OF_MEMORY);
}

// Writes a value made from the position and the input pixel.
PF_Err Mark8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
    // Counts calls through refcon and writes alpha + 1, x, y and the input blue, so each output
    // pixel records where it was and what it read.
    static_cast<std::atomic<int>*>(refcon)->fetch_add(1);
    *out = {static_cast<A_u_char>(in->alpha + 1), static_cast<A_u_char>(x),
            static_cast<A_u_char>(y), in->blue};
    return PF_Err_NONE;
}

PF_Err MarkFloat(void*, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out) {
    *out = {in->alpha + 0.5f, static_cast<float>(x), static_cast<float>(y), in->blue};
    return PF_Err_NONE;
}

PF_Err FailAtRow20(void*, A_long, A_long y, PF_Pixel8*, PF_Pixel8*) {
    return y == 20 ? PF_Err_INTERNAL_STRUCT_DAMAGED : PF_Err_NONE;
}

TEST(HostIterate, ResultsDoNotDependOnTheThreadCount) {
    host::Host h;
    std::vector<std::vector<unsigned char>> results;
    for (int threads : {1, 3, 8}) {
        h.set_iterate_threads(threads);
        ScopedWorld src(37, 29, PF_PixelFormat_ARGB32);
        ScopedWorld dst(37, 29, PF_PixelFormat_ARGB32);
        for (A_long y = 0; y < 29; ++y) {
            for (A_long x = 0; x < 37; ++x) {
                *PixelAt<PF_Pixel8>(*src, x, y) = {10, 0, 0, static_cast<A_u_char>(x * y)};
            }
        }
        std::atomic<int> calls{0};
        ASSERT_EQ(host::Iterate8Suite().iterate(&h.in_data(), 0, 29, src.get(), nullptr, &calls,
                                                Mark8, dst.get()),
                  PF_Err_NONE);
        EXPECT_EQ(calls, 37 * 29);
        EXPECT_TRUE(PaddingIntact(*dst, 4));
        const auto* bytes = reinterpret_cast<const unsigned char*>(dst->data);
        // The copy spans all 29 rows including padding, so the comparison below also shows that no
        // thread count touched the padding.
        results.emplace_back(bytes, bytes + 29 * dst->rowbytes);
        // At (5, 7) the source blue was 5 × 7 = 35 and its alpha was 10, which Mark8 turns into
        // 11.
        EXPECT_EQ(PixelAt<PF_Pixel8>(*dst, 5, 7)->blue, 35);
        EXPECT_EQ(PixelAt<PF_Pixel8>(*dst, 5, 7)->alpha, 11);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST(HostIterate, AreaAndMissingSourceAndFloatPixels) {
    host::Host h;
    ScopedWorld dst(6, 5, PF_PixelFormat_ARGB128);
    // Clipped to the 6-wide world, the area covers columns 2 to 5 of rows 1 and 2.
    const PF_Rect area = {2, 1, 10, 3};  // clipped to the world on the right
    ASSERT_EQ(host::IterateFloatSuite().iterate(&h.in_data(), 0, 5, nullptr, &area, nullptr,
                                                MarkFloat, dst.get()),
              PF_Err_NONE);
    for (A_long y = 0; y < 5; ++y) {
        for (A_long x = 0; x < 6; ++x) {
            const PF_PixelFloat p = *PixelAt<PF_PixelFloat>(*dst, x, y);
            const bool inside = x >= 2 && y >= 1 && y < 3;
            // Without a source each pixel function reads its own output pixel.
            EXPECT_EQ(p.alpha, inside ? 0.5f : 0.0f) << x << "," << y;
            EXPECT_EQ(p.red, inside ? static_cast<float>(x) : 0.0f);
        }
    }
    EXPECT_EQ(host::IterateFloatSuite().iterate(&h.in_data(), 0, 5, nullptr, nullptr, nullptr,
                                                MarkFloat, nullptr),
              PF_Err_BAD_CALLBACK_PARAM);
}

TEST(HostIterate, CancelAndPixelFailuresEndTheIteration) {
    host::Host h;
    ScopedWorld world(16, 64, PF_PixelFormat_ARGB32);
    std::atomic<int> calls{0};
    // From the third band on, the user has cancelled: some rows are done, not all.
    h.faults().abort_after = 2;
    h.set_iterate_threads(1);
    // With one thread, two bands of 8 rows of 16 pixels are done before the cancel: 2 × 8 × 16 =
    // 256 calls.
    EXPECT_EQ(host::Iterate8Suite().iterate(&h.in_data(), 0, 64, nullptr, nullptr, &calls, Mark8,
                                            world.get()),
              PF_Interrupt_CANCEL);
    EXPECT_EQ(calls, 2 * 8 * 16);

    calls = 0;
    // An abort_after of 0 cancels before any pixel is done, with four threads here.
    h.faults().abort_after = 0;
    h.set_iterate_threads(4);
    EXPECT_EQ(host::Iterate8Suite().iterate(&h.in_data(), 0, 64, nullptr, nullptr, &calls, Mark8,
                                            world.get()),
              PF_Interrupt_CANCEL);
    EXPECT_EQ(calls, 0);

    // At -1 no cancel comes, so the answer is the pixel function's error from row 20.
    h.faults().abort_after = -1;
    h.set_iterate_threads(4);
    EXPECT_EQ(host::Iterate8Suite().iterate(&h.in_data(), 0, 64, nullptr, nullptr, nullptr,
                                            FailAtRow20, world.get()),
              PF_Err_INTERNAL_STRUCT_DAMAGED);
}

}  // namespace
