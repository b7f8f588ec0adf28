// Which level of the Lens Iris pyramid each iteration blurs, and the sizes of the levels.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/HostSDK.h"

struct IrisLevel {
    float scale;  // 0.5 to the level's power
    A_long width;
    A_long height;
};

struct IrisPlan {
    int depth;                         // how many levels the output could have (at most 5)
    std::vector<IrisLevel> levels;     // the levels built, level 0 at the output's size
    std::vector<int> iteration_level;  // the level each iteration blurs
};

// For an output of `width` x `height` and `iterations` iterations (at least one is planned). An
// output whose smaller side is under 40 pixels has no room for a second level: every iteration
// then blurs level 0.
IrisPlan PlanIrisLevels(A_long width, A_long height, int32_t iterations, int32_t quality_preset);
