// The orvane-host command-line tool: each subcommand adds itself to the application.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "NumberText.h"
#include "host/Host.h"

namespace tool {

// Every subcommand loads the module from here unless --plugin names another.
void AddPluginOption(CLI::App& command, std::string& plugin_path);

std::string HexWord(A_u_long value);
// What a std::system_error stopped, as the tool says it: "cannot make a thread: Resource
// temporarily unavailable" for a thread the system would not make (a limit on processes or on
// memory; "Operation not permitted" under a policy), with the limit it ran into ("(ulimit -u 16:
// this user runs 16 processes and threads)"), else its own text.
std::string SystemFailureText(const std::system_error& e);
std::string VersionText(A_u_long packed);

// --set NAME=VALUE and --layer NAME=WxH|none, applied after parameter set-up (SetUpEffect).
void AddSettingOptions(CLI::App& command, std::vector<std::string>& settings,
                       std::vector<std::string>& layers);

// What a command does of its own while SetUpEffect sets the effect up, each step between two of
// the shared ones; any may be left out.
struct SetUpSteps {
    // After the module is registered, before global setup. False stops the command, after
    // saying why, as a failed set-up does.
    std::function<bool()> before_global_setup;
    // After global setup and after parameter set-up, each once it succeeded.
    std::function<void()> after_global_setup;
    std::function<void()> after_params_setup;
    // Puts one --layer NAME=VALUE behind its parameter; false after saying why. By default VALUE
    // is WxH or none.
    std::function<bool(const std::string&)> apply_layer;
    // The threads of their own the command renders frames on (0: it renders on its own thread,
    // or not at all), for the memory the GL driver needs once global setup starts it.
    int render_threads = 0;
    // Print each set-up command's result ("Global setup result: 0"), for the commands that report
    // what the effect answers.
    bool print_results = true;
};

// Sets the effect up on `h` as every command does: loads and registers the module, sends global
// setup and parameter set-up and applies the --set values and the --layer layers, with the
// command's own `steps` between. Returns 0 when the effect is set up, else the command's exit
// code after saying why on standard error: 1 for a module that cannot be loaded or registered,
// a limit on the address space or data segment (ulimit -v, -d) under what the GL driver needs to
// start, a set-up command that fails or a step of the command's that stops it, 2 for a value or
// layer refused.
int SetUpEffect(host::Host& h, const std::vector<std::string>& settings,
                const std::vector<std::string>& layers, const SetUpSteps& steps = {});

// One line per parameter: index, type, name, default and range; group contents indented. With
// `panel`, each line ends with what the Effect Controls panel shows of it (hidden, disabled).
std::string DescribeParam(int index, const PF_ParamDef& def);
void PrintParams(host::HostParams& params, host::Host* panel = nullptr);

// A parameter as the user names it: an index, a parameter's name or a button's text; -1 for none.
int FindParamForChange(const host::HostParams& params, const std::string& name);

// The largest width, height or downsample factor a host accepts.
constexpr int kMaxSide = 30000;
// Takes a whole number low to high, written as NumberText.h says, and hands CLI11 its plain
// digits.
CLI::Validator WholeNumber(long long low, long long high);
// Takes one of `values`, a whole number written as NumberText.h says (any other whole number is
// refused as not one of them, however large).
CLI::Validator WholeNumberOf(const std::vector<long long>& values);
// Reads a width or height: a whole number 1 to kMaxSide, written as NumberText.h says. Says why on
// standard error when `text` is none.
bool ReadSize(const std::string& what, const std::string& text, int* value);

std::string RectText(const PF_LRect& r);
bool SplitAssignment(const std::string& text, std::string* name, std::string* value);
// Applies NAME=VALUE settings; a name several parameters share is resolved after the others, for
// the mode they set. Says why on standard error and returns false at the first refusal.
bool ApplySettings(host::Host& h, const std::vector<std::string>& settings);
// The layer parameter `name` stands for (iris, dirt, mask or a display name), or -1 after saying
// why.
int LayerParamIndex(host::Host& h, const std::string& name);

void AddInfoCommand(CLI::App& app);
void AddUiCommand(CLI::App& app);
void AddPrerenderCommand(CLI::App& app);
void AddRenderCommand(CLI::App& app);
void AddChangeCommand(CLI::App& app);

}  // namespace tool
