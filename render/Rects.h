// Rectangle arithmetic of the pre-render: left, top, right, bottom with right and bottom
// exclusive; a rectangle is empty when left >= right or top >= bottom.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "sdk/HostSDK.h"

// A host may send any size, origin or setting. Edges and sizes are worked out in 64 bits or in
// double and brought into the int range here, so they never wrap round, and a NaN becomes 0
// instead of an undefined conversion.
inline A_long ClampToLong(int64_t v) {
    return static_cast<A_long>(std::clamp<int64_t>(v, std::numeric_limits<A_long>::min(),
                                                   std::numeric_limits<A_long>::max()));
}
inline A_long ClampToLong(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<A_long>(std::clamp<double>(v, std::numeric_limits<A_long>::min(),
                                                  std::numeric_limits<A_long>::max()));
}

inline bool IsEmptyRect(const PF_LRect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

inline PF_LRect GrowRect(const PF_LRect& r, A_long dx, A_long dy) {
    return {ClampToLong(int64_t{r.left} - dx), ClampToLong(int64_t{r.top} - dy),
            ClampToLong(int64_t{r.right} + dx), ClampToLong(int64_t{r.bottom} + dy)};
}

inline PF_LRect GrowRect(const PF_LRect& r, A_long d) {
    return GrowRect(r, d, d);
}

// The common part, taken only when both are non-empty; otherwise `r` stays as it is.
inline PF_LRect IntersectIfBoth(const PF_LRect& r, const PF_LRect& bounds) {
    if (IsEmptyRect(r) || IsEmptyRect(bounds)) {
        return r;
    }
    return {std::max(r.left, bounds.left), std::max(r.top, bounds.top),
            std::min(r.right, bounds.right), std::min(r.bottom, bounds.bottom)};
}

// The smallest rectangle holding both; an empty one counts for nothing.
inline PF_LRect UnionRect(const PF_LRect& a, const PF_LRect& b) {
    if (IsEmptyRect(a)) {
        return b;
    }
    if (IsEmptyRect(b)) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}
