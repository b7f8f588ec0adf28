// World records for tests that need only a world's size and position.
#pragma once

#include "sdk/HostSDK.h"

namespace testing_support {

inline PF_EffectWorld SizedWorld(A_long width, A_long height, A_long origin_x = 0,
                                 A_long origin_y = 0) {
    PF_EffectWorld w = {};
    w.width = width;
    w.height = height;
    w.origin_x = origin_x;
    w.origin_y = origin_y;
    return w;
}

}  // namespace testing_support
