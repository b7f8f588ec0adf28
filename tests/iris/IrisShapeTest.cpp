#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "IrisTestSupport.h"

namespace {

using host::PixelAt;
using host::ScopedWorld;
using iris::PixelDepth;
using iris::Shape;
using iris::Tap;
using iris_testing::IrisLayer;

// Sums tap weights as floats from 0; normalised taps are expected to sum to 1 within 1e-5.
float WeightSum(const std::vector<Tap>& taps) {
    return std::accumulate(taps.begin(), taps.end(), 0.0f,
                           [](float sum, const Tap& t) { return sum + t.weight; });
}

// Opaque red yields 0.2126, the Rec. 709 red luminance coefficient; half-alpha white yields
// 128/255; alpha 0 yields 0 whatever the colour.
TEST(IrisShape, CellsHoldLuminanceTimesAlphaAtEveryDepth) {
    // Pure red, opaque; white at half alpha; green at alpha 0.
    struct Case {
        PF_PixelFormat format;
        PixelDepth depth;
    };
    // 16 bits use 32768 as full scale; 16448 is 128/255 of it, truncated from 16448.25, which is
    // within 1e-4 of 128/255.
    for (const Case c :
         {Case{PF_PixelFormat_ARGB32, PixelDepth::k8}, Case{PF_PixelFormat_ARGB64, PixelDepth::k16},
          Case{PF_PixelFormat_ARGB128, PixelDepth::k32}}) {
        SCOPED_TRACE(static_cast<int>(c.depth));
        ScopedWorld world(3, 1, c.format);
        if (c.format == PF_PixelFormat_ARGB32) {
            *PixelAt<PF_Pixel8>(*world, 0, 0) = {255, 255, 0, 0};
            *PixelAt<PF_Pixel8>(*world, 1, 0) = {128, 255, 255, 255};
            *PixelAt<PF_Pixel8>(*world, 2, 0) = {0, 0, 255, 0};
        } else if (c.format == PF_PixelFormat_ARGB64) {
            *PixelAt<PF_Pixel16>(*world, 0, 0) = {32768, 32768, 0, 0};
            *PixelAt<PF_Pixel16>(*world, 1, 0) = {16448, 32768, 32768, 32768};
            *PixelAt<PF_Pixel16>(*world, 2, 0) = {0, 0, 32768, 0};
        } else {
            *PixelAt<PF_PixelFloat>(*world, 0, 0) = {1, 1, 0, 0};
            *PixelAt<PF_PixelFloat>(*world, 1, 0) = {128.0f / 255, 1, 1, 1};
            *PixelAt<PF_PixelFloat>(*world, 2, 0) = {0, 0, 1, 0};
        }
        Shape shape;
        // With a bound of 50 cells the 3x1 layer keeps one cell per pixel.
        ASSERT_EQ(iris::ReadShape(*world, c.depth, 50, 16, &shape), "");
        ASSERT_EQ(shape.columns, 3);
        ASSERT_EQ(shape.rows, 1);
        EXPECT_NEAR(shape.cells[0], 0.2126f, 1e-4f);
        EXPECT_NEAR(shape.cells[1], 128.0f / 255, 1e-4f);
        EXPECT_EQ(shape.cells[2], 0.0f);
    }
}

TEST(IrisShape, FloatPixelsOutsideTheRangeCountSafely) {
    // A bright float of 2 keeps its weight above 1, while negative colour, NaN alpha and infinite
    // red each give exactly 0 rather than a negative, NaN or infinite cell.
    ScopedWorld world(4, 1, PF_PixelFormat_ARGB128);
    *PixelAt<PF_PixelFloat>(*world, 0, 0) = {1, 2, 2, 2};         // bright: weight 2
    *PixelAt<PF_PixelFloat>(*world, 1, 0) = {1, -5, -5, -5};      // negative: nothing
    *PixelAt<PF_PixelFloat>(*world, 2, 0) = {NAN, 1, 1, 1};       // no alpha: nothing
    *PixelAt<PF_PixelFloat>(*world, 3, 0) = {3, INFINITY, 0, 0};  // alpha clamped, no red
    Shape shape;
    ASSERT_EQ(iris::ReadShape(*world, PixelDepth::k32, 50, 16, &shape), "");
    EXPECT_FLOAT_EQ(shape.cells[0], 2.0f);
    EXPECT_EQ(shape.cells[1], 0.0f);
    EXPECT_EQ(shape.cells[2], 0.0f);
    EXPECT_EQ(shape.cells[3], 0.0f);
}

// The longer side gets at most max_cells cells and the shorter side is scaled to match; the half
// extents follow the layer's own aspect, with the longer side at 1.
TEST(IrisShape, GridKeepsTheLayersAspectWithinTheCellBound) {
    struct Case {
        int width, height, max_cells;
        int columns, rows;
        float half_width, half_height;
    };
    // 200x100 at 50 gives 50x25; 3x2 stays 3x2; 1000x3 gives 50x1, though its half_height of 0.003
    // still follows the layer; a bound of 0 still gives one cell; 600x600 at 1000 gives 256x256,
    // so the grid is capped at 256.
    const Case cases[] = {
        {200, 100, 50, 50, 25, 1.0f, 0.5f}, {3, 2, 50, 3, 2, 1.0f, 2.0f / 3},
        {100, 100, 1, 1, 1, 1.0f, 1.0f},    {1000, 3, 50, 50, 1, 1.0f, 0.003f},
        {40, 80, 0, 1, 1, 0.5f, 1.0f},      {600, 600, 1000, 256, 256, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " cells " +
                     std::to_string(c.max_cells));
        // A fully lit layer must give cells of exactly 1 whatever the grid.
        IrisLayer layer(c.width, c.height, [](int, int) { return true; });
        Shape shape;
        ASSERT_EQ(iris::ReadShape(*layer.get(), PixelDepth::k8, c.max_cells, 8, &shape), "");
        EXPECT_EQ(shape.columns, c.columns);
        EXPECT_EQ(shape.rows, c.rows);
        EXPECT_FLOAT_EQ(shape.half_width, c.half_width);
        EXPECT_FLOAT_EQ(shape.half_height, c.half_height);
        for (const float cell : shape.cells) {
            EXPECT_FLOAT_EQ(cell, 1.0f);
        }
    }
}

TEST(IrisShape, LayersWithoutAShapeSayWhy) {
    // The copies below share this world's pixels and change one field each.
    ScopedWorld black(8, 8, PF_PixelFormat_ARGB32);  // transparent black
    PF_EffectWorld no_data = *black;
    no_data.data = nullptr;
    PF_EffectWorld no_width = *black;
    no_width.width = 0;
    PF_EffectWorld short_rows = *black;
    // 31 bytes, one short of an 8-pixel ARGB32 row of 32.
    short_rows.rowbytes = 8 * 4 - 1;
    struct Case {
        const char* what;
        PF_EffectWorld world;
        std::string why;
    };
    const Case cases[] = {
        {"no pixels", no_data, "The iris layer has no pixels."},
        {"no width", no_width, "The iris layer has no pixels."},
        {"short rows", short_rows, "The iris layer's rows are shorter than its width."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shape shape;
        // A sentinel value that shows the Shape is left alone on failure.
        shape.columns = 7;
        // rfind with position 0 tests that the message begins with the reason; more text may
        // follow.
        EXPECT_EQ(iris::ReadShape(c.world, PixelDepth::k8, 50, 8, &shape).rfind(c.why, 0), 0u);
        EXPECT_EQ(shape.columns, 7);  // untouched
    }
}

// A layer without visible pixels is still a shape: one with no light, whose blur samples nothing.
TEST(IrisShape, LayersWithoutLightGiveAShapeWithoutTaps) {
    struct Case {
        const char* what;
        PF_PixelFormat format;
        PixelDepth depth;
        float alpha, red, green, blue;  // every pixel, in 0..1 (scaled for the integer depths)
    };
    // Each case reaches zero light by a different route: alpha 0, black colour, NaN, negative
    // colour or alpha, or either infinity.
    const Case cases[] = {
        {"transparent black", PF_PixelFormat_ARGB32, PixelDepth::k8, 0, 0, 0, 0},
        {"opaque black", PF_PixelFormat_ARGB32, PixelDepth::k8, 1, 0, 0, 0},
        {"transparent white", PF_PixelFormat_ARGB32, PixelDepth::k8, 0, 1, 1, 1},
        {"opaque black, 16 bits", PF_PixelFormat_ARGB64, PixelDepth::k16, 1, 0, 0, 0},
        {"NaN", PF_PixelFormat_ARGB128, PixelDepth::k32, NAN, NAN, NAN, NAN},
        {"white without alpha", PF_PixelFormat_ARGB128, PixelDepth::k32, NAN, 1, 1, 1},
        {"negative", PF_PixelFormat_ARGB128, PixelDepth::k32, 1, -1, -2, -3},
        {"negative alpha", PF_PixelFormat_ARGB128, PixelDepth::k32, -1, 1, 1, 1},
        {"infinite", PF_PixelFormat_ARGB128, PixelDepth::k32, INFINITY, INFINITY, INFINITY,
         INFINITY},
        {"minus infinity", PF_PixelFormat_ARGB128, PixelDepth::k32, 1, -INFINITY, -INFINITY,
         -INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedWorld world(12, 6, c.format);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 12; ++x) {
                if (c.format == PF_PixelFormat_ARGB32) {
                    const auto v = [](float f) { return static_cast<A_u_char>(f * 255); };
                    *PixelAt<PF_Pixel8>(*world, x, y) = {v(c.alpha), v(c.red), v(c.green),
                                                         v(c.blue)};
                } else if (c.format == PF_PixelFormat_ARGB64) {
                    // 16-bit full scale is 32768, so 1 gives 32768.
                    const auto v = [](float f) { return static_cast<A_u_short>(f * 32768); };
                    *PixelAt<PF_Pixel16>(*world, x, y) = {v(c.alpha), v(c.red), v(c.green),
                                                          v(c.blue)};
                } else {
                    *PixelAt<PF_PixelFloat>(*world, x, y) = {c.alpha, c.red, c.green, c.blue};
                }
            }
        }
        Shape shape;
        ASSERT_EQ(iris::ReadShape(*world, c.depth, 50, 8, &shape), "");
        // Even without light, the grid and extents come from the 12x6 layer; half_height 0.5 is
        // 6/12.
        EXPECT_EQ(shape.columns, 12);
        EXPECT_EQ(shape.rows, 6);
        EXPECT_FLOAT_EQ(shape.half_height, 0.5f);
        for (const float cell : shape.cells) {
            ASSERT_EQ(cell, 0.0f);
        }
        for (const bool normalize : {true, false}) {
            for (const int level : {1, 5}) {
                // No taps at any level, normalised or not, so normalising has no zero total to
                // divide by.
                EXPECT_TRUE(iris::ShapeTaps(shape, level, normalize).empty());
            }
        }
    }
}

// Pixels as bright as a float holds add up beyond it; the shape stays finite and keeps them.
TEST(IrisShape, TheBrightestFloatPixelsKeepTheShapeFinite) {
    // Taken by pairs into three cells, two kMax white pixels overflow a float; the cells must stay
    // finite, the first two equal, and the third smaller but positive.
    constexpr float kMax = std::numeric_limits<float>::max();
    ScopedWorld world(6, 1, PF_PixelFormat_ARGB128);
    for (int x = 0; x < 4; ++x) {
        *PixelAt<PF_PixelFloat>(*world, x, 0) = {1, kMax, kMax, kMax};
    }
    *PixelAt<PF_PixelFloat>(*world, 4, 0) = {1, kMax, 0, 0};
    *PixelAt<PF_PixelFloat>(*world, 5, 0) = {1, 1, 1, 1};
    Shape shape;
    ASSERT_EQ(iris::ReadShape(*world, PixelDepth::k32, 3, 16, &shape), "");
    ASSERT_EQ(shape.cells.size(), 3u);
    for (const float cell : shape.cells) {
        EXPECT_TRUE(std::isfinite(cell)) << cell;
    }
    EXPECT_EQ(shape.cells[0], shape.cells[1]);
    EXPECT_GT(shape.cells[0], shape.cells[2]);
    EXPECT_GT(shape.cells[2], 0.0f);
    // Level 5 taps are normalised, so they must sum to 1 even though they come from the largest
    // cells.
    const auto taps = iris::ShapeTaps(shape, 5, true);
    ASSERT_FALSE(taps.empty());
    for (const Tap& t : taps) {
        EXPECT_TRUE(std::isfinite(t.weight) && std::isfinite(t.x) && std::isfinite(t.y));
    }
    EXPECT_NEAR(WeightSum(taps), 1.0f, 1e-5f);
}

// The cells hold 1, 0.001 and 0.01. At 8 bits a step is about 1/256, so only 0.01 survives; at 4
// bits (about 1/16) neither does; at 16 bits both do. At 0 bits both go, and at 40 bits both stay.
TEST(IrisShape, FaintCellsBelowOneStepOfTheWeightBitsCostNoSample) {
    ScopedWorld world(3, 1, PF_PixelFormat_ARGB128);
    *PixelAt<PF_PixelFloat>(*world, 0, 0) = {1, 1, 1, 1};
    *PixelAt<PF_PixelFloat>(*world, 1, 0) = {1, 0.001f, 0.001f, 0.001f};
    *PixelAt<PF_PixelFloat>(*world, 2, 0) = {1, 0.01f, 0.01f, 0.01f};
    struct Case {
        int bits;
        bool faint_kept, weak_kept;
    };
    for (const Case c : {Case{8, false, true}, Case{4, false, false}, Case{16, true, true},
                         Case{0, false, false}, Case{40, true, true}}) {
        SCOPED_TRACE("bits " + std::to_string(c.bits));
        Shape shape;
        ASSERT_EQ(iris::ReadShape(*world, PixelDepth::k32, 50, c.bits, &shape), "");
        EXPECT_FLOAT_EQ(shape.cells[0], 1.0f);
        EXPECT_EQ(shape.cells[1] > 0, c.faint_kept);
        EXPECT_EQ(shape.cells[2] > 0, c.weak_kept);
        // Each cell that survives yields exactly one tap.
        EXPECT_EQ(iris::ShapeTaps(shape, 5, true).size(), 1u + c.faint_kept + c.weak_kept);
    }
}

// A full square gives exactly side squared taps and a disk gives no more than that. As sampling
// gets finer the disk's count never falls, and all its taps lie within the unit circle plus one
// cell.
TEST(IrisShape, SampleCountIsFixedBySamplingLevelAlone) {
    IrisLayer square(50, 50, [](int, int) { return true; });
    IrisLayer disk(50, 50, [](int x, int y) { return iris_testing::Disk(x, y, 50); });
    Shape full;
    Shape round;
    ASSERT_EQ(iris::ReadShape(*square.get(), PixelDepth::k8, 50, 8, &full), "");
    ASSERT_EQ(iris::ReadShape(*disk.get(), PixelDepth::k8, 50, 8, &round), "");
    // Level 1 is the finest sampling (the effect's "Extreme"), level 5 the coarsest ("Lowest").
    size_t previous = 0;
    // Levels 6 and 0 lie outside the clamp, so the sides run 5, 5, 9, 13, 17, 21, 21 from level 6
    // down to 0.
    for (int level = 6; level >= 0; --level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const int side = iris::GridSide(level);
        // For level 3 this is 4 * 3 + 1 = 13.
        EXPECT_EQ(side, 4 * (6 - std::clamp(level, 1, 5)) + 1);
        const auto full_taps = iris::ShapeTaps(full, level, true);
        const auto round_taps = iris::ShapeTaps(round, level, true);
        EXPECT_EQ(full_taps.size(), static_cast<size_t>(side * side));
        EXPECT_LE(round_taps.size(), full_taps.size());
        // Starts at 0, so the first level only needs to give any taps at all.
        EXPECT_GE(round_taps.size(), previous);
        previous = round_taps.size();
        EXPECT_NEAR(WeightSum(full_taps), 1.0f, 1e-5f);
        EXPECT_NEAR(WeightSum(round_taps), 1.0f, 1e-5f);
        for (const Tap& t : round_taps) {
            // 1/50 is one cell of the 50-cell grid.
            EXPECT_LE(std::hypot(t.x, t.y), 1.0f + 1.0f / 50);
        }
    }
}

// Without normalising, the taps sum to the lit fraction of the layer; normalised, their weighted
// mean x is the centre of the lit area in the -1..1 span.
TEST(IrisShape, WithoutNormalisingSparserLayersWeighLess) {
    struct Case {
        const char* what;
        std::function<bool(int, int)> lit;
        float sum;
        float centre_x;
    };
    // The right half spans x from 0 to 1, so its centre is 0.5; the top quarter spans the full
    // width, so its centre is 0.
    const Case cases[] = {
        {"full", [](int, int) { return true; }, 1.0f, 0.0f},
        {"right half", [](int x, int) { return x >= 10; }, 0.5f, 0.5f},
        {"top quarter", [](int, int y) { return y < 5; }, 0.25f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IrisLayer layer(20, 20, c.lit);
        Shape shape;
        ASSERT_EQ(iris::ReadShape(*layer.get(), PixelDepth::k8, 50, 8, &shape), "");
        const auto plain = iris::ShapeTaps(shape, 3, false);
        const auto normalised = iris::ShapeTaps(shape, 3, true);
        EXPECT_NEAR(WeightSum(plain), c.sum, 1e-5f);
        EXPECT_NEAR(WeightSum(normalised), 1.0f, 1e-5f);
        float centre = 0;
        for (const Tap& t : normalised) {
            // The normalised weights sum to 1, so this sum is already the weighted mean without a
            // division.
            centre += t.weight * t.x;
        }
        EXPECT_NEAR(centre, c.centre_x, 1e-5f);
    }
}

}  // namespace
