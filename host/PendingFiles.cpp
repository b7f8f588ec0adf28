#include "PendingFiles.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <climits>
#include <csignal>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace tool {

namespace {

enum SlotState : int {
    kFree,
    kFilling,  // taken, its name being copied in
    kListed,   // a signal removes its file
    kRemoved,  // a signal removed its file; the process is ending
};

struct Slot {
    std::atomic<int> state{kFree};
    int dir = -1;
    char name[NAME_MAX + 1] = {};
};

// A slot for each render thread (at most 8) and the main thread's, with room to spare.
constexpr int kSlots = 128;
Slot g_slots[kSlots];

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void RemoveFilesAndEnd(int sig) {
    const int saved_errno = errno;
    for (Slot& slot : g_slots) {
        int listed = kListed;
        if (slot.state.compare_exchange_strong(listed, kRemoved)) {
            unlinkat(slot.dir, slot.name, 0);
        }
    }
    errno = saved_errno;
    // The action was reset to the default on entry; the signal stays blocked until the handler
    // returns and then ends the process as it would have had no file been in the writing.
    raise(sig);
}

void InstallHandlers() {
    for (const int sig : kSignals) {
        struct sigaction old = {};
        if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
            old.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction action = {};
        action.sa_handler = RemoveFilesAndEnd;
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (const int other : kSignals) {
            sigaddset(&action.sa_mask, other);
        }
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace

int AddPendingFile(int dir, const char* name) {
    static std::once_flag installed;
    std::call_once(installed, InstallHandlers);
    for (;;) {
        for (int i = 0; i < kSlots; ++i) {
            Slot& slot = g_slots[i];
            int free = kFree;
            if (slot.state.compare_exchange_strong(free, kFilling)) {
                slot.dir = dir;
                std::strncpy(slot.name, name, NAME_MAX);
                slot.name[NAME_MAX] = '\0';
                slot.state.store(kListed);
                return i;
            }
        }
        // Every slot taken: more files in the writing than render threads; one ends soon.
        sched_yield();
    }
}

bool PendingFileListed(int slot) {
    return g_slots[slot].state.load() == kListed;
}

void RemovePendingFile(int slot) {
    int listed = kListed;
    g_slots[slot].state.compare_exchange_strong(listed, kFree);
}

}  // namespace tool
