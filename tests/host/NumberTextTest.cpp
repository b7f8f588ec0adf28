// Numbers and lists as the tool reads them: one rule for spaces and separators, decimal only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/NumberText.h"

namespace {

// Surrounding spaces and tabs are trimmed, a single sign is allowed, and leading zeros stay
// decimal. Values beyond long long clamp to its limits instead of being refused, so
// "9223372036854775808" reads as 9223372036854775807. Hex, exponents, a point, inner spaces, a
// double sign and a leading no-break space are all refused.
TEST(NumberText, WholeNumbers) {
    struct Case {
        const char* text;
        bool taken;
        long long value;
    };
    const Case cases[] = {
        {"64", true, 64},
        {" 64\t", true, 64},
        {"+5", true, 5},
        {"-3", true, -3},
        {"010", true, 10},
        {"9223372036854775807", true, 9223372036854775807LL},
        {"9223372036854775808", true, 9223372036854775807LL},
        {"-99999999999999999999", true, -9223372036854775807LL - 1},
        {"4294967297", true, 4294967297LL},
        {"", false, 0},
        {" ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"0x10", false, 0},
        {"1e3", false, 0},
        {"1.0", false, 0},
        {"1 0", false, 0},
        {"+-1", false, 0},
        {"\xC2\xA0"
         "1",
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        long long value = 0;
        EXPECT_EQ(tool::ReadWhole(c.text, &value), c.taken);
        // The value is checked only when the text is taken; on refusal the test does not look at
        // it.
        if (c.taken) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// Unlike ReadWhole, out-of-range text is refused, not clamped: "1e400" fails. A bare leading or
// trailing point and a signed exponent are taken. inf, nan, hex, a comma decimal and an exponent
// with no digits are refused.
TEST(NumberText, DecimalNumbers) {
    struct Case {
        const char* text;
        bool taken;
        double value;
    };
    const Case cases[] = {
        {"100", true, 100},   {" -2.5 ", true, -2.5}, {".5", true, 0.5},   {"5.", true, 5},
        {"+1e3", true, 1000}, {"1E-2", true, 0.01},   {"1e400", false, 0}, {"0x10", false, 0},
        {"inf", false, 0},    {"nan", false, 0},      {".", false, 0},     {"e3", false, 0},
        {"1e", false, 0},     {"1e+", false, 0},      {"", false, 0},      {"1,5", false, 0},
        {"1 5", false, 0},    {"--1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        double value = 0;
        EXPECT_EQ(tool::ReadDecimal(c.text, &value), c.taken);
        if (c.taken) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// Every part is trimmed and kept, empty ones too, so a trailing separator shows.
TEST(NumberText, Parts) {
    using Parts = std::vector<std::string>;
    // Parts are trimmed on both sides, so " 0 " gives "0". The "x" case shows any character can
    // separate.
    EXPECT_EQ(tool::SplitText(" 255, 0 ,0 ", ','), (Parts{"255", "0", "0"}));
    EXPECT_EQ(tool::SplitText("255,0,0,", ','), (Parts{"255", "0", "0", ""}));
    EXPECT_EQ(tool::SplitText("1,,2", ','), (Parts{"1", "", "2"}));
    // Empty text still yields one part, the empty one.
    EXPECT_EQ(tool::SplitText("", ','), (Parts{""}));
    EXPECT_EQ(tool::SplitText("\t64 x 48", 'x'), (Parts{"64", "48"}));
}

// Text echoed in a message shows its control characters as escapes; everything else, UTF-8 and
// backslashes among it, stays as it is.
TEST(NumberText, PrintableText) {
    // Bytes below 0x20 and 0x7F are escaped. \r, \n and \t get their letter escapes; the others
    // get a two-digit \x escape. A NUL needs the explicit length 4 to stay inside the string.
    const std::pair<std::string, std::string> kCases[] = {
        {"Radius=5\r", "Radius=5\\r"},
        {"a\nb\tc", "a\\nb\\tc"},
        {std::string("n\0ul", 4), "n\\x00ul"},
        {"\x1b[2J", "\\x1b[2J"},
        {"\x7f\x1f", "\\x7f\\x1f"},
        {"caf\xc3\xa9 \\ 100%", "caf\xc3\xa9 \\ 100%"},
        {"", ""},
    };
    for (const auto& [text, want] : kCases) {
        EXPECT_EQ(tool::PrintableText(text), want);
    }
}

}  // namespace
