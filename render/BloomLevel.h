// One level of the Exponential glow's pyramid.
#pragma once

#include <cstdint>

struct BloomLevel {
    float scaleF;     // size of the level's buffers relative to the output world
    int32_t widthL;   // ceil(output width * scaleF)
    int32_t heightL;  // ceil(output height * scaleF)
    int32_t steps_xL;
    int32_t steps_yL;
    float stride_xF;  // distance between blur taps, in texture coordinates of the level
    float stride_yF;
    float radiusF;  // blur radius in pixels of the level's own buffer
    double radius_xD;
    double radius_yD;
    float weightF;  // the level's share of the glow, 0 to 1
};
