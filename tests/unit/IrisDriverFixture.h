// The Lens Iris driver called directly, as smart render calls it in Lens Iris mode.
#pragma once

#include "support/DriverFixture.h"

namespace testing_support {

class IrisDriverTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        params().SetValue(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    }
};

// Straight colour and alpha at every pixel of a flat, opaque source.
inline PF_PixelFloat Flat(A_long, A_long) {
    return {1, 0.3f, 0.2f, 0.1f};
}

}  // namespace testing_support
