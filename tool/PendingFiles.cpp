#include "PendingFiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tool {

namespace {

// Every signal whose default action ends the process, but those that report a fault of the
// process itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT: the faulting code
// would run again when the handler returned), SIGKILL, which no handler takes, and SIGXFSZ,
// which is ignored (see Install). The real-time signals are added where they are taken.
const int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2,
                        SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};

std::vector<int> EndingSignals() {
    std::vector<int> signals(std::begin(kSignals), std::end(kSignals));
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        signals.push_back(sig);
    }
    return signals;
}

struct PendingFile {
    int dir;
    std::string name;
};

// Held while a file is made, renamed or removed, and by the sweep from its start to the end of
// the process. Never destroyed: a signal may come while the process exits.
struct Table {
    std::mutex lock;
    std::map<int, PendingFile> files;
    int next_slot = 0;
};

Table& Files() {
    static Table* const table = new Table;
    return *table;
}

// The first signal noted (0: none yet), and the sweep's wake-up.
std::atomic<int> g_signal{0};
sem_t g_noted;
// The process whose sweep thread runs: a child made by fork() has none.
std::atomic<pid_t> g_sweeping_process{0};

[[noreturn]] void EndAs(int sig) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // The default action of every signal taken ends the process; this is never reached.
    _exit(128 + sig);
}

void Note(int sig) {
    if (getpid() != g_sweeping_process.load()) {
        EndAs(sig);
    }
    const int saved_errno = errno;
    int none = 0;
    if (g_signal.compare_exchange_strong(none, sig)) {
        sem_post(&g_noted);
    }
    errno = saved_errno;
}

void* Sweep(void*) {
    while (sem_wait(&g_noted) != 0) {
    }
    Table& table = Files();
    // Waits for a file being made or renamed, and is never let go: no file is made or renamed
    // after this.
    table.lock.lock();
    for (const auto& [slot, file] : table.files) {
        unlinkat(file.dir, file.name.c_str(), 0);
    }
    EndAs(g_signal.load());
}

// Once the sweep has a signal, a thread that would make, rename or remove a file waits here for
// the process to end.
[[noreturn]] void AwaitTheEnd(std::unique_lock<std::mutex>* hold) {
    hold->unlock();
    for (;;) {
        pause();
    }
}

// 0 once the sweep runs and the handlers are in; else the error of making its thread.
int g_sweep_error = 0;

void Install() {
    sem_init(&g_noted, 0, 0);
    g_sweeping_process.store(getpid());
    // The sweep thread starts with every signal blocked, so none is handled on it.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t sweep;
    g_sweep_error = pthread_create(&sweep, nullptr, Sweep, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (g_sweep_error == 0) {
        pthread_detach(sweep);
        const std::vector<int> signals = EndingSignals();
        for (const int sig : signals) {
            struct sigaction current = {};
            if (sigaction(sig, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
                current.sa_handler != SIG_DFL) {
                continue;
            }
            struct sigaction action = {};
            action.sa_handler = Note;
            action.sa_flags = SA_RESTART;
            sigemptyset(&action.sa_mask);
            for (const int other : signals) {
                sigaddset(&action.sa_mask, other);
            }
            sigaction(sig, &action, nullptr);
        }
    }
    // Past the file-size limit a write fails with EFBIG, as on a full disk, and its file goes.
    struct sigaction current = {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == SIG_DFL) {
        signal(SIGXFSZ, SIG_IGN);
    }
}

}  // namespace

int StartSignalSweep() {
    static std::once_flag installed;
    std::call_once(installed, Install);
    return g_sweep_error;
}

int MakePendingFile(int dir, const char* name, int* slot) {
    // No file is made that a signal would leave behind.
    if (const int err = StartSignalSweep(); err != 0) {
        errno = err;
        return -1;
    }
    Table& table = Files();
    std::unique_lock<std::mutex> hold(table.lock);
    if (g_signal.load() != 0) {
        AwaitTheEnd(&hold);
    }
    // Listed first, so that memory running out cannot leave a file made and unlisted.
    const int taken = table.next_slot++;
    table.files.emplace(taken, PendingFile{dir, name});
    const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        table.files.erase(taken);
        errno = err;
        return -1;
    }
    *slot = taken;
    return fd;
}

int PlacePendingFile(int slot, const char* name) {
    Table& table = Files();
    std::unique_lock<std::mutex> hold(table.lock);
    if (g_signal.load() != 0) {
        AwaitTheEnd(&hold);
    }
    const auto file = table.files.find(slot);
    if (renameat(file->second.dir, file->second.name.c_str(), file->second.dir, name) != 0) {
        return errno;
    }
    table.files.erase(file);
    return 0;
}

int DropPendingFile(int slot) {
    Table& table = Files();
    std::unique_lock<std::mutex> hold(table.lock);
    if (g_signal.load() != 0) {
        AwaitTheEnd(&hold);
    }
    const auto file = table.files.find(slot);
    const int err = unlinkat(file->second.dir, file->second.name.c_str(), 0) == 0 ? 0 : errno;
    table.files.erase(file);
    return err;
}

}  // namespace tool
