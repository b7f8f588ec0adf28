// The world transform suite (transfer_rect) and the AEGP iterate suite of the stand-in host.
#pragma once

#include "sdk/HostSDK.h"

namespace host {

const PF_WorldTransformSuite1& WorldTransformSuite();
const AEGP_IterateSuite1& AegpIterateSuite();

}  // namespace host
