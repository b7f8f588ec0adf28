/*
 * Checks how ReportError and ReportErrorCode fill return_msg and out_flags in PF_OutData.
 * FreshOutData presets a host flag bit and a marker message, so each test can see whether anything
 * was written and that the host's bits are kept. A shown message gets a product and version prefix
 * and the error-log hint, and raises PF_OutFlag_DISPLAY_ERROR_MESSAGE; a hidden one leaves the
 * record as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/ErrorReport.h"

namespace {

// Appended after every shown message, unless the 255-byte cut removes it.
const std::string kHint = "\nCheck About & Support -> Open Error Log";

PF_OutData FreshOutData() {
    PF_OutData out{};
    out.out_flags = 0x10;  // a bit of the host's that must survive
    std::strcpy(out.return_msg, "before");
    return out;
}

TEST(ReportError, WritesProductVersionMessageAndHint) {
    PF_OutData out = FreshOutData();
    ReportErrorCode("err on param checkout", &out, 515, 0, true);
    EXPECT_EQ(std::string(out.return_msg),
              "Orvane 1.0.2: err on param checkout err 515 err2 0" + kHint);
    EXPECT_EQ(out.out_flags, 0x10 | PF_OutFlag_DISPLAY_ERROR_MESSAGE);
}

TEST(ReportError, HiddenMessageWritesNothing) {
    PF_OutData out = FreshOutData();
    ReportError("anything", &out, false);
    ReportErrorCode("anything", &out, 515, 0, false);
    EXPECT_STREQ(out.return_msg, "before");
    EXPECT_EQ(out.out_flags, 0x10);
}

TEST(ReportError, LongTextIsCutAt255Bytes) {
    PF_OutData out = FreshOutData();
    // Filling the buffer with 'x' first shows that the terminator at index 255 is written by the
    // call, not left over.
    std::memset(out.return_msg, 'x', sizeof(out.return_msg));
    ReportError(std::string(300, 'm'), &out, true);
    EXPECT_EQ(std::strlen(out.return_msg), 255u);
    EXPECT_EQ(out.return_msg[255], '\0');
    // A 300-byte message fills the 255 bytes by itself, so the hint never appears.
    EXPECT_EQ(std::string(out.return_msg).find("Check About"), std::string::npos);
}

TEST(ReportError, ShortTextAfterLongReplacesIt) {
    PF_OutData out = FreshOutData();
    ReportError(std::string(300, 'm'), &out, true);
    ReportError("short", &out, true);
    EXPECT_EQ(std::string(out.return_msg), "Orvane 1.0.2: short" + kHint);
}

TEST(ReportErrorCode, CodesAsTheyAreWritten) {
    struct Case {
        PF_Err err, err2;
        const char* expected;  // nullptr: nothing is written
    };
    // Error 517 with err2 0 is the one pair here that writes nothing; with a nonzero err2 it is
    // shown. Negative values, including the minimum int, print in plain decimal.
    const Case cases[] = {
        {517, 0, nullptr},
        {517, 3, "m err 517 err2 3"},
        {0, 0, "m err 0 err2 0"},
        {-4, -2147483647 - 1, "m err -4 err2 -2147483648"},
        {512, 0, "m err 512 err2 0"},
    };
    for (const Case& c : cases) {
        PF_OutData out = FreshOutData();
        ReportErrorCode("m", &out, c.err, c.err2, true);
        if (c.expected == nullptr) {
            EXPECT_STREQ(out.return_msg, "before") << c.err;
            EXPECT_EQ(out.out_flags, 0x10);
        } else {
            EXPECT_EQ(std::string(out.return_msg),
                      "Orvane 1.0.2: " + std::string(c.expected) + kHint);
        }
    }
}

}  // namespace
