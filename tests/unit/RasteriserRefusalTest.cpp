// Whether a render would wait for ever is read from the threads each shared object made before
// the system first refused it one: llvmpipe makes its rasterisers first and stops at the first
// refused, then makes its other threads all the same, so a count of every thread made (or of
// those made after the refusal) hides a missing rasteriser.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>

#include "tool/ProcessLimits.h"

namespace {

constexpr uintptr_t kDriver = 0x7f0000000000;
constexpr uintptr_t kTool = 0x400000;
const char* const kLlvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";

struct RefusalCase {
    const char* name;
    tool::ThreadStarters before;
    tool::ThreadStarters after;
    const char* renderer;
    const char* wanted;  // empty: a render goes ahead
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
    return out << c.name;
}

// {object, made, refused, made when first refused}
const RefusalCase kCases[] = {
    {"NothingRefused", {{kTool, 9, 0, 0}}, {{kTool, 9, 0, 0}, {kDriver, 9, 0, 0}}, kLlvmpipe, ""},
    {"FirstRasteriserRefusedThenTheOthersMade",
     {{kTool, 9, 0, 0}},
     {{kTool, 9, 0, 0}, {kDriver, 5, 1, 0}},
     kLlvmpipe,
     "the system made 0 of the 4 rasteriser threads"},
    {"LastRasteriserRefused",
     {},
     {{kDriver, 8, 1, 3}},
     kLlvmpipe,
     "the system made 3 of the 4 rasteriser threads"},
    {"ComputeWorkerRefused", {}, {{kDriver, 8, 1, 4}}, kLlvmpipe, ""},
    {"ShaderCacheWriterRefused", {}, {{kDriver, 8, 1, 8}}, kLlvmpipe, ""},
    // Counted from the moment before the driver started, not from the process's start.
    {"MadeBeforeTheDriverStartedDoNotCount",
     {{kDriver, 6, 0, 0}},
     {{kDriver, 13, 1, 8}},
     kLlvmpipe,
     "the system made 2 of the 4 rasteriser threads"},
    {"RefusedBeforeAndSince",
     {{kDriver, 6, 1, 6}},
     {{kDriver, 12, 2, 6}},
     kLlvmpipe,
     "the system made 0 of the 4 rasteriser threads"},
    // What was made since the refusal before is not known: none is counted, never fewer.
    {"RefusedBeforeAndSinceAfterMakingMore",
     {{kDriver, 8, 1, 6}},
     {{kDriver, 12, 2, 6}},
     kLlvmpipe,
     "the system made 0 of the 4 rasteriser threads"},
    // The driver's count is the fewest made by any object refused, not the most.
    {"DriverShortAnotherObjectRefusedAfterMore",
     {{kTool, 3, 0, 0}},
     {{kTool, 9, 1, 9}, {kDriver, 5, 1, 1}},
     kLlvmpipe,
     "the system made 1 of the 4 rasteriser threads"},
    {"DriverShortAnotherObjectRefusedFirst",
     {{kTool, 3, 0, 0}},
     {{kDriver, 5, 1, 1}, {kTool, 9, 1, 9}},
     kLlvmpipe,
     "the system made 1 of the 4 rasteriser threads"},
    {"RefusedOnlyBefore",
     {{kTool, 4, 1, 4}},
     {{kTool, 4, 1, 4}, {kDriver, 9, 0, 0}},
     kLlvmpipe,
     ""},
    {"OtherDriverRefusedAny",
     {},
     {{kDriver, 8, 2, 6}},
     "Other GPU",
     "the system refused 2 of the threads the GL driver (Other GPU) starts with"},
};

class RasteriserRefusalTest : public testing::TestWithParam<RefusalCase> {
  protected:
    void SetUp() override { setenv("LP_NUM_THREADS", "4", 1); }
    void TearDown() override { unsetenv("LP_NUM_THREADS"); }
};

TEST_P(RasteriserRefusalTest, StopsExactlyWhenARasteriserIsMissing) {
    const RefusalCase& c = GetParam();
    const std::string why = tool::DriverThreadsRefusal(c.before, c.after, c.renderer, "");
    if (c.wanted[0] == '\0') {
        EXPECT_EQ(why, "");
    } else {
        EXPECT_EQ(why.rfind(c.wanted, 0), 0U) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, RasteriserRefusalTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RasteriserRefusalCause, NamesTheErrorThenTheLimitAtTheEnd) {
    setenv("LP_NUM_THREADS", "4", 1);
    const std::string why = tool::DriverThreadsRefusal({}, {{kDriver, 6, 1, 1, EAGAIN}}, kLlvmpipe,
                                                       "ulimit -u 25: this user runs 25 processes");
    unsetenv("LP_NUM_THREADS");
    EXPECT_EQ(why,
              "the system made 1 of the 4 rasteriser threads of the GL driver (llvmpipe (LLVM "
              "15.0.6, 256 bits)), whose every scene would wait for the others for ever: "
              "Resource temporarily unavailable (ulimit -u 25: this user runs 25 processes)");
}

// Another object refused with another error, before or after the driver: the error named is the
// driver's, whose rasterisers are short.
TEST(RasteriserRefusalCause, NamesTheErrorOfTheObjectShortOfRasterisers) {
    setenv("LP_NUM_THREADS", "4", 1);
    const tool::ThreadStarter driver = {kDriver, 5, 1, 1, ENOMEM};
    const tool::ThreadStarter tool = {kTool, 9, 1, 9, EPERM};
    for (const tool::ThreadStarters& after :
         {tool::ThreadStarters{tool, driver}, tool::ThreadStarters{driver, tool}}) {
        const std::string why = tool::DriverThreadsRefusal({}, after, "llvmpipe", "");
        EXPECT_EQ(why,
                  "the system made 1 of the 4 rasteriser threads of the GL driver (llvmpipe), "
                  "whose every scene would wait for the others for ever: Cannot allocate memory");
    }
    EXPECT_EQ(tool::DriverThreadsRefusal({}, {{kDriver, 8, 2, 6, EPERM}}, "Other GPU", ""),
              "the system refused 2 of the threads the GL driver (Other GPU) starts with: "
              "Operation not permitted");
    unsetenv("LP_NUM_THREADS");
}

}  // namespace
