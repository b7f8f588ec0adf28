// One line of warning text drawn onto the output: rendered with cairo into a temporary host world
// and composited in front of the output.
#pragma once

#include <cstdint>
#include <string>

#include "RenderParams.h"

// What the row copiers read and write: the text world and the cairo surface's pixels.
struct TextCopyRefcon {
    PF_EffectWorld* text_worldP;
    const unsigned char* surface_dataP;
    int32_t stride;
};

// Draws `text` at the line offset (0, 40, 80, 120 for the lines of a message; 0 also darkens the
// whole image) scaled by `size` and the render's downsample factor.
PF_Err DrawString(RenderParams* params, PF_InData* in_data, PF_OutData* out_data, std::string text,
                  PF_EffectWorld* output, double line_offset, double size);

// Copy one row of the premultiplied cairo surface into the text world with straight colour.
PF_Err CopyTextRow8(void* refcon, A_long thread_index, A_long row, A_long iterations);
PF_Err CopyTextRowF(void* refcon, A_long thread_index, A_long row, A_long iterations);
