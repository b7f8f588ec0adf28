// Basic scalar types, error codes, command numbers and flag words of the host's effect API.
// This is a stand-in for the host SDK on platforms where it is not available; the names are the
// SDK's own so that effect code reads the same against either.
#pragma once

#include <cstdint>

using A_long = int32_t;
using A_u_long = uint32_t;
using A_short = int16_t;
using A_u_short = uint16_t;
using A_char = char;
using A_u_char = unsigned char;
using A_Boolean = unsigned char;
using A_Err = int32_t;
using A_u_longlong = uint64_t;
using A_long_long = int64_t;
using A_FpLong = double;
using A_FpShort = float;

using PF_Err = A_long;
using PF_Boolean = A_Boolean;
using PF_Fixed = A_long;
using PF_ModeFlags = A_long;
using PF_FpLong = double;
using PF_FpShort = float;
using PF_ProgPtr = void*;
using PF_Handle = void**;
using PF_ParamIndex = A_long;
using PF_ParamValue = A_long;

// This packs a version into one 32-bit word: VERS takes 13 bits at 19 to 31, SUBVERS 4 bits at 15,
// BUGVERS 4 bits at 11, STAGE 2 bits at 9, and BUILD 9 bits at 0. Excess bits are masked off
// silently, so BUILD 600 is stored as 88. For example, (1, 2, 0, DEVELOP, 5) gives 524288 + 65536
// + 5 = 589829.
#define PF_VERSION(VERS, SUBVERS, BUGVERS, STAGE, BUILD) \
    (((static_cast<A_u_long>(VERS) & 0x1FFFu) << 19) |   \
     ((static_cast<A_u_long>(SUBVERS) & 0xFu) << 15) |   \
     ((static_cast<A_u_long>(BUGVERS) & 0xFu) << 11) |   \
     ((static_cast<A_u_long>(STAGE) & 0x3u) << 9) | (static_cast<A_u_long>(BUILD) & 0x1FFu))

// The four stages are numbered 0 to 3, which exactly fills STAGE's two bits in PF_VERSION.
enum { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA, PF_Stage_BETA, PF_Stage_RELEASE };

// Error codes.
enum {
    // AEGP_SuiteHandler throws PF_Err_BAD_CALLBACK_PARAM (516) when the basic suite or a requested
    // suite is missing.
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517,
    PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518,
};

// Command numbers.
enum PF_Cmd : A_long {
    // UNUSED_0 holds number 2, so the later commands keep their numbers.
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
};

// PF_OutData::out_flags.
enum : A_long {
    // When AEFX_SuiteScoper fails to acquire its suite, it sets DISPLAY_ERROR_MESSAGE (bit 8,
    // value 256) and also fills return_msg.
    PF_OutFlag_NONE = 0,
    PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1L << 8,
    PF_OutFlag_CUSTOM_UI = 1L << 15,
    PF_OutFlag_I_AM_OBSOLETE = 1L << 21,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1L << 26,
};

// PF_OutData::out_flags2.
enum : A_long {
    // out_flags2 is a separate word, so its bits overlap those of out_flags: bit 21 is
    // I_AM_OBSOLETE there but I_MIX_GUID_DEPENDENCIES here. A flag must therefore go in its own
    // word.
    PF_OutFlag2_NONE = 0,
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 1L << 3,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 1L << 10,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 1L << 12,
    PF_OutFlag2_I_MIX_GUID_DEPENDENCIES = 1L << 21,
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1L << 27,
};

// Platform data selectors of PF_UtilCallbacks::get_platform_data.
enum PF_PlatDataID : A_long {
    PF_PlatData_MAIN_WND = 0,
    PF_PlatData_EXE_FILE_PATH_DEPRECATED = 1,
    PF_PlatData_RES_FILE_PATH_DEPRECATED = 2,
};

// Four-character codes as the host packs them (first character in the high byte).
constexpr A_long PF_FourCC(const char (&code)[5]) {
    // Each character is cast to unsigned char, so a byte above 0x7F cannot sign-extend into the
    // higher bytes. The array size of 5 accepts only a four-character literal with its NUL; for
    // example, "argb" becomes 0x61726762.
    return static_cast<A_long>((static_cast<A_u_long>(static_cast<unsigned char>(code[0])) << 24) |
                               (static_cast<A_u_long>(static_cast<unsigned char>(code[1])) << 16) |
                               (static_cast<A_u_long>(static_cast<unsigned char>(code[2])) << 8) |
                               static_cast<A_u_long>(static_cast<unsigned char>(code[3])));
}

struct PF_Point {
    A_long h, v;
};

struct PF_Rect {
    A_long left, top, right, bottom;
};
using PF_LRect = PF_Rect;

struct PF_RationalScale {
    A_long num;
    A_u_long den;
};

#if defined(_WIN32)
// extern "C" stops C++ name mangling, so an entry point is exported under its plain name. The
// non-Windows branch uses default visibility to keep the symbol exported even when the build hides
// symbols by default.
#define DllExport extern "C" __declspec(dllexport)
#else
#define DllExport extern "C" __attribute__((visibility("default")))
#endif
