// The stand-in host's utility services for the Effect Controls panel: undo groups and scripts
// (recorded, never run), and parameter definitions pushed to the panel.
#pragma once

#include <string>
#include <vector>

#include "sdk/HostSDK.h"

namespace host {

class Host;

// One PF_UpdateParamUI call. The host takes the pushed name and disabled flag into its own
// definition, which is what the panel shows and what the effect reads from then on.
struct PushedDef {
    PF_ParamIndex index;
    std::string name;
    PF_ParamUIFlags ui_flags;
    PF_ParamFlags flags;
};

// What the panel shows for one parameter.
struct PanelState {
    bool hidden;
    bool disabled;
    std::string name;
};

struct HostUtility {
    // "start NAME" and "end", in the order they came.
    std::vector<std::string> undo_events;
    int open_undo_groups = 0;
    std::vector<std::string> scripts;
    std::vector<PushedDef> pushes;

    // Back to a panel that shows the definitions as added.
    void Clear() { *this = HostUtility{}; }
};

// The parameter's state in the panel: its stream's hidden flag, the disabled flag and the name.
PanelState PanelStateOf(Host& host, PF_ParamIndex index);

// What the effect answered to a changed parameter.
struct ChangeAnswer {
    PF_Err err = PF_Err_NONE;
    std::vector<PF_ParamIndex> changed;  // the parameters it flagged changed, in index order
};

// Sends USER_CHANGED_PARAM for `index` as the host does: every change flag cleared before, the
// flagged parameters collected after, the host's own parameter ids kept. Through the loaded
// module, or through `effect_main` when given (an effect linked into the caller).
ChangeAnswer SendUserChangedParam(Host& host, PF_ParamIndex index,
                                  PF_EffectMainFunc effect_main = nullptr);

// Serves the Utility Suites 7 and 11 and the PF Param Utils Suite 3.
void AddUtilitySuites(Host& host);

}  // namespace host
