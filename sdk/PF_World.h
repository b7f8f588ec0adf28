// Pixels and effect worlds (image buffers) of the host's effect API.
#pragma once

#include "PF_Types.h"

struct PF_Pixel {
    A_u_char alpha, red, green, blue;
};
using PF_Pixel8 = PF_Pixel;
using PF_UnionablePixel = PF_Pixel;

struct PF_Pixel16 {
    A_u_short alpha, red, green, blue;
};

struct PF_PixelFloat {
    PF_FpShort alpha, red, green, blue;
};
using PF_Pixel32 = PF_PixelFloat;

using PF_PixelPtr = PF_Pixel*;

enum : A_long {
    PF_WorldFlag_DEEP = 1L << 0,
    PF_WorldFlag_WRITEABLE = 1L << 1,
};

// An image buffer owned by the host. Rows are `rowbytes` apart and may be padded; pixels are
// (alpha, red, green, blue), 8 bits per channel, or 32-bit floats with PF_WorldFlag_DEEP unset and
// the pixel format telling the depth.
struct PF_LayerDef {
    void* reserved0;
    void* reserved1;
    A_long world_flags;
    PF_PixelPtr data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    void* platform_ref;
    A_long reserved_long1;
    void* reserved_long4;
    PF_RationalScale pix_aspect_ratio;
    void* reserved_long2;
    A_long origin_x;
    A_long origin_y;
    A_long reserved_long3;
    A_long dephault;
};
using PF_EffectWorld = PF_LayerDef;
using PF_World = PF_LayerDef;

enum PF_PixelFormat : A_long {
    PF_PixelFormat_ARGB32 = PF_FourCC("argb"),
    PF_PixelFormat_ARGB64 = PF_FourCC("ar64"),
    PF_PixelFormat_ARGB128 = PF_FourCC("ar12"),
    PF_PixelFormat_INVALID = PF_FourCC("badf"),
};
