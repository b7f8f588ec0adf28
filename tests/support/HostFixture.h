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

    // The messages of the log lines written so far, without time stamp and product prefix.
    std::vector<std::string> LogMessages() const {
        const std::string text = ReadFile(data_home_.LogFile());
        std::vector<std::string> messages;
        const std::string prefix = " - Orvane v1.0.2: ";
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string line = text.substr(at, end - at);
            const size_t p = line.find(prefix);
            messages.push_back(p == std::string::npos ? line : line.substr(p + prefix.size()));
            at = end + 2;
        }
        return messages;
    }

    ScopedDataHome data_home_;
    std::unique_ptr<host::Host> host_;
};

}  // namespace testing_support
