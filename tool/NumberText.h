// Numbers and lists as a person types them on the orvane-host command line. Every value the tool
// reads follows these rules: spaces and tabs around a number, or around each part of a list
// ("255, 0, 0", "64 x 48", "1 - 10"), are ignored; an empty part is refused, a trailing separator
// among them. Numbers are decimal: hexadecimal, octal, "inf" and "nan" are not numbers.
#pragma once

#include <string>
#include <vector>

namespace tool {

// `text` without the spaces and tabs around it.
std::string TrimmedText(const std::string& text);

// The parts of `text` between `separator`s, each trimmed. Empty parts are kept, so that a
// trailing separator ("1,2,") shows as an empty last part; an empty text is one empty part.
std::vector<std::string> SplitText(const std::string& text, char separator);

// A finite decimal number: an optional sign, digits with an optional point and fraction, an
// optional exponent ("-2.5", ".5", "1e3"). False for anything else, or one too large for a
// double.
bool ReadDecimal(const std::string& text, double* value);

// `text` as a message echoes it: control characters written as escapes ("\r", "\n", "\t", or
// "\x1b" and the like), so that text a person typed or a file named cannot move the cursor,
// end the line or hide part of the message. Every message that echoes such text uses this.
std::string PrintableText(const std::string& text);

// A whole number in decimal digits with an optional sign ("+5", "-3", "007" is 7); false for
// anything else. One beyond a long long is read as the nearest long long, so that a range check
// refuses it as too large rather than as no number.
bool ReadWhole(const std::string& text, long long* value);

}  // namespace tool
