// Damages copies of a shared object at random (truncations, program-header and ELF-header fields,
// the tags of the dynamic section) and gives each to the file check and, where that passes it, to
// the loader in a child process. Every copy must be refused or load; a signal is a fault, and the
// copy is kept to look at.
// Run by hand, not in CI (it takes minutes):
//   orvane_elf_image_fuzz FILE FIRST_SEED COUNT [KEEP_DIR] [SYMBOL ...]
// With ORVANE_FUZZ_UNCHECKED set, every copy goes to the loader: what the check has to catch.
#include <dlfcn.h>
#include <elf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/ElfImage.h"

namespace {

using Bytes = std::vector<char>;

// Field offsets and sizes inside a program header.
constexpr int kFields[][2] = {{0, 4}, {4, 4}, {8, 8}, {16, 8}, {24, 8}, {32, 8}, {40, 8}, {48, 8}};
// e_phoff, e_shoff, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx
constexpr int kHeaderFields[][2] = {{32, 8}, {40, 8}, {54, 2}, {56, 2}, {58, 2}, {60, 2}, {62, 2}};

void Mutate(uint8_t* field, int size, std::mt19937_64& rng, const Bytes& file) {
    uint64_t value = 0;
    std::memcpy(&value, field, size);
    const uint64_t small[] = {1, 8, 16, 0x10, 0x100, 0x1000, 0x2000, 0x10000};
    switch (rng() % 8) {
        case 0:  // random bytes
            value = rng();
            break;
        case 1:  // one bit
            value ^= uint64_t{1} << (rng() % (size * 8));
            break;
        case 2:
            value += small[rng() % 8];
            break;
        case 3:
            value -= small[rng() % 8];
            break;
        case 4:
            value = 0;
            break;
        case 5:
            value = file.size() - rng() % 64;
            break;
        case 6:  // one random byte
            reinterpret_cast<uint8_t*>(&value)[rng() % size] = static_cast<uint8_t>(rng());
            break;
        default:
            value = ~uint64_t{0} - rng() % 0x2000;
            break;
    }
    std::memcpy(field, &value, size);
}

// One byte or bit of the tag of an entry of the dynamic section, or the tag made another's;
// false when the file has no dynamic section where its program headers say.
bool DamageDynamicTag(const Bytes& good, Bytes* b, std::mt19937_64& rng) {
    const auto& eh = *reinterpret_cast<const Elf64_Ehdr*>(good.data());
    for (int i = 0; i < eh.e_phnum; ++i) {
        const auto& ph =
            *reinterpret_cast<const Elf64_Phdr*>(good.data() + eh.e_phoff + i * sizeof(Elf64_Phdr));
        if (ph.p_type != PT_DYNAMIC || ph.p_filesz < sizeof(Elf64_Dyn) ||
            ph.p_offset + ph.p_filesz > good.size()) {
            continue;
        }
        const uint64_t count = ph.p_filesz / sizeof(Elf64_Dyn);
        auto* entries = reinterpret_cast<Elf64_Dyn*>(b->data() + ph.p_offset);
        Elf64_Sxword& tag = entries[rng() % count].d_tag;
        switch (rng() % 3) {
            case 0:
                reinterpret_cast<uint8_t*>(&tag)[rng() % 4] = static_cast<uint8_t>(rng());
                break;
            case 1:
                tag ^= Elf64_Sxword{1} << (rng() % 32);
                break;
            default:
                tag = entries[rng() % count].d_tag;
                break;
        }
        return true;
    }
    return false;
}

Bytes Damage(const Bytes& good, std::mt19937_64& rng) {
    Bytes b = good;
    const Elf64_Ehdr eh = *reinterpret_cast<const Elf64_Ehdr*>(good.data());
    const int rounds = 1 + static_cast<int>(rng() % 3);
    for (int r = 0; r < rounds; ++r) {
        const int what = static_cast<int>(rng() % 10);
        if (what == 0) {
            b.resize(rng() % b.size());
            return b;
        }
        if (what == 1) {
            const auto& f = kHeaderFields[rng() % 7];
            Mutate(reinterpret_cast<uint8_t*>(b.data()) + f[0], f[1], rng, good);
            continue;
        }
        if (what == 2 && DamageDynamicTag(good, &b, rng)) {
            continue;
        }
        const int i = static_cast<int>(rng() % eh.e_phnum);
        const auto& f = kFields[rng() % 8];
        Mutate(reinterpret_cast<uint8_t*>(b.data()) + eh.e_phoff + i * sizeof(Elf64_Phdr) + f[0],
               f[1], rng, good);
    }
    return b;
}

// 0 refused, 1 loader failed, 2 loaded (symbols found or not); anything else is a fault: the
// signal number + 100, or the loader's own exit on a failed assertion.
int Try(const std::string& path, const std::vector<std::string>& symbols) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(30);
        if (std::getenv("ORVANE_FUZZ_UNCHECKED") == nullptr &&
            !platform::CheckElfImage(path).empty()) {
            _exit(0);
        }
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            _exit(1);
        }
        for (const std::string& s : symbols) {
            dlsym(handle, s.c_str());
        }
        _exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        return 100 + WTERMSIG(status);
    }
    return WEXITSTATUS(status) <= 2 ? WEXITSTATUS(status) : 200 + WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE FIRST_SEED COUNT [KEEP_DIR] [SYMBOL ...]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const Bytes good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const unsigned long first = std::strtoul(argv[2], nullptr, 10);
    const unsigned long count = std::strtoul(argv[3], nullptr, 10);
    const std::string keep = argc > 4 ? argv[4] : "/tmp";
    const std::vector<std::string> symbols(argv + std::min(argc, 5), argv + argc);
    char dir_template[] = "/tmp/elf-fuzz-XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    // The file keeps its name: a library is looked for by it.
    const std::string path = dir + "/" + std::string(std::strrchr(argv[1], '/') + 1);
    int outcomes[3] = {};
    int faults = 0;
    for (unsigned long seed = first; seed < first + count; ++seed) {
        std::mt19937_64 rng(seed);
        const Bytes bytes = Damage(good, rng);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const int result = Try(path, symbols);
        if (result >= 100) {
            ++faults;
            const std::string kept = keep + "/fault-" + std::to_string(seed);
            std::ofstream(kept, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            std::printf("seed %lu: %s %d (kept as %s)\n", seed, result < 200 ? "signal" : "exit",
                        result < 200 ? result - 100 : result - 200, kept.c_str());
        } else {
            ++outcomes[result];
        }
    }
    unlink(path.c_str());
    rmdir(dir.c_str());
    std::printf("%lu copies: %d refused, %d not loaded, %d loaded, %d faults\n", count, outcomes[0],
                outcomes[1], outcomes[2], faults);
    return faults == 0 ? 0 : 1;
}
