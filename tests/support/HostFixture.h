// A fixture that loads the built module into the stand-in host, with a private log folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/Host.h"
#include "support/TestDirs.h"

namespace testing_support {

class HostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host_ = std::make_unique<host::Host>(ORVANE_MODULE_PATH);
        ASSERT_TRUE(host_->loaded()) << host_->load_error();
    }
    void TearDown() override { host_.reset(); }

    host::Host& h() { return *host_; }

    std::vector<std::string> LogMessages() const {
        return testing_support::LogMessages(data_home_);
    }

    ScopedDataHome data_home_;
    std::unique_ptr<host::Host> host_;
};

}  // namespace testing_support
