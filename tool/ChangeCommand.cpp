// orvane-host change: one changed parameter or pressed button, and what the effect did about it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ParamText.h"
#include "ShellRecorder.h"
#include "Tool.h"

namespace tool {

namespace {

// Filled by the command-line parser and shared with the command's callback.
struct ChangeOptions {
    std::string plugin;
    std::string name;
    std::vector<std::string> settings;
    std::vector<std::string> layers;
};

// Formats a value so that two snapshots can be compared as text. Floats get 17 significant digits,
// which tells any two doubles apart. Angles are fixed point with 16 fraction bits, so 5898240
// prints as 90 degrees. Any other type gives an empty string, so it counts as changed only when
// flagged.
std::string ValueText(const PF_ParamDef& def) {
    char text[96] = "";
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            std::snprintf(text, sizeof(text), "%.17g", u.fs_d.value);
            break;
        case PF_Param_POPUP:
        case PF_Param_CHECKBOX:
        case PF_Param_SLIDER:
            std::snprintf(text, sizeof(text), "%d", u.sd.value);
            break;
        case PF_Param_ANGLE:
            std::snprintf(text, sizeof(text), "%g degrees", u.ad.value / 65536.0);
            break;
        case PF_Param_COLOR:
            std::snprintf(text, sizeof(text), "alpha %d red %d green %d blue %d", u.cd.value.alpha,
                          u.cd.value.red, u.cd.value.green, u.cd.value.blue);
            break;
        default:
            break;
    }
    return text;
}

void PrintAnswer(host::Host& h, const std::vector<PF_ParamDef>& before,
                 const host::ChangeAnswer& answer) {
    // Prints the parameters the effect flagged and those whose text differs from the snapshot
    // taken before the change. Then it prints what the utility recorded: pushed definitions, undo
    // groups and scripts.
    std::printf("User changed param result: %d\n", answer.err);
    host::HostParams& params = h.params();
    for (int i = 0; i < params.count(); ++i) {
        const bool flagged =
            std::find(answer.changed.begin(), answer.changed.end(), i) != answer.changed.end();
        const std::string now = ValueText(params.at(i));
        if (flagged || now != ValueText(before[static_cast<size_t>(i)])) {
            std::printf("value %d \"%s\": %s%s\n", i, params.at(i).name, now.c_str(),
                        flagged ? " (flagged changed)" : " (not flagged)");
        }
    }
    for (const host::PushedDef& push : h.utility().pushes) {
        std::printf("pushed %d \"%s\"%s\n", push.index, push.name.c_str(),
                    (push.ui_flags & PF_PUI_DISABLED) != 0 ? " disabled" : "");
    }
    for (const std::string& event : h.utility().undo_events) {
        std::printf("undo group %s\n", event.c_str());
    }
    for (const std::string& script : h.utility().scripts) {
        std::printf("script: %s\n", script.c_str());
    }
}

int RunChange(const ChangeOptions& options) {
    host::Host h(options.plugin);
    if (const int code = SetUpEffect(h, options.settings, options.layers); code != 0) {
        return code;
    }
    const int index = FindParamForChange(h.params(), options.name);
    // An index of zero is refused as well as a missing name, so the command only changes indices
    // from 1 up; exit code 2 marks a name that was not found.
    if (index <= 0) {
        std::fprintf(stderr, "No parameter or button is called \"%s\"\n",
                     PrintableText(options.name).c_str());
        return 2;
    }
    // What the panel's rules pushed while the settings were found is not the change's doing.
    h.utility().Clear();
    std::vector<PF_ParamDef> before;
    for (int i = 0; i < h.params().count(); ++i) {
        before.push_back(h.params().at(i));
    }
    std::printf("Changed: %d\n", index);
    // Records what the effect opens while handling the change; Finish returns those targets.
    ShellRecorder opener;
    const host::ChangeAnswer answer = host::SendUserChangedParam(h, index);
    const std::vector<std::string> opened = opener.Finish();
    PrintAnswer(h, before, answer);
    for (const std::string& target : opened) {
        std::printf("open: %s\n", target.c_str());
    }
    if (h.out_data().return_msg[0] != '\0') {
        std::printf("return_msg: %s\n", PrintableText(h.out_data().return_msg).c_str());
    }
    h.Send(PF_Cmd_GLOBAL_SETDOWN);
    // Exits with 0 when the effect answered PF_Err_NONE, and 1 otherwise.
    return answer.err == PF_Err_NONE ? 0 : 1;
}

}  // namespace

// Looks up the name with FindParamByText, first in its default form, then with its third argument
// set to true. After that it compares the name with button texts, and returns -1 when nothing
// matches.
int FindParamForChange(const host::HostParams& params, const std::string& name) {
    // Hidden parameters and some buttons have no name of their own.
    if (name.empty()) {
        return -1;
    }
    int index = FindParamByText(params, name);
    if (index < 0) {
        index = FindParamByText(params, name, true);
    }
    // The index check ends the loop at the first button whose text matches.
    for (int i = 0; index < 0 && i < params.count(); ++i) {
        const PF_ParamDef& def = params.at(i);
        if (def.param_type == PF_Param_BUTTON && def.u.button_d.namesptr != nullptr &&
            name == def.u.button_d.namesptr) {
            index = i;
        }
    }
    return index;
}

void AddChangeCommand(CLI::App& app) {
    auto options = std::make_shared<ChangeOptions>();
    CLI::App* command = app.add_subcommand(
        "change", "change a parameter or press a button and print what the effect did");
    AddPluginOption(*command, options->plugin);
    command->add_option("name", options->name, "the parameter's name, index or button text")
        ->required();
    AddSettingOptions(*command, options->settings, options->layers);
    // The callback runs after this function returns; the shared pointer keeps the options alive,
    // and the process exits with RunChange's code.
    command->callback([options] { std::exit(RunChange(*options)); });
}

}  // namespace tool
