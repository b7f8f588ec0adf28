// One compiled GL program of the renderer, the ids of the seven programs and the table that pairs
// each id with its embedded GLSL texts; compiling, reporting and deleting programs.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/HostSDK.h"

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

// One row of the program table: the id, its name in messages and its two texts.
struct ProgramSource {
    ProgramId id;
    const char* name;
    const char* vertex;
    const char* fragment;
};
extern const ProgramSource kProgramTable[kProgramCount];

// The host's message buffer holds this many characters and a NUL.
constexpr size_t kShaderMessageMax = 255;

bool IsUsable(const ShaderProgram& record);

// The id's name in the program table, or "UNKNOWN_P".
const char* ProgramName(int32_t id);

// Compiles, into the current context, every entry of the seven that is not usable yet, in id
// order; a failure is reported and the others are still attempted.
void CompileEmbeddedShaders(ShaderProgram* programs, PF_OutData* out_data);

// Compiles and links one program into `record` for `id`: true and usable, or false, reported,
// and empty again with nothing of the attempt left behind.
bool LoadShaderFromSource(ShaderProgram& record, const char* vertex_text, const char* fragment_text,
                          PF_OutData* out_data, int32_t id);

// The id's name, " :" and `message`: a line in the error log, and its first 255 bytes in the
// host's message buffer with the display flag set (when there is an out data).
void ReportShaderError(const ShaderProgram& record, const std::string& message,
                       PF_OutData* out_data);

// Deletes the record's GL program, if it has one, and leaves the record empty. The record's
// context must be current.
void DeleteProgram(ShaderProgram& record);
