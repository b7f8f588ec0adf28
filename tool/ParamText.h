// Parameter values given as text, as a person types them on the orvane-host command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/HostParams.h"

namespace tool {

// The parameter `name` stands for: an index (one that does not fit an int is none), or what
// HostParams::Find answers for the name. -1 when there is none.
int FindParamByText(const host::HostParams& params, const std::string& name, bool layer = false);

// Whether `name` is an index or the name a parameter with a value was registered with, so that it
// is found whatever names the panel's rules gave since; otherwise only a panel name can match.
bool NamedAsRegistered(const host::HostParams& params, const std::string& name);

// Whether a user sees the parameter: it is not marked invisible and lies in no invisible group.
bool UserSees(const host::HostParams& params, int index);

// The parameters a name may mean after the choice SetParamFromText makes: those registered with
// that name or showing it in the panel now. More than one means the name is ambiguous.
std::vector<int> ParamCandidates(const host::HostParams& params, const std::string& name,
                                 const std::function<bool(int)>& shown_now = nullptr);

// Sets a parameter from `value` in its own terms: a number for sliders, float sliders and angles
// (degrees); a popup's 1-based value or the text of its item, never a separator ("(-"); on/off,
// true/false or 1/0 for a checkbox; "R,G,B" (0 to 255) for a colour. A value outside the
// parameter's valid range as the parameter holds it (a float slider's as floats), NaN or
// infinity is refused. A name several parameters share means the one the user sees, as
// `shown_now` (the effect's mode rules, when given) and UserSees tell; when that leaves more than
// one, the name is refused. On failure says why in one line.
bool SetParamFromText(host::HostParams& params, const std::string& name, const std::string& value,
                      std::string* why, const std::function<bool(int)>& shown_now = nullptr);

}  // namespace tool
