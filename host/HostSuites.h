// The suites and callbacks the stand-in host serves.
#pragma once

#include "sdk/HostSDK.h"

namespace host {

const PF_HandleSuite1& HandleSuite();
const PF_ANSICallbacksSuite1& AnsiSuite();
void InstallInteractCallbacks(PF_InteractCallbacks& inter);
void InstallUtilCallbacks(PF_UtilCallbacks& utils);

}  // namespace host
