// Umbrella header of the host SDK. On the real platform the vendor's SDK stands here; elsewhere
// these are our own stand-ins with the same names.
#pragma once

#include "AEGP_LayerSuites.h"
#include "AEGP_StreamSuites.h"
#include "DRAWBOT_Suites.h"
#include "PF_ColorSuites.h"
#include "PF_Core.h"
#include "PF_EffectUISuites.h"
#include "PF_Events.h"
#include "PF_Iterate.h"
#include "PF_Params.h"
#include "PF_SmartRender.h"
#include "PF_Suites.h"
#include "PF_Types.h"
#include "PF_World.h"
#include "PF_WorldSuite.h"
#include "PF_WorldTransform.h"
#include "SPBasic.h"
#include "SuiteUtils.h"
