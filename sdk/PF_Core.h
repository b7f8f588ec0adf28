// The command records of the host's effect API: in data, out data and the callbacks they carry.
#pragma once

#include "PF_Params.h"
#include "SPBasic.h"

// The effect API version the host speaks, which in_data->version carries.
struct PF_SpecVersion {
    A_short major;
    A_short minor;
};

using PF_ProgressFunc = PF_Err (*)(PF_ProgPtr effect_ref, A_long current, A_long total);

// Callbacks for talking to the host about parameters and user interaction.
struct PF_InteractCallbacks {
    // Reads a parameter at a time other than the current one; the time is what_time in units of
    // time_scale. Each definition checked out has to be handed back through checkin_param.
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                             A_long time_step, A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    // Polled during long work; a nonzero result is a cancel that the effect returns unchanged, and
    // LogFailure in TextOverlay.cpp does not log it.
    PF_Err (*abort)(PF_ProgPtr effect_ref);
    // Reports progress as current out of total, and can return a cancel in the same way as abort.
    PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
    PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* cust_info);
};

// The ANSI string and math helpers the host offers through the in data.
struct PF_ANSICallbacks {
    A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
    A_char* (*strcpy)(A_char* dest, const A_char* src);
};

// Utility callbacks; `utils` of the in data points at one of these.
struct PF_UtilCallbacks {
    // A null dst_rect fills the whole world; ShowIris relies on this to clear the output to opaque
    // black.
    PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect,
                   PF_EffectWorld* world);
    PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
                   PF_Rect* dst_r);
    PF_Err (*get_platform_data)(PF_ProgPtr effect_ref, PF_PlatDataID which, void* data);
    PF_ANSICallbacks ansi;
};

enum : A_long {
    PF_InFlag_NONE = 0,
};

enum PF_Field : A_long {
    PF_Field_FRAME = 0,
    PF_Field_UPPER = 1,
    PF_Field_LOWER = 2,
};

enum PF_Quality : A_long {
    PF_Quality_LO = 0,
    PF_Quality_HI = 1,
};

// The host's description of the current call. Times are counted in units of time_scale, so
// current_time 48 with time_scale 24 is the frame at two seconds.
struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    // quality and field are passed unchanged to transfer_rect when text or the iris is composited.
    PF_Quality quality;
    PF_SpecVersion version;
    A_long serial_num;
    A_long appl_id;
    A_long num_params;
    A_long reserved;
    A_long what_cpu;
    A_long what_fpu;
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    PF_Field field;
    PF_Fixed shutter_angle;
    A_long width;
    A_long height;
    // The area of the output that needs rendering.
    PF_Rect extent_hint;
    A_long output_origin_x;
    A_long output_origin_y;
    // Each downsample is a rational factor, 1/2 at half resolution, and applies to its own axis.
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    A_long in_flags;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    // The basic suite that every suite lookup starts from; AEGP_SuiteHandler is built from it.
    SPBasicSuite* pica_basicP;
    A_long pre_effect_source_origin_x;
    A_long pre_effect_source_origin_y;
    PF_Fixed shutter_phase;
};

// What the effect reports back to the host after a command.
struct PF_OutData {
    A_u_long my_version;
    A_char name[32];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    PF_Handle frame_data;
    A_long width;
    A_long height;
    PF_Point origin;
    A_long out_flags;
    // The extra byte holds the terminating null, so a message may use PF_MAX_EFFECT_MSG_LEN
    // characters.
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
    A_long start_sampL;
    A_long dur_sampL;
    A_long out_flags2;
};

// Registration: what PluginDataEntryFunction hands the host.
using PF_PluginDataPtr = void*;
using PF_PluginDataCB = PF_Err (*)(PF_PluginDataPtr inPtr, const A_u_char* inNodeName,
                                   const A_u_char* inMatchName, const A_u_char* inCategoryName,
                                   const A_u_char* inEntryPointName, A_long inType,
                                   A_long inAPIVersionMajor, A_long inAPIVersionMinor,
                                   A_long inReservedInfo);

using PF_EffectMainFunc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                     PF_ParamDef* params[], PF_LayerDef* output, void* extra);
using PF_PluginDataEntryFunc = PF_Err (*)(PF_PluginDataPtr inPtr,
                                          PF_PluginDataCB inPluginDataCallBackPtr);

// Host application ids (in_data->appl_id).
constexpr A_long PF_APPL_ID_AFTER_EFFECTS = PF_FourCC("FXTC");
// in_data->appl_id is compared with these ids to tell which host application runs the effect.
constexpr A_long PF_APPL_ID_PREMIERE = PF_FourCC("PrMr");
