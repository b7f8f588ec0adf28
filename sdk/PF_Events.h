// User-interface events of an effect's custom controls (the EVENT command's extra).
#pragma once

#include "PF_Types.h"

enum PF_EventType : A_long {
    PF_Event_NONE = -1,
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE = 1,
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_DEACTIVATE = 5,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_ADJUST_CURSOR = 8,
    PF_Event_KEYDOWN = 9,
    PF_Event_MOUSE_EXITED = 10,
};

enum PF_WindowType : A_long {
    PF_Window_NONE = -1,
    PF_Window_COMP = 0,
    PF_Window_LAYER = 1,
    PF_Window_EFFECT = 2,
};

// Which part of a parameter's row in the Effect Controls panel an event concerns.
enum PF_EffectArea : A_long {
    PF_EA_NONE = 0,
    PF_EA_PARAM_TITLE = 1,
    PF_EA_CONTROL = 2,
};

using PF_EventInFlags = A_long;
enum : A_long {
    PF_EI_NONE = 0,
    PF_EI_DONT_DRAW = 1L << 0,
};

using PF_EventOutFlags = A_long;
enum : A_long {
    PF_EO_NONE = 0,
    PF_EO_HANDLED_EVENT = 1L << 0,
    PF_EO_ALWAYS_UPDATE = 1L << 1,
    PF_EO_NEVER_UPDATE = 1L << 2,
    PF_EO_UPDATE_NOW = 1L << 3,
};

// The window an event arises in. The host owns it; the effect only passes it back.
struct PF_Context {
    A_u_long magic;
    PF_WindowType w_type;
    A_long reserved_flt;
    A_long plugin_state[4];
    void* reserved_drawref;
    void* reserved_paint;
};
using PF_ContextH = PF_Context**;

struct PF_DrawEventInfo {
    PF_Rect update_rect;
    A_short depth;
};

struct PF_DoClickEventInfo {
    A_u_long when;
    PF_Point screen_point;
    A_long num_clicks;
    A_long modifiers;
    A_long continue_refcon[4];
    PF_Boolean send_drag;
    PF_Boolean last_time;
};

struct PF_KeyDownEvent {
    A_u_long when;
    PF_Point screen_point;
    A_long char_code;
    A_long key_code;
    A_long modifiers;
};

struct PF_AdjustCursorEventInfo {
    PF_Point screen_point;
    A_long modifiers;
    A_long set_cursor;
};

union PF_EventUnion {
    PF_DoClickEventInfo do_click;
    PF_DrawEventInfo draw;
    PF_KeyDownEvent key_down;
    PF_AdjustCursorEventInfo adjust_cursor;
};

// Where in the Effect Controls panel the event's parameter sits.
struct PF_EffectWindowInfo {
    PF_ParamIndex index;
    PF_EffectArea area;
    PF_Rect current_frame;
    PF_Rect param_title_frame;
    A_long horiz_offset;
};

struct PF_EventExtra {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EventUnion u;
    PF_EffectWindowInfo effect_win;
    PF_EventInFlags evt_in_flags;
    PF_EventOutFlags evt_out_flags;
};
