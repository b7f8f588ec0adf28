// Who the effect is: the values it registers with and reports to the host.
#pragma once

#include "sdk/HostSDK.h"

constexpr const char* kProductName = "Orvane";
constexpr const char* kMatchName = "VTORN";
constexpr const char* kCategory = "Vantrel";
constexpr const char* kEntryPointName = "EffectMain";
constexpr const char* kVersionText = "1.0.2";

constexpr int kMajorVersion = 1;
constexpr int kMinorVersion = 0;
constexpr int kBugVersion = 2;
constexpr int kStageVersion = PF_Stage_DEVELOP;
constexpr int kBuildVersion = 1;
constexpr A_u_long kPackedVersion =
    PF_VERSION(kMajorVersion, kMinorVersion, kBugVersion, kStageVersion, kBuildVersion);
static_assert(kPackedVersion == 0x00081001, "version packing");
// The text the user reads must say what the host is told.
static_assert(kVersionText[0] == '0' + kMajorVersion && kVersionText[1] == '.' &&
                  kVersionText[2] == '0' + kMinorVersion && kVersionText[3] == '.' &&
                  kVersionText[4] == '0' + kBugVersion && kVersionText[5] == '\0',
              "version text and numbers disagree");

constexpr A_long kEffectKind = PF_FourCC("eFKT");
constexpr A_long kApiVersionMajor = 13;
constexpr A_long kApiVersionMinor = 28;
constexpr A_long kReservedInfo = 8;

// The capability words; the PiPL carries them and global setup reports them again.
constexpr A_long kOutFlags = PF_OutFlag_CUSTOM_UI | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
constexpr A_long kOutFlags2 = PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG |
                              PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
                              PF_OutFlag2_I_MIX_GUID_DEPENDENCIES |
                              PF_OutFlag2_SUPPORTS_THREADED_RENDERING;
static_assert(kOutFlags == 0x04008000, "out_flags");
static_assert(kOutFlags2 == 0x08201408, "out_flags2");
