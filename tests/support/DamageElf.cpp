// Writes damaged copies of a shared object for the tool's tests (see DamagedElf.h).
//   orvane_damage_elf                   prints how many damages there are
//   orvane_damage_elf IN OUT INDEX      writes IN with damage INDEX as OUT; prints what it is;
//                                       exits 3, writing nothing, if IN has nothing it damages
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/DamagedElf.h"

int main(int argc, char** argv) {
    const auto damages = testing_support::LoaderKillingDamages();
    if (argc == 1) {
        std::printf("%zu\n", damages.size());
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s [IN OUT INDEX]\n", argv[0]);
        return 2;
    }
    const size_t index = std::strtoul(argv[3], nullptr, 10);
    if (index >= damages.size()) {
        std::fprintf(stderr, "there are damages 0 to %zu\n", damages.size() - 1);
        return 2;
    }
    const testing_support::ElfBytes good = testing_support::ReadElf(argv[1]);
    testing_support::ElfBytes bytes = good;
    damages[index].damage(bytes);
    std::printf("%s\n", damages[index].what);
    if (bytes == good) {
        return 3;  // nothing of the kind to damage in IN
    }
    testing_support::WriteElf(argv[2], bytes);
    return 0;
}
