// The AEGP suites behind the Effect Controls panel: an effect's own reference, the streams of its
// parameters and their values, stream flags, undo groups and scripts, and the effect API's
// suite for pushing a changed parameter definition to the panel.
#pragma once

#include "AEGP_LayerSuites.h"
#include "PF_Params.h"

using AEGP_StreamRefH = struct _AEGP_StreamRef*;
using AEGP_MemHandle = struct _AEGP_MemHandle*;
using AEGP_LayerIDVal = A_long;
using AEGP_OneDVal = A_FpLong;

// Colour channels from 0 to 1.
struct AEGP_ColorVal {
    A_FpLong alphaF, redF, greenF, blueF;
};

struct AEGP_TwoDVal {
    A_FpLong x, y;
};

// A layer parameter's stream holds the chosen layer's id (0 = none) in its first field.
union AEGP_StreamVal2 {
    AEGP_LayerIDVal layer_id;
    AEGP_OneDVal one_d;
    AEGP_TwoDVal two_d;
    AEGP_ColorVal color;
};

struct AEGP_StreamValue2 {
    AEGP_StreamRefH streamH;
    AEGP_StreamVal2 val;
};

enum AEGP_LTimeMode : A_long {
    AEGP_LTimeMode_LayerTime = 0,
    AEGP_LTimeMode_CompTime = 1,
};

using AEGP_DynStreamFlags = A_long;
enum : A_long {
    AEGP_DynStreamFlag_ACTIVE_EYEBALL = 1L << 0,
    AEGP_DynStreamFlag_HIDDEN = 1L << 1,
    AEGP_DynStreamFlag_DISABLED = 1L << 2,
};

// The stream suites of every version serve the same streams; the effect calls the functions of
// the version its code was written against.
#define AEGP_STREAM_SUITE_FUNCTIONS                                                           \
    A_Err (*AEGP_GetNewEffectStreamByIndex)(                                                  \
        AEGP_PluginID aegp_plugin_id, AEGP_EffectRefH effect_refH, PF_ParamIndex param_index, \
        AEGP_StreamRefH * streamPH);                                                          \
    A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);                                     \
    A_Err (*AEGP_GetNewStreamValue)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,    \
                                    AEGP_LTimeMode time_mode, const A_Time* timePT,           \
                                    A_Boolean pre_expressionB, AEGP_StreamValue2* valueP);    \
    A_Err (*AEGP_DisposeStreamValue)(AEGP_StreamValue2 * valueP);                             \
    A_Err (*AEGP_SetStreamValue)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,       \
                                 AEGP_StreamValue2 * valueP)

#define kAEGPStreamSuite "AEGP Stream Suite"
#define kAEGPStreamSuiteVersion7 7
#define kAEGPStreamSuiteVersion8 8
#define kAEGPStreamSuiteVersion9 9
struct AEGP_StreamSuite7 {
    AEGP_STREAM_SUITE_FUNCTIONS;
};
struct AEGP_StreamSuite8 {
    AEGP_STREAM_SUITE_FUNCTIONS;
};
struct AEGP_StreamSuite9 {
    AEGP_STREAM_SUITE_FUNCTIONS;
};
PF_DECLARE_SUITE(AEGP_StreamSuite7, kAEGPStreamSuite, kAEGPStreamSuiteVersion7);
PF_DECLARE_SUITE(AEGP_StreamSuite8, kAEGPStreamSuite, kAEGPStreamSuiteVersion8);
PF_DECLARE_SUITE(AEGP_StreamSuite9, kAEGPStreamSuite, kAEGPStreamSuiteVersion9);

#define kAEGPDynamicStreamSuite "AEGP Dynamic Stream Suite"
#define kAEGPDynamicStreamSuiteVersion2 2
struct AEGP_DynamicStreamSuite2 {
    A_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag,
                                       A_Boolean undoableB, A_Boolean setB);
};
PF_DECLARE_SUITE(AEGP_DynamicStreamSuite2, kAEGPDynamicStreamSuite,
                 kAEGPDynamicStreamSuiteVersion2);

#define kAEGPEffectSuite "AEGP Effect Suite"
#define kAEGPEffectSuiteVersion2 2
#define kAEGPEffectSuiteVersion3 3
struct AEGP_EffectSuite2 {
    A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effect_refH);
};
struct AEGP_EffectSuite3 {
    A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effect_refH);
};
PF_DECLARE_SUITE(AEGP_EffectSuite2, kAEGPEffectSuite, kAEGPEffectSuiteVersion2);
PF_DECLARE_SUITE(AEGP_EffectSuite3, kAEGPEffectSuite, kAEGPEffectSuiteVersion3);

#define AEGP_UTILITY_SUITE_FUNCTIONS                                                     \
    A_Err (*AEGP_StartUndoGroup)(const A_char* undo_nameZ);                              \
    A_Err (*AEGP_EndUndoGroup)();                                                        \
    A_Err (*AEGP_ExecuteScript)(AEGP_PluginID aegp_plugin_id, const A_char* scriptZ,     \
                                A_Boolean platform_encodingB, AEGP_MemHandle* resultPH0, \
                                AEGP_MemHandle* error_stringPH0)

#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPUtilitySuiteVersion7 7
#define kAEGPUtilitySuiteVersion11 11
struct AEGP_UtilitySuite7 {
    AEGP_UTILITY_SUITE_FUNCTIONS;
};
struct AEGP_UtilitySuite11 {
    AEGP_UTILITY_SUITE_FUNCTIONS;
};
PF_DECLARE_SUITE(AEGP_UtilitySuite7, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7);
PF_DECLARE_SUITE(AEGP_UtilitySuite11, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11);

#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion3 3
struct PF_ParamUtilsSuite3 {
    // The panel shows the definition's name and user-interface flags from now on; its value is
    // not taken over.
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                               const PF_ParamDef* defP);
};
PF_DECLARE_SUITE(PF_ParamUtilsSuite3, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);

// The extra record of the user-changed-parameter command.
struct PF_UserChangedParamExtra {
    PF_ParamIndex param_index;
};
