// Gamma Info's alert and the colour profile it reads the gamma from, when the host fails one of
// them.
#include <gtest/gtest.h>

#include "support/PanelFixture.h"

namespace {

using GammaInfo = testing_support::PanelTest;

// The alert runs while the profile is held and the profile is given back after it: a failed
// disposal still shows the alert and is the result; a failed alert still gives the profile back
// and wins over a failed disposal.
TEST_F(GammaInfo, ProfileGivenBackAfterTheAlert) {
    struct Case {
        PF_Err script_fails;
        PF_Err disposal_fails;
        PF_Err result;
    };
    const Case cases[] = {
        {PF_Err_NONE, PF_Err_NONE, PF_Err_NONE},
        {PF_Err_NONE, PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY},
        {PF_Err_INVALID_CALLBACK, PF_Err_NONE, PF_Err_INVALID_CALLBACK},
        {PF_Err_INVALID_CALLBACK, PF_Err_OUT_OF_MEMORY, PF_Err_INVALID_CALLBACK},
    };
    h().color().working_space_gamma = 2.2f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "script fails " << c.script_fails << ", disposal " << c.disposal_fails);
        h().utility().Clear();
        h().faults().failing_callbacks.clear();
        if (c.script_fails != PF_Err_NONE) {
            h().faults().failing_callbacks["AEGP_ExecuteScript"] = c.script_fails;
        }
        if (c.disposal_fails != PF_Err_NONE) {
            h().faults().failing_callbacks["AEGP_DisposeColorProfile"] = c.disposal_fails;
        }
        const long scripts = h().CallCount("AEGP_ExecuteScript");
        const long disposals = h().CallCount("AEGP_DisposeColorProfile");
        EXPECT_EQ(Change(PARAM_GAMMA_INFO).err, c.result);
        EXPECT_EQ(h().CallCount("AEGP_ExecuteScript"), scripts + 1);
        EXPECT_EQ(h().CallCount("AEGP_DisposeColorProfile"), disposals + 1);
        // The stand-in host records a script it ran; a failed one was not run.
        EXPECT_EQ(h().utility().scripts.size(), c.script_fails == PF_Err_NONE ? 1u : 0u);
        ExpectAllDisposed();
    }
}

}  // namespace
