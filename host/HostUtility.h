// The stand-in host's utility services for the Effect Controls panel: undo groups and scripts
// (recorded, never run), and parameter definitions pushed to the panel.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sdk/HostSDK.h"

namespace host {

class Host;

// One PF_UpdateParamUI call: what the panel shows for the parameter from then on.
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
    std::map<PF_ParamIndex, PushedDef> panel;  // the last push per parameter

    // Back to a panel that shows the definitions as added.
    void Clear() { *this = HostUtility{}; }
};

// The parameter's state in the panel: the hidden stream flag, and the disabled flag and name of
// the last pushed definition, else of the host's own.
PanelState PanelStateOf(Host& host, PF_ParamIndex index);

// Serves the Utility Suites 7 and 11 and the PF Param Utils Suite 3.
void AddUtilitySuites(Host& host);

}  // namespace host
