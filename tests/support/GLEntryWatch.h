// Watches the OpenGL driver being entered, from outside the code under test: a program linked
// with GLEntryWatch.cpp (and its entry points exported, see tests/CMakeLists.txt) takes the core
// GL 1.1 entry points and the EGL calls that make, switch and destroy contexts in place of the
// driver's, for itself and for every module it loads, and forwards each to the driver.
//
// A thread's GL work opens at its first entry and stays open until it ends: glFinish returns, or
// it releases its context (eglMakeCurrent without one) or destroys a context or surface. Work
// left open between calls counts, since its drawing is still pending in the driver.
#pragma once

#include <string>

namespace testing_support {

struct GLEntryCounts {
    long entries = 0;           // entry points called since the reset
    int most_open = 0;          // the most threads with GL work open at one time
    std::string first_overlap;  // what a thread entered while another's work was open
};

// Forgets every thread's open work and the counts so far.
void ResetGLEntryWatch();

GLEntryCounts ReadGLEntryWatch();

}  // namespace testing_support
