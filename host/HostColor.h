// The stand-in host's colour services: the working colour space of the effect's composition and
// colour parameters as float colours.
#pragma once

#include <atomic>
#include <map>
#include <optional>

#include "sdk/HostSDK.h"

namespace host {

struct HostColor {
    // The working space's approximate gamma; none: the composition has no working-space profile.
    std::optional<float> working_space_gamma = 2.2f;
    // A colour parameter's float colour, by parameter index, instead of its 8-bit value / 255
    // (the real host keeps float colours beyond white).
    std::map<int, PF_PixelFloat> float_colors;
    std::atomic<int> live_profiles{0};  // profiles given out and not disposed
};

const AEGP_ColorSettingsSuite3& ColorSettingsSuite();
const PF_ColorParamSuite1& ColorParamSuite();

}  // namespace host
