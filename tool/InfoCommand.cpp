/*
 * Prints what a module registers and reports, then lists its parameter panel. RunInfo builds a
 * host for the module and hands SetUpEffect three steps: the registration and its PiPL record are
 * printed before global setup, the version, flags and About answer after it, and the parameter
 * count after params setup. It then sends a params-UI update, prints the params, and sends global
 * setdown. A nonzero code from SetUpEffect is returned as it is. Otherwise the result is 1 when
 * the record is missing or malformed, or when About, the UI update or setdown answers nonzero.
 */
#include <cstdio>
#include <memory>
#include <vector>

#include "Tool.h"
#include "host/ModuleResources.h"

namespace tool {

namespace {

struct InfoOptions {
    std::string plugin;
    std::vector<std::string> settings;
    std::vector<std::string> layers;
};

// What the module registers and its registration record; false when the record is missing or
// malformed, which a host would not list.
bool PrintRegistration(host::Host& h) {
    const host::Registration& r = h.registration();
    std::printf("Module: %s\n", PrintableText(h.module_path()).c_str());
    std::printf("Name: %s\n", r.name.c_str());
    std::printf("Match name: %s\n", r.match_name.c_str());
    std::printf("Category: %s\n", r.category.c_str());
    std::printf("Entry point: %s\n", r.entry_point.c_str());
    const auto kind = static_cast<A_u_long>(r.kind);
    // The kind is printed as four characters, highest byte first, followed by the same word in
    // hex.
    std::printf("Kind: '%c%c%c%c' (%s)\n", kind >> 24 & 0xFF, kind >> 16 & 0xFF, kind >> 8 & 0xFF,
                kind & 0xFF, HexWord(kind).c_str());
    std::printf("Effect API: %d.%d\n", r.api_major, r.api_minor);
    std::printf("Reserved info: %d\n", r.reserved_info);

    // The registration is printed above from the host whether or not the module holds a record. An
    // empty read still goes through ParsePiPL, and its count and version are printed all the same.
    const auto bytes = host::ReadModuleSection(h.module_path(), host::kPiPLSection);
    const host::PiPL pipl = host::ParsePiPL(bytes);
    // The missing record goes to stderr, but the listing carries on. It is reported as failed only
    // through the return value.
    if (bytes.empty()) {
        std::fprintf(stderr, "%s holds no registration record (section %s)\n",
                     PrintableText(h.module_path()).c_str(), host::kPiPLSection);
    }
    std::printf("PiPL: %zu bytes, version %d, %zu properties%s\n", bytes.size(), pipl.version,
                pipl.properties.size(), pipl.ok ? "" : " (malformed)");
    for (const auto& p : pipl.properties) {
        std::printf("PiPL %s: %s\n", p.key.c_str(), host::DescribePiPLValue(p).c_str());
    }
    return !bytes.empty() && pipl.ok;
}

// What global setup and About answered.
PF_Err PrintSetupAndAbout(host::Host& h) {
    std::printf("Version: %s\n", VersionText(h.out_data().my_version).c_str());
    std::printf("out_flags: %s\n", HexWord(static_cast<A_u_long>(h.out_data().out_flags)).c_str());
    std::printf("out_flags2: %s\n",
                HexWord(static_cast<A_u_long>(h.out_data().out_flags2)).c_str());
    // Only a nonempty message from global setup is printed. It must be printed before About is
    // sent, because About's answer is read from the same return_msg field.
    if (h.out_data().return_msg[0] != '\0') {
        std::printf("Global setup message: %s\n", PrintableText(h.out_data().return_msg).c_str());
    }
    const PF_Err about_err = h.Send(PF_Cmd_ABOUT);
    std::printf("About result: %d\n", about_err);
    // Printed even when empty, so About's line always appears.
    std::printf("About: %s\n", PrintableText(h.out_data().return_msg).c_str());
    return about_err;
}

int RunInfo(const InfoOptions& options) {
    host::Host h(options.plugin);
    // A module without a whole registration record is listed all the same, and fails the command
    // at the end.
    bool pipl_ok = false;
    PF_Err about_err = PF_Err_NONE;
    SetUpSteps steps;
    steps.before_global_setup = [&] {
        pipl_ok = PrintRegistration(h);
        // The step answers true whatever the record held, so setup goes on and the rest is still
        // listed.
        return true;
    };
    steps.after_global_setup = [&] { about_err = PrintSetupAndAbout(h); };
    steps.after_params_setup = [&] { std::printf("num_params: %d\n", h.out_data().num_params); };
    // A failed setup ends the command with its own code, and neither the UI update nor setdown is
    // sent.
    if (const int code = SetUpEffect(h, options.settings, options.layers, steps); code != 0) {
        return code;
    }
    const PF_Err ui_err = h.Send(PF_Cmd_UPDATE_PARAMS_UI);
    PrintParams(h.params(), &h);
    std::printf("Update params UI result: %d\n", ui_err);

    const PF_Err setdown_err = h.Send(PF_Cmd_GLOBAL_SETDOWN);
    std::printf("Global setdown result: %d\n", setdown_err);
    // Any of the four failures gives 1. Each result has already been printed, so the output shows
    // which one failed.
    return !pipl_ok || about_err != 0 || ui_err != 0 || setdown_err != 0 ? 1 : 0;
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
    // The options are shared with the callback so that they outlive this function, and the parser
    // fills them before the callback runs.
    auto options = std::make_shared<InfoOptions>();
    CLI::App* info = app.add_subcommand(
        "info", "print what the module registers and reports, and the panel after the values");
    AddPluginOption(*info, options->plugin);
    AddSettingOptions(*info, options->settings, options->layers);
    // The process exits with RunInfo's code here, rather than returning to the caller.
    info->callback([options] { std::exit(RunInfo(*options)); });
}

}  // namespace tool
