// The stand-in host without a module: the effect's code is called directly with the host's in and
// out data, so a test can look into what a step produced.
#pragma once

#include <gtest/gtest.h>

#include "frontend/Commands.h"
#include "host/Host.h"
#include "render/RenderParams.h"
#include "support/TestDirs.h"

namespace testing_support {

class InProcessHostTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(ParamsSetup(&in(), &out(), nullptr, nullptr), PF_Err_NONE); }

    PF_InData& in() { return host_.in_data(); }
    PF_OutData& out() { return host_.out_data(); }
    host::Host& h() { return host_; }
    host::HostParams& params() { return host_.params(); }

    void SetDownsample(A_u_long den) {
        in().downsample_x = {1, den};
        in().downsample_y = {1, den};
    }

    // Reads the settings in the order both handlers do; `extra` as the render gives it.
    PF_Err ReadSettings(RenderParams* p, PF_SmartRenderExtra* extra = nullptr) {
        PF_Err err = ReadViewParams(p, &in());
        if (!err) {
            err = InitParams(p, &in(), &out(), extra);
        }
        return err;
    }

    ScopedDataHome data_home_;
    host::Host host_{"/nonexistent/Orvane.aex"};
};

}  // namespace testing_support
