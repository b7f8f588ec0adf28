// The smart pre-render command: which layer pixels the render needs and how large its output is.
#pragma once

#include <array>
#include <cstdint>

#include "sdk/HostSDK.h"

// The checkout ids are the contract with the render, which fetches the pixels under the same ids.
constexpr A_long kInputCheckoutId = 0;
constexpr A_long kIrisCheckoutId = 43;
constexpr A_long kLensDirtCheckoutId = 94;
constexpr A_long kMaskCheckoutId = 36;
constexpr A_long kInputProbeId = 555;
constexpr A_long kIrisProbeId = 556;
constexpr A_long kLensDirtProbeId = 557;

PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);

// Mixes the layer's transform, the downsample factors and the requested rectangle into the
// host's render-cache key, when the host is new enough to offer it.
PF_Err GuidMixInPtr(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);

// The bytes mixed into the key, little-endian without padding: the 16 doubles of the matrix row
// by row, each downsample factor as int32 numerator and uint32 denominator, the rectangle as
// four int32.
constexpr size_t kGuidMixInSize = 160;
std::array<uint8_t, kGuidMixInSize> MakeGuidMixIn(const A_Matrix4& layer_to_world,
                                                  const PF_RationalScale& downsample_x,
                                                  const PF_RationalScale& downsample_y,
                                                  const PF_LRect& request);
