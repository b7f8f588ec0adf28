// The host's DRAWBOT drawing suites: the drawing reference of a custom control hands out a
// supplier (which makes drawing objects) and a surface (which draws them).
#pragma once

#include "PF_Suites.h"

using DRAWBOT_DrawRef = struct _DRAWBOT_DrawRef*;
using DRAWBOT_SupplierRef = struct _DRAWBOT_SupplierRef*;
using DRAWBOT_SurfaceRef = struct _DRAWBOT_SurfaceRef*;
using DRAWBOT_ObjectRef = struct _DRAWBOT_ObjectRef*;
using DRAWBOT_ImageRef = DRAWBOT_ObjectRef;

struct DRAWBOT_PointF32 {
    float x, y;
};

// Row by row; a point (x, y) maps to (x, y, 1) times the matrix, as in an affine 2D transform.
struct DRAWBOT_MatrixF32 {
    float mat[3][3];
};

enum DRAWBOT_PixelLayout : int32_t {
    kDRAWBOT_PixelLayout_24RGB = 0,
    kDRAWBOT_PixelLayout_24BGR = 1,
    kDRAWBOT_PixelLayout_32RGB = 2,
    kDRAWBOT_PixelLayout_32BGR = 3,
    kDRAWBOT_PixelLayout_32ARGB_Straight = 4,
    kDRAWBOT_PixelLayout_32ARGB_Premul = 5,
    kDRAWBOT_PixelLayout_32BGRA_Straight = 6,
    kDRAWBOT_PixelLayout_32BGRA_Premul = 7,
};

#define kDRAWBOT_DrawSuite "DRAWBOT Draw Suite"
#define kDRAWBOT_DrawSuite_Version1 1
struct DRAWBOT_DrawbotSuite1 {
    SPErr (*GetSupplier)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SupplierRef* out_supplierP);
    SPErr (*GetSurface)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SurfaceRef* out_surfaceP);
};
PF_DECLARE_SUITE(DRAWBOT_DrawbotSuite1, kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1);

#define kDRAWBOT_SupplierSuite "DRAWBOT Supplier Suite"
#define kDRAWBOT_SupplierSuite_Version1 1
struct DRAWBOT_SupplierSuite1 {
    // Copies the pixels: the buffer may be freed once the image is made.
    SPErr (*NewImageFromBuffer)(DRAWBOT_SupplierRef in_supplier_ref, int in_width, int in_height,
                                int in_row_bytes, DRAWBOT_PixelLayout in_pl, const void* in_dataP,
                                DRAWBOT_ImageRef* out_imageP);
    SPErr (*ReleaseObject)(DRAWBOT_ObjectRef in_obj_ref);
};
PF_DECLARE_SUITE(DRAWBOT_SupplierSuite1, kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1);

#define kDRAWBOT_SurfaceSuite "DRAWBOT Surface Suite"
#define kDRAWBOT_SurfaceSuite_Version1 1
struct DRAWBOT_SurfaceSuite1 {
    // Multiplies the surface's current transform by the matrix (the matrix applies first).
    SPErr (*Transform)(DRAWBOT_SurfaceRef in_surface_ref, const DRAWBOT_MatrixF32* in_matrixP);
    SPErr (*DrawImage)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_ImageRef in_imageRef,
                       const DRAWBOT_PointF32* in_originP, float in_alpha);
};
PF_DECLARE_SUITE(DRAWBOT_SurfaceSuite1, kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version1);
