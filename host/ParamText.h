// Parameter values given as text, as a person types them on the orvane-host command line.
#pragma once

#include <string>

#include "HostParams.h"

namespace host {

// The parameter `name` stands for: an index, or what HostParams::Find answers for the name.
// -1 when there is none.
int FindParamByText(const HostParams& params, const std::string& name, bool layer = false);

// Sets a parameter from `value` in its own terms: a number for sliders, float sliders and angles
// (degrees); a popup's 1-based value or the text of its item; on/off, true/false or 1/0 for a
// checkbox; "R,G,B" (0 to 255) for a colour. On failure says why.
bool SetParamFromText(HostParams& params, const std::string& name, const std::string& value,
                      std::string* why);

}  // namespace host
