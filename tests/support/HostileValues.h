// Values a host may send that no real project holds: the ends of the int range and floats that
// are no number.
#pragma once

#include <limits>

#include "sdk/HostSDK.h"

namespace testing_support {

constexpr A_long kLongMax = std::numeric_limits<A_long>::max();
constexpr A_long kLongMin = std::numeric_limits<A_long>::min();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace testing_support
