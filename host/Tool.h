// The orvane-host command-line tool: each subcommand adds itself to the application.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "Host.h"

namespace tool {

// Every subcommand loads the module from here unless --plugin names another.
void AddPluginOption(CLI::App& command, std::string& plugin_path);

// Loads the module and registers it; prints why when it cannot and returns false.
bool LoadAndRegister(host::Host& h);

std::string HexWord(A_u_long value);
std::string VersionText(A_u_long packed);
std::string Escaped(const std::string& text);

// One line per parameter: index, type, name, default and range; group contents indented.
std::string DescribeParam(int index, const PF_ParamDef& def);
void PrintParams(host::HostParams& params);

void AddInfoCommand(CLI::App& app);
void AddUiCommand(CLI::App& app);
void AddPrerenderCommand(CLI::App& app);

}  // namespace tool
