// Parameter set-up: the steps of PF_Cmd_PARAMS_SETUP beside the command handler itself.
#pragma once

#include <cstdint>
#include <string>

#include "base/ParamTable.h"

// "Win 11 ", "Win 10 " or "Win 8.1 " followed by the build number.
std::string WindowsNameFromBuild(uint32_t build);

// The build number of the running Windows, or 0 when the system does not tell it.
uint32_t WindowsBuildNumber();

// Appends one row to the host's parameters. `name`, when given, replaces the row's own name.
// Names longer than the host's field are cut to its 31 characters.
PF_Err AddParamRow(PF_InData* in_data, const ParamRow& row, const char* name = nullptr);
