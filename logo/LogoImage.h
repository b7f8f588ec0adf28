// The logo drawn into the Effect Controls control, embedded into the module when it is built.
#pragma once

#include "sdk/HostSDK.h"

constexpr int kLogoWidth = 384;
constexpr int kLogoHeight = 200;
constexpr int kLogoRowBytes = kLogoWidth * 4;
constexpr int kLogoImageBytes = kLogoRowBytes * kLogoHeight;

// Blue, green, red, alpha per pixel with straight alpha; rows top to bottom without padding.
extern const A_u_char kLogoPixels[kLogoImageBytes];
