// Reading values out of the record's parameter copies, by index.
#pragma once

#include "RenderParams.h"

inline double FloatParam(const RenderParams& p, int index) {
    return p.param_copies[index].u.fs_d.value;
}
inline int32_t SliderParam(const RenderParams& p, int index) {
    return p.param_copies[index].u.sd.value;
}
inline int32_t PopupParam(const RenderParams& p, int index) {
    return p.param_copies[index].u.pd.value;
}
inline bool CheckboxParam(const RenderParams& p, int index) {
    return p.param_copies[index].u.bd.value != 0;
}
inline PF_Fixed AngleParam(const RenderParams& p, int index) {
    return p.param_copies[index].u.ad.value;
}
