// The threads the stand-in host spreads iterations over.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

// Runs numbered jobs on `threads` threads: the caller and threads - 1 workers. Several callers may
// run at once; each caller works on its own jobs too, so a busy pool only slows it down.
class IteratePool {
  public:
    // Throws std::system_error when a worker cannot be made, with none left running.
    explicit IteratePool(int threads);
    ~IteratePool();
    IteratePool(const IteratePool&) = delete;
    IteratePool& operator=(const IteratePool&) = delete;

    // Calls job(0) .. job(count - 1), each once, and returns when all have returned.
    void Run(int count, const std::function<void(int)>& job);

    int threads() const { return static_cast<int>(workers_.size()) + 1; }

  private:
    void WorkerLoop();
    void Stop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace host
