// The parameter table as data: one row per parameter index. The host saves every value under
// its host id and type, so rows are never renumbered, reordered, retyped or given a new id.
#pragma once

#include "Params.h"
#include "sdk/HostSDK.h"

struct ParamRow {
    PF_ParamType type;
    const char* name;  // kRunTimeName: parameter set-up makes it when the command runs
    A_long id;         // the host id the value is saved under
    const char* text;  // button text, checkbox text or popup list ("|"-separated)
    double dephault;   // slider, float slider, popup choice, checkbox or layer default
    float valid_min, valid_max;
    float slider_min, slider_max;
    A_short precision;
    PF_ValueDisplayFlags display_flags;
    A_short num_choices;
    PF_Pixel color;
    A_short ui_width, ui_height;
    PF_ParamUIFlags ui_flags;
    PF_ParamFlags flags;
};

namespace param_rows {

constexpr const char* kRunTimeName = nullptr;

constexpr PF_ValueDisplayFlags kPlain = PF_ValueDisplayFlag_NONE;
constexpr PF_ValueDisplayFlags kPercent = PF_ValueDisplayFlag_PERCENT;

constexpr PF_ParamUIFlags kDisabled = PF_PUI_DISABLED;
constexpr PF_ParamUIFlags kInvisible = PF_PUI_DISABLED | PF_PUI_INVISIBLE;
constexpr PF_ParamUIFlags kControl = PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL;

constexpr PF_ParamFlags kFixed = PF_ParamFlag_CANNOT_TIME_VARY;
constexpr PF_ParamFlags kCollapsed = PF_ParamFlag_START_COLLAPSED;
constexpr PF_ParamFlags kSupervise = PF_ParamFlag_SUPERVISE;
constexpr PF_ParamFlags kSkipReveal = PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN;

constexpr ParamRow Row(PF_ParamType type, const char* name, A_long id, PF_ParamUIFlags ui_flags,
                       PF_ParamFlags flags) {
    ParamRow row{};
    row.type = type;
    row.name = name;
    row.id = id;
    row.ui_flags = ui_flags;
    row.flags = flags;
    return row;
}

// Index 0, the input layer, is the host's own and is never added.
constexpr ParamRow HostInput() {
    return Row(PF_Param_LAYER, "", 0, 0, 0);
}

constexpr ParamRow Group(const char* name, A_long id, PF_ParamUIFlags ui, PF_ParamFlags flags) {
    return Row(PF_Param_GROUP_START, name, id, ui, flags);
}

constexpr ParamRow GroupEnd(A_long id) {
    return Row(PF_Param_GROUP_END, "", id, 0, 0);
}

constexpr ParamRow NoData(const char* name, A_long id, A_short width, A_short height,
                          PF_ParamUIFlags ui, PF_ParamFlags flags) {
    ParamRow row = Row(PF_Param_NO_DATA, name, id, ui, flags);
    row.ui_width = width;
    row.ui_height = height;
    return row;
}

constexpr ParamRow Button(const char* name, A_long id, const char* text, PF_ParamUIFlags ui,
                          PF_ParamFlags flags) {
    ParamRow row = Row(PF_Param_BUTTON, name, id, ui, flags);
    row.text = text;
    return row;
}

constexpr ParamRow Popup(const char* name, A_long id, A_short dephault, A_short num_choices,
                         const char* choices, PF_ParamUIFlags ui, PF_ParamFlags flags) {
    ParamRow row = Row(PF_Param_POPUP, name, id, ui, flags);
    row.dephault = dephault;
    row.num_choices = num_choices;
    row.text = choices;
    return row;
}

constexpr ParamRow Ranged(ParamRow row, double dephault, float valid_min, float valid_max,
                          float slider_min, float slider_max) {
    row.dephault = dephault;
    row.valid_min = valid_min;
    row.valid_max = valid_max;
    row.slider_min = slider_min;
    row.slider_max = slider_max;
    return row;
}

constexpr ParamRow FloatSlider(const char* name, A_long id, double dephault, float valid_min,
                               float valid_max, float slider_min, float slider_max,
                               A_short precision, PF_ValueDisplayFlags display, PF_ParamUIFlags ui,
                               PF_ParamFlags flags) {
    ParamRow row = Ranged(Row(PF_Param_FLOAT_SLIDER, name, id, ui, flags), dephault, valid_min,
                          valid_max, slider_min, slider_max);
    row.precision = precision;
    row.display_flags = display;
    return row;
}

// Integer sliders keep their whole-number ranges in the float fields, where they are exact.
constexpr ParamRow Slider(const char* name, A_long id, A_long dephault, A_long valid_min,
                          A_long valid_max, A_long slider_min, A_long slider_max,
                          PF_ParamUIFlags ui, PF_ParamFlags flags) {
    return Ranged(Row(PF_Param_SLIDER, name, id, ui, flags), dephault,
                  static_cast<float>(valid_min), static_cast<float>(valid_max),
                  static_cast<float>(slider_min), static_cast<float>(slider_max));
}

constexpr ParamRow Checkbox(const char* name, A_long id, PF_Boolean dephault, const char* text,
                            PF_ParamUIFlags ui, PF_ParamFlags flags) {
    ParamRow row = Row(PF_Param_CHECKBOX, name, id, ui, flags);
    row.dephault = dephault;
    row.text = text;
    return row;
}

constexpr ParamRow Color(const char* name, A_long id, A_u_char alpha, A_u_char red, A_u_char green,
                         A_u_char blue, PF_ParamUIFlags ui, PF_ParamFlags flags) {
    ParamRow row = Row(PF_Param_COLOR, name, id, ui, flags);
    row.color = PF_Pixel{alpha, red, green, blue};
    return row;
}

constexpr ParamRow Angle(const char* name, A_long id, PF_ParamUIFlags ui, PF_ParamFlags flags) {
    return Row(PF_Param_ANGLE, name, id, ui, flags);
}

constexpr ParamRow Layer(const char* name, A_long id, A_long dephault, PF_ParamUIFlags ui,
                         PF_ParamFlags flags) {
    ParamRow row = Row(PF_Param_LAYER, name, id, ui, flags);
    row.dephault = dephault;
    return row;
}

// The rows in index order; PARAM_ROW(constant, row) also makes the index constants (Params.h).
inline constexpr ParamRow kTable[] = {
#define PARAM_ROW(constant, row) row,
#include "ParamRows.inc"
#undef PARAM_ROW
};
static_assert(sizeof(kTable) / sizeof(kTable[0]) == PARAM_COUNT, "one row per index");

}  // namespace param_rows

inline const ParamRow& ParamRowAt(int index) {
    return param_rows::kTable[index];
}

namespace param_rows {

constexpr int CountChoices(const char* list) {
    int n = 1;
    for (; *list != '\0'; ++list) {
        n += *list == '|' ? 1 : 0;
    }
    return n;
}

// Every popup declares as many choices as its list holds (separators count) and defaults to one
// of them; group starts and ends pair up.
constexpr bool TableIsConsistent() {
    int depth = 0;
    for (const ParamRow& row : kTable) {
        if (row.type == PF_Param_POPUP && (row.num_choices != CountChoices(row.text) ||
                                           row.dephault < 1 || row.dephault > row.num_choices)) {
            return false;
        }
        depth += row.type == PF_Param_GROUP_START ? 1 : row.type == PF_Param_GROUP_END ? -1 : 0;
        if (depth < 0) {
            return false;
        }
    }
    return depth == 0;
}
static_assert(TableIsConsistent(), "popup lists and groups of the parameter table");

}  // namespace param_rows
