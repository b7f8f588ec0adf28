// The five functions of the iris blur library (IrisBlurSDK.dll), as the renderer calls them. The
// library is loaded by global setup through LoadIrisLibrary; the functions are bound by name from
// the module that load returned, all five together, once. Until they are bound a call does nothing:
// no pipeline, no cache (with a message saying the library is not loaded) and a non-zero result.
#pragma once

#include <cstdint>

#include "platform/Win32.h"
#include "sdk/HostSDK.h"

struct GLContext;

constexpr const char* kIrisLibraryName = "IrisBlurSDK.dll";

void* CreateIrisPipelineOBJ(GLContext* gl_context);
void* CreateIrisBlurImageCacheGL(PF_InData* in_data, void* pipeline, int weight_bits,
                                 PF_EffectWorld* iris_world, int shape_cells, bool normalize,
                                 uint32_t source_fbo, int width, int height, char* message,
                                 int message_max);
int IrisBlurGL(void* cache, int sampling_level, float radius, uint32_t destination_fbo, int width,
               int height);
int IrisBlurDisposeBlurCacheGL(void* cache);
int DeletePipelineCtx(void* pipeline);

// Loads the library by its full path and keeps the module it answers, which is the only one the
// functions are ever bound from (another module of the same file name may be loaded too). Null
// when the load fails.
HMODULE LoadIrisLibrary(const char* full_path);

// Binds the five functions from the loaded library when they are not bound yet; true when they
// are. Safe from any thread: concurrent first calls bind once.
bool BindIrisBlurFunctions();
