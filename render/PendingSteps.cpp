// Placeholders for the render steps that land separately; each does nothing and succeeds.
#include "CpuComposite.h"
#include "GpuDrivers.h"
#include "Views.h"

PF_Err RenderGlowGL(PF_InData*, PF_OutData*, RenderParams*, PF_SmartRenderExtra*) {
    return PF_Err_NONE;
}
PF_Err RenderGlowGLCustom(PF_InData*, PF_OutData*, RenderParams*, PF_SmartRenderExtra*) {
    return PF_Err_NONE;
}
PF_Err RenderIrisGlowGL(PF_InData*, PF_OutData*, RenderParams*, PF_SmartRenderExtra*) {
    return PF_Err_NONE;
}
PF_Err HandleLensDirtViews(RenderParams*, PF_InData*, PF_OutData*) {
    return PF_Err_NONE;
}
PF_Err HandleIrisViews(RenderParams*, PF_InData*, PF_OutData*) {
    return PF_Err_NONE;
}
PF_Err CompLensDirt(PF_InData*, PF_OutData*, RenderParams*) {
    return PF_Err_NONE;
}
PF_Err DoUnmult(PF_InData*, PF_OutData*, RenderParams*) {
    return PF_Err_NONE;
}
PF_Err CompSource(PF_InData*, PF_OutData*, RenderParams*) {
    return PF_Err_NONE;
}
