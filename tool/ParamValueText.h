// A value given as text, read in a parameter's own terms. Each reader answers why the parameter
// `def` (at `index`, named in the answer) cannot take `text`, or "" with the value it takes.
// Spaces and numbers are read as NumberText.h says: spaces around the value and around each part
// of a colour are ignored, numbers are decimal.
#pragma once

#include <string>

#include "sdk/HostSDK.h"

namespace tool {

// "R,G,B", whole numbers 0 to 255; the alpha is 255.
std::string ReadColorText(const PF_ParamDef& def, int index, const std::string& text,
                          PF_Pixel* color);
// A 1-based item number or an item's text; never a separator line.
std::string ReadPopupText(const PF_ParamDef& def, int index, const std::string& text,
                          double* value);
// on/off, true/false or 1/0.
std::string ReadCheckboxText(const PF_ParamDef& def, int index, const std::string& text,
                             double* value);
// A finite number for a slider (whole), float slider or angle (degrees), within the valid range
// as the parameter holds it: a float slider's limits are floats, and a number the float limit
// equals is taken as that limit.
std::string ReadNumberText(const PF_ParamDef& def, int index, const std::string& text,
                           double* number);

}  // namespace tool
