/*
 * Plans the Lens Iris pyramid. PyramidDepth caps how many levels the output's size allows, and
 * ChoiceFor turns the quality preset into a first level and a number of iterations per level.
 * PlanIrisLevels combines them into each iteration's level and the sizes of the levels it builds.
 */
#include "IrisLevels.h"

#include <algorithm>
#include <cmath>

#include "base/Params.h"

namespace {

struct LevelChoice {
    int first;
    int divisor;
};

// Iteration j blurs level j / divisor + first, capped at the deepest level. Standard keeps
// iterations 0 to 4 on level 0 and 5 to 9 on level 1. Draft starts at level 2 and goes one deeper
// every second iteration. An unknown preset goes one level deeper each iteration.
LevelChoice ChoiceFor(int32_t preset) {
    switch (preset) {
        case QUALITY_PRESET_DRAFT:
            return {2, 2};
        case QUALITY_PRESET_LOW:
            return {1, 3};
        case QUALITY_PRESET_MEDIUM:
            return {1, 4};
        case QUALITY_PRESET_STANDARD:
            return {0, 5};
        case QUALITY_PRESET_HIGH:
            return {0, 6};
        case QUALITY_PRESET_EXTREME:
            return {0, 20};
        default:
            return {0, 1};
    }
}

// min(floor(log2(smaller side div 20)), 5, iterations), and never below one level: a quotient of
// 0 has no logarithm, and 1 would leave no level at all.
int PyramidDepth(A_long width, A_long height, int iterations) {
    const A_long quotient = std::min(width, height) / 20;
    int depth = 1;
    if (quotient >= 2) {
        depth = static_cast<int>(std::floor(std::log2(static_cast<double>(quotient))));
    }
    return std::max(1, std::min({depth, 5, iterations}));
}

}  // namespace

IrisPlan PlanIrisLevels(A_long width, A_long height, int32_t iterations, int32_t quality_preset) {
    const int n = std::max(iterations, 1);
    IrisPlan plan;
    plan.depth = PyramidDepth(width, height, n);
    const LevelChoice choice = ChoiceFor(quality_preset);
    int deepest = 0;
    for (int j = 0; j < n; ++j) {
        const int level = std::min(j / choice.divisor + choice.first, plan.depth - 1);
        plan.iteration_level.push_back(level);
        deepest = std::max(deepest, level);
    }
    // At least two levels are built when the depth allows, even if every iteration stays on level
    // 0. For 1920x1080 with ten iterations at Standard: depth 5 and deepest 1, so 1920x1080 and
    // 960x540; ceil turns a 1081-pixel side into 541.
    const int count = std::min(std::max(1, deepest) + 1, plan.depth);
    float scale = 1.0f;
    for (int k = 0; k < count; ++k) {
        plan.levels.push_back({scale,
                               static_cast<A_long>(std::ceil(static_cast<float>(width) * scale)),
                               static_cast<A_long>(std::ceil(static_cast<float>(height) * scale))});
        scale *= 0.5f;
    }
    return plan;
}
