// The tool's own pthread_create counts the threads of the process by the shared object their start
// functions lie in: llvmpipe starts its rasterisers, its compute workers and its shader cache's
// writer from functions of their own, and whether a render would wait for ever is read from what
// the driver's object had made, all of them together, when the system first refused it one. This
// program takes the tool's pthread_create in place of the C library's, as the tool does.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>

#include "tool/ProcessWatch.h"

// Exported, so that each has a symbol of its own for dladdr to find.
extern "C" __attribute__((visibility("default"))) void* StarterRowsFirstStart(void*) {
    return nullptr;
}
extern "C" __attribute__((visibility("default"))) void* StarterRowsSecondStart(void*) {
    return nullptr;
}

namespace {

uintptr_t ObjectOf(void* (*function)(void*)) {
    Dl_info info = {};
    return dladdr(reinterpret_cast<void*>(function), &info) != 0
               ? reinterpret_cast<uintptr_t>(info.dli_fbase)
               : 0;
}

long MadeBy(const tool::ThreadStarters& starters, uintptr_t object) {
    const auto row = std::find_if(starters.begin(), starters.end(),
                                  [&](const tool::ThreadStarter& s) { return s.object == object; });
    return row != starters.end() ? row->made : 0;
}

TEST(StarterRows, StartFunctionsOfOneObjectShareItsRow) {
    const uintptr_t object = ObjectOf(StarterRowsFirstStart);
    ASSERT_NE(object, 0U);
    ASSERT_EQ(ObjectOf(StarterRowsSecondStart), object);
    const long before = MadeBy(tool::ThreadsSoFar(), object);
    for (void* (*start)(void*) : {StarterRowsFirstStart, StarterRowsSecondStart}) {
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, nullptr, start, nullptr), 0);
        pthread_join(thread, nullptr);
    }
    const tool::ThreadStarters after = tool::ThreadsSoFar();
    EXPECT_EQ(MadeBy(after, object), before + 2);
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [&](const tool::ThreadStarter& s) { return s.object == object; }),
              1);
}

}  // namespace
