// The blur kernel taken from an iris layer: the layer reduced to a small grid of weights, and the
// taps one blur samples at a sampling level. Plain CPU code, shared by the library and its tests.
#pragma once

#include <string>
#include <vector>

#include "sdk/PF_World.h"

namespace iris {

enum class PixelDepth { k8, k16, k32 };

// The iris layer reduced to at most a given number of cells along its longer side. Each cell
// holds the mean of luminance times alpha over the pixels it covers. In kernel units the layer's
// longer side spans [-1, 1] (one radius either way) and the shorter keeps the layer's aspect.
struct Shape {
    int columns = 0;
    int rows = 0;
    float half_width = 1.0f;   // of the layer, in kernel units
    float half_height = 1.0f;  // row 0 of the layer is at -half_height
    std::vector<float> cells;  // rows * columns, row by row
};

// One sample of a blur: an offset in kernel units (y runs along the layer's rows) and its weight.
struct Tap {
    float x;
    float y;
    float weight;
};
static_assert(sizeof(Tap) == 3 * sizeof(float), "taps upload as RGB float texels");

constexpr int kMinSamplingLevel = 1;
constexpr int kMaxSamplingLevel = 5;
constexpr int kMaxShapeCells = 256;
constexpr int kMaxWeightBits = 16;

// Luminance (BT.709) times alpha, with channels read as 0..1; nothing negative or non-finite.
float PixelWeight(float red, float green, float blue, float alpha);

// Reads the shape of `world`, whose pixels have `depth`. `max_cells` (1..256) bounds the grid's
// longer side. Each cell is rounded to `weight_bits` (1..16) bits relative to the strongest one,
// so that faint noise in the layer costs no sample. A layer without visible pixels (black,
// transparent, nothing finite and positive) gives a shape whose cells are all 0, which has no
// taps. Returns an empty text, or why there is no shape (no pixels, rows shorter than the width).
std::string ReadShape(const PF_EffectWorld& world, PixelDepth depth, int max_cells, int weight_bits,
                      Shape* shape);

// The side of the square tap grid at a sampling level (clamped to 1..5): 21, 17, 13, 9, 5, the
// finest at level 1. A blur samples at most its square, whatever the radius.
int GridSide(int sampling_level);

// The cells binned into GridSide^2 square bins over [-1, 1]^2; each bin that holds weight gives
// one tap at the weighted centre of its cells. Normalised, the weights sum to 1, so a flat image
// stays flat; otherwise each cell counts with 1 / (number of cells), so an opaque white layer sums
// to 1 and a darker or sparser one to less. A shape with no light has no taps.
std::vector<Tap> ShapeTaps(const Shape& shape, int sampling_level, bool normalize);

}  // namespace iris
