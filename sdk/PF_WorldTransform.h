// The host's world transform suite: copies or composites a rectangle of one world into another,
// with a transfer mode, an opacity and an optional mask.
#pragma once

#include "PF_Suites.h"

enum PF_TransferMode : A_long {
    PF_Xfer_COPY = 0,
    PF_Xfer_BEHIND = 1,
    PF_Xfer_IN_FRONT = 2,
    PF_Xfer_DISSOLVE = 3,
    PF_Xfer_ADD = 4,
    PF_Xfer_MULTIPLY = 5,
    PF_Xfer_SCREEN = 6,
};

struct PF_CompositeMode {
    PF_TransferMode xfer;
    A_long rand_seed;
    A_u_char opacity;  // 0..255
    PF_Boolean rgb_only;
    A_u_short opacitySu;  // 16-bit opacity, used only when not 0
};

using PF_MaskFlags = A_long;
enum : A_long {
    PF_MaskFlag_NONE = 0,
    PF_MaskFlag_INVERTED = 1,
    PF_MaskFlag_LUMINANCE = 2,
};

// A world whose alpha (or luminance) scales the source before it is composited; its top-left
// pixel lies at `offset` in the destination.
struct PF_MaskWorld {
    PF_EffectWorld mask;
    PF_Point offset;
    PF_MaskFlags what_is_mask;
};

#define kPFWorldTransformSuite "PF World Transform Suite"
#define kPFWorldTransformSuiteVersion1 1
struct PF_WorldTransformSuite1 {
    // Composites `src_rect` of `src_world` (null: its whole extent) at (dest_x, dest_y) of
    // `dst_world` with `comp_mode`, scaled by `mask_world` when given.
    PF_Err (*transfer_rect)(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags,
                            PF_Field field, const PF_Rect* src_rec, const PF_EffectWorld* src_world,
                            const PF_CompositeMode* comp_mode, const PF_MaskWorld* mask_world0,
                            A_long dest_x, A_long dest_y, PF_EffectWorld* dst_world);
};
PF_DECLARE_SUITE(PF_WorldTransformSuite1, kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1);

// The AEGP iterate suite: calls a function once per iteration on the host's threads.
#define kAEGPIterateSuite "AEGP Iterate Suite"
#define kAEGPIterateSuiteVersion1 1
struct AEGP_IterateSuite1 {
    A_long (*AEGP_GetNumThreads)();
    // Calls fn_func(refconPV, thread_index, i, iterationsL) for i in 0..iterationsL-1; returns the
    // first failure.
    PF_Err (*AEGP_IterateGeneric)(A_long iterationsL, void* refconPV,
                                  PF_Err (*fn_func)(void* refconPV, A_long thread_indexL, A_long i,
                                                    A_long iterationsL));
};
PF_DECLARE_SUITE(AEGP_IterateSuite1, kAEGPIterateSuite, kAEGPIterateSuiteVersion1);
