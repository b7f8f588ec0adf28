// Placeholders for the render steps that land separately; each does nothing and succeeds.
#include "GpuDrivers.h"

PF_Err RenderGlowGL(PF_InData*, PF_OutData*, RenderParams*, PF_SmartRenderExtra*) {
    return PF_Err_NONE;
}
PF_Err RenderGlowGLCustom(PF_InData*, PF_OutData*, RenderParams*, PF_SmartRenderExtra*) {
    return PF_Err_NONE;
}
PF_Err RenderIrisGlowGL(PF_InData*, PF_OutData*, RenderParams*, PF_SmartRenderExtra*) {
    return PF_Err_NONE;
}
