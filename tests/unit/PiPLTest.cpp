/*
 * Checks that the built plug-in property resource equals the expected 270-byte registration
 * record, byte for byte.
 */
#include <gtest/gtest.h>

#include <vector>

#include "frontend/PiPL.h"
#include "support/ExpectedPiPL.h"

namespace {

TEST(PiPL, BuiltRecordMatchesTheRegistrationLayout) {
    const std::vector<uint8_t> expected = testing_support::ExpectedPiPL();
    ASSERT_EQ(expected.size(), 270u);
    const std::vector<uint8_t> built(pipl::kResource.begin(), pipl::kResource.end());
    EXPECT_EQ(built, expected);
}

}  // namespace
