// Reading values out of the record's parameter copies, by index.
#pragma once

#include <algorithm>
#include <cmath>

#include "RenderParams.h"
#include "base/ParamTable.h"

// A value that is no number (a damaged project, a host's expression) stands for the parameter's
// default, so that nothing derived from it turns into NaN or infinity.
inline double FloatParam(const RenderParams& p, int index) {
    const double value = p.param_copies[index].u.fs_d.value;
    return std::isfinite(value) ? value : ParamRowAt(index).dephault;
}
// Kept inside the parameter's valid range: counts and sizes are made from sliders.
inline int32_t SliderParam(const RenderParams& p, int index) {
    const ParamRow& row = ParamRowAt(index);
    const int32_t value = p.param_copies[index].u.sd.value;
    if (row.type != PF_Param_SLIDER || !(row.valid_min < row.valid_max)) {
        return value;
    }
    return std::clamp(value, static_cast<int32_t>(row.valid_min),
                      static_cast<int32_t>(row.valid_max));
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
