// The host's basic suite: the one service through which every other suite is acquired.
#pragma once

#include <cstdint>

using SPErr = int32_t;
constexpr SPErr kSPNoError = 0;
constexpr SPErr kSPSuiteNotFoundError = 0x53214e46;  // 'S!NF'

struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
};
