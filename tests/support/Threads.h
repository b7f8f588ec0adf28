// Runs a body on several threads that start together, so that their first steps overlap.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace testing_support {

// Calls body(0) .. body(threads - 1), each on a thread of its own, released at once when all
// exist; returns when every thread has ended.
inline void RunTogether(int threads, const std::function<void(int)>& body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            ++ready;
            while (ready < threads) {
                std::this_thread::yield();
            }
            body(t);
        });
    }
    for (std::thread& thread : running) {
        thread.join();
    }
}

}  // namespace testing_support
