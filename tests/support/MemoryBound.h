// Test helpers that bound the memory a piece of code takes: a limit on address space, so that
// code that would take far too much fails at once (std::bad_alloc) instead of taking the
// machine's memory, and the peak of resident memory it adds.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

// A size in /proc/self/status ("VmSize", "VmRSS", "VmHWM") in bytes; 0 when it is not there.
inline uint64_t ProcessStatusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, key.size() + 1, key + ":") == 0) {
            std::istringstream fields(line.substr(key.size() + 1));
            uint64_t kilobytes = 0;
            fields >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

// The process's address space limited, while this lives, to what it maps now and `extra` bytes.
class ScopedAddressLimit {
  public:
    explicit ScopedAddressLimit(uint64_t extra) {
        getrlimit(RLIMIT_AS, &old_);
        rlimit limit = old_;
        const uint64_t wanted = ProcessStatusBytes("VmSize") + extra;
        limit.rlim_cur =
            old_.rlim_max == RLIM_INFINITY ? wanted : std::min<uint64_t>(wanted, old_.rlim_max);
        setrlimit(RLIMIT_AS, &limit);
    }
    ~ScopedAddressLimit() { setrlimit(RLIMIT_AS, &old_); }
    ScopedAddressLimit(const ScopedAddressLimit&) = delete;
    ScopedAddressLimit& operator=(const ScopedAddressLimit&) = delete;

  private:
    rlimit old_{};
};

// The peak of the process's resident memory from when this is made, over what was resident
// then. The kernel's record of the peak is reset first (clear_refs); where it cannot be,
// Measurable() is false.
class ResidentPeak {
  public:
    ResidentPeak() {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.close();
        measurable_ = reset.good();
        start_ = ProcessStatusBytes("VmRSS");
    }
    bool Measurable() const { return measurable_; }
    uint64_t Grown() const {
        const uint64_t peak = ProcessStatusBytes("VmHWM");
        return peak > start_ ? peak - start_ : 0;
    }

  private:
    bool measurable_ = false;
    uint64_t start_ = 0;
};

}  // namespace testing_support
