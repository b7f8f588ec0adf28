// One compiled GL program of the renderer and the ids of the seven programs.
#pragma once

#include <cstdint>

enum ProgramId : int32_t {
    PRE_PROC_XFORM_P = 0,
    PRE_PROC_IDENTITY_P = 1,
    DOWNSAMPLE_P = 2,
    UPSAMPLE_P = 3,
    BLUR_UNIFIED_P = 4,
    POST_PROC_P = 5,
    IDENTITY = 6,
};
constexpr int kProgramCount = 7;

// Usable when `ok` is set and `program` is not 0; a new record is all zero.
struct ShaderProgram {
    bool ok;
    uint32_t program;
    int32_t id;
};
