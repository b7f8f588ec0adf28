// The built module in the stand-in host, set up for smart pre-render: global and parameter
// set-up done, a 1920 x 1080 input layer at full resolution.
#pragma once

#include <string>
#include <vector>

#include "base/Params.h"
#include "host/HostSmartRender.h"
#include "support/HostFixture.h"

namespace testing_support {

inline std::string RectText(const PF_LRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

class PreRenderTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_EQ(h().Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
        h().smart_render().SetOwnLayer({1920, 1080, std::nullopt});
    }

    void Set(int index, double value) { ASSERT_TRUE(h().params().SetValue(index, value)); }
    void SetDownsample(A_u_long den) {
        h().in_data().downsample_x = {1, den};
        h().in_data().downsample_y = {1, den};
    }

    host::PreRenderAnswer Run(const PF_PreRenderOutput& output = PF_PreRenderOutput{}) {
        return host::SendPreRender(h(), std::nullopt, output);
    }

    const std::vector<host::LayerCheckout>& Checkouts() { return h().smart_render().checkouts; }
    std::string Message() { return h().out_data().return_msg; }
};

}  // namespace testing_support
