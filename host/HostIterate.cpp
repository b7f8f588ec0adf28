// The iterate suites: pixel functions over bands of rows, spread over the host's threads.
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "Host.h"
#include "HostWorlds.h"
#include "IteratePool.h"

namespace host {

// The calling thread also works in Run, so threads - 1 workers are made; a thread count of 1 or
// less makes none.
IteratePool::IteratePool(int threads) {
    // A worker the system will not make (a limit on processes or memory) fails the pool, and
    // the workers already running are stopped first: a thread left joinable would end the
    // process instead of the failure reaching the caller.
    try {
        for (int i = 1; i < threads; ++i) {
            workers_.emplace_back([this] { WorkerLoop(); });
        }
    } catch (...) {
        Stop();
        throw;
    }
}

IteratePool::~IteratePool() {
    Stop();
}

void IteratePool::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void IteratePool::WorkerLoop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A stopping pool still drains its queue: a worker returns only when it wakes to find
            // no task left.
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // The task runs outside the lock, so other workers can take tasks meanwhile.
        task();
    }
}

void IteratePool::Run(int count, const std::function<void(int)>& job) {
    // Helpers that start after every job was claimed leave at once, without touching `job`.
    struct Shared {
        std::atomic<int> next{0};
        int count = 0;
        const std::function<void(int)>* job = nullptr;
        std::mutex mutex;
        std::condition_variable all_done;
        int done = 0;
    };
    // The shared pointer keeps the counters alive for queued helpers that start only after Run has
    // returned.
    auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->job = &job;
    const auto work = [shared] {
        // next hands out each index once across threads. For a count of 3, the threads claim 0, 1
        // and 2 in whatever order they arrive, and any later claim sees 3 or more and stops.
        for (int i = shared->next++; i < shared->count; i = shared->next++) {
            (*shared->job)(i);
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (++shared->done == shared->count) {
                shared->all_done.notify_all();
            }
        }
    };
    // The caller takes part, so at most count - 1 helpers are useful. A count of 0 or 1 queues
    // none; with 0, the wait below ends at once because done already equals count.
    const int helpers = std::min(static_cast<int>(workers_.size()), count - 1);
    if (helpers > 0) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (int i = 0; i < helpers; ++i) {
                tasks_.push_back(work);
            }
        }
        wake_.notify_all();
    }
    work();
    std::unique_lock<std::mutex> lock(shared->mutex);
    // Run returns only when every index has finished, so job and whatever it captures stay valid
    // for all calls.
    shared->all_done.wait(lock, [&] { return shared->done == shared->count; });
}

namespace {

// Rows per band: fixed, so which pixels a band holds never depends on the number of threads.
constexpr A_long kRowsPerBand = 8;

template <typename Pixel>
using PixelFunc = PF_Err (*)(void*, A_long, A_long, Pixel*, Pixel*);

template <typename Pixel>
PF_Err Iterate(PF_InData* in_data, A_long /*progress_base*/, A_long /*progress_final*/,
               PF_EffectWorld* src, const PF_Rect* area, void* refcon, PixelFunc<Pixel> pix_fn,
               PF_EffectWorld* dst) {
    Host* host = Host::Current();
    const ScopedPhase phase(host, "iterate calls");
    if (host != nullptr) {
        if (const PF_Err err = host->CallbackResult("iterate")) {
            return err;
        }
    }
    if (in_data == nullptr || dst == nullptr || dst->data == nullptr || pix_fn == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // With no area the whole output world is used; an area is clipped to the world, and an empty
    // result does nothing.
    PF_Rect r = {0, 0, dst->width, dst->height};
    if (area != nullptr) {
        r = {std::max(area->left, 0), std::max(area->top, 0), std::min(area->right, dst->width),
             std::min(area->bottom, dst->height)};
    }
    if (r.left >= r.right || r.top >= r.bottom) {
        return PF_Err_NONE;
    }
    // Rows 0 to 20 give (20 + 7) / 8 = 3 bands: rows 0-7, 8-15 and 16-19.
    const int bands = static_cast<int>((r.bottom - r.top + kRowsPerBand - 1) / kRowsPerBand);
    std::vector<PF_Err> band_errors(static_cast<size_t>(bands), PF_Err_NONE);
    std::atomic<bool> stop{false};
    const auto band = [&](int b) {
        // After a failure, bands not yet started are skipped; bands already running go on until
        // done or until their own error.
        if (stop) {
            return;
        }
        // The abort callback is asked once per band; a non-zero answer skips the band's pixels and
        // counts as its error.
        PF_Err err = in_data->inter.abort != nullptr ? in_data->inter.abort(in_data->effect_ref)
                                                     : PF_Err_NONE;
        const A_long top = r.top + b * kRowsPerBand;
        const A_long bottom = std::min(top + kRowsPerBand, r.bottom);
        for (A_long y = top; y < bottom && !err; ++y) {
            for (A_long x = r.left; x < r.right && !err; ++x) {
                Pixel* out = PixelAt<Pixel>(*dst, x, y);
                // With no source, or at a pixel outside it, the output pixel is passed as the
                // input.
                const bool in_src =
                    src != nullptr && src->data != nullptr && x < src->width && y < src->height;
                err = pix_fn(refcon, x, y, in_src ? PixelAt<Pixel>(*src, x, y) : out, out);
            }
        }
        if (err) {
            band_errors[static_cast<size_t>(b)] = err;
            stop = true;
        }
    };
    if (host != nullptr) {
        host->iterate_pool().Run(bands, band);
    } else {
        for (int b = 0; b < bands; ++b) {
            band(b);
        }
    }
    // Errors are scanned in band order, so the lowest failing band's error is returned, not the
    // first one in time.
    for (PF_Err err : band_errors) {
        if (err) {
            return err;
        }
    }
    return PF_Err_NONE;
}

const PF_Iterate8Suite1 kIterate8Suite = {Iterate<PF_Pixel8>};
const PF_iterateFloatSuite1 kIterateFloatSuite = {Iterate<PF_PixelFloat>};

}  // namespace

const PF_Iterate8Suite1& Iterate8Suite() {
    return kIterate8Suite;
}

const PF_iterateFloatSuite1& IterateFloatSuite() {
    return kIterateFloatSuite;
}

}  // namespace host
