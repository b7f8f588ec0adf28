// When the scene gamma is corrected. The renderer and the Gamma Info alert share this, so the
// alert says "will be applied" exactly when the render applies it.
#pragma once

constexpr double kGammaCorrectionThreshold = 1.01;

inline bool GammaCorrectionApplies(float scene_gamma) {
    return static_cast<double>(scene_gamma) > kGammaCorrectionThreshold;
}
