// The host's per-pixel iteration suites: the host calls a pixel function for every pixel of an
// area of the destination world, spreading the rows over its threads.
#pragma once

#include "PF_Suites.h"

using PF_IteratePixel8Func = PF_Err (*)(void* refcon, A_long x, A_long y, PF_Pixel8* in,
                                        PF_Pixel8* out);
using PF_IteratePixelFloatFunc = PF_Err (*)(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                            PF_PixelFloat* out);

// `src` may be null (the pixel function then gets the destination pixel as its input); a null
// `area` means the whole destination. Returns the first failure of a pixel function, or 517 when
// the user cancels.
#define kPFIterate8Suite "PF Iterate8 Suite"
#define kPFIterate8SuiteVersion1 1
struct PF_Iterate8Suite1 {
    PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                      PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst);
};
PF_DECLARE_SUITE(PF_Iterate8Suite1, kPFIterate8Suite, kPFIterate8SuiteVersion1);

#define kPFIterateFloatSuite "PF iterateFloat Suite"
#define kPFIterateFloatSuiteVersion1 1
struct PF_iterateFloatSuite1 {
    PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                      PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);
};
PF_DECLARE_SUITE(PF_iterateFloatSuite1, kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1);
