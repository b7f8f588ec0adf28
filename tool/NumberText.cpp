/*
 * Trims, splits, escapes and strictly parses text typed on the command line. ReadDecimal checks
 * the whole text against a plain decimal grammar before strtod reads it, so strtod never takes
 * hex, "inf" or "nan". ReadWhole accepts only a sign and digits, then lets from_chars convert
 * them, saturating on overflow.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tool {

namespace {

constexpr const char* kSpaces = " \t";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the run of digits at `at`.
size_t Digits(const std::string& text, size_t at) {
    size_t n = 0;
    while (at + n < text.size() && IsDigit(text[at + n])) {
        ++n;
    }
    return n;
}

// The length of the sign at `at` (0 or 1).
size_t Sign(const std::string& text, size_t at) {
    return at < text.size() && (text[at] == '+' || text[at] == '-') ? 1 : 0;
}

// Whether `text` is written as a decimal number, so that strtod reads nothing else from it
// (neither hexadecimal nor "inf" nor "nan").
bool IsDecimal(const std::string& text) {
    // Trace of "-.5e+3": the sign gives 1, there is no whole part, the fraction has one digit (at
    // is 3), then 'e', '+' and one exponent digit bring at to 6, the size, so it is true. "1." is
    // true, while "." and "1e" are false.
    size_t at = Sign(text, 0);
    const size_t whole = Digits(text, at);
    at += whole;
    size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = Digits(text, at + 1);
        at += 1 + fraction;
    }
    if (whole == 0 && fraction == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        at += 1 + Sign(text, at + 1);
        const size_t exponent = Digits(text, at);
        if (exponent == 0) {
            return false;
        }
        at += exponent;
    }
    return at == text.size();
}

}  // namespace

std::string TrimmedText(const std::string& text) {
    const size_t first = text.find_first_not_of(kSpaces);
    if (first == std::string::npos) {
        return "";
    }
    // A last non-space character exists because a first one did, so the length cannot wrap.
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        // For the last part, end is npos and the length wraps, but substr stops at the text's end.
        // "1,2," gives "1", "2" and "".
        parts.push_back(TrimmedText(text.substr(start, end - start)));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::string PrintableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        } else {
            out += c;
        }
    }
    return out;
}

bool ReadDecimal(const std::string& text, double* value) {
    const std::string number = TrimmedText(text);
    if (!IsDecimal(number)) {
        return false;
    }
    *value = std::strtod(number.c_str(), nullptr);
    // An overflowing exponent such as "1e400" makes strtod return infinity, which is refused. An
    // underflowing one such as "1e-400" is finite and accepted.
    return std::isfinite(*value);
}

bool ReadWhole(const std::string& text, long long* value) {
    const std::string number = TrimmedText(text);
    const size_t sign = Sign(number, 0);
    const size_t digits = Digits(number, sign);
    // An empty or blank text has no digits and is refused here, so number[0] below always exists.
    if (digits == 0 || sign + digits != number.size()) {
        return false;
    }
    // from_chars takes a minus sign but no plus.
    const char* begin = number.data() + (number[0] == '+' ? 1 : 0);
    const char* end = number.data() + number.size();
    const auto [last, ec] = std::from_chars(begin, end, *value);
    // "99999999999999999999" comes back as the largest long long. With a leading '-' it comes back
    // as the smallest.
    if (ec == std::errc::result_out_of_range) {
        *value = number[0] == '-' ? std::numeric_limits<long long>::min()
                                  : std::numeric_limits<long long>::max();
        return true;
    }
    return ec == std::errc() && last == end;
}

}  // namespace tool
