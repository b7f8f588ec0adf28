#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/ModuleResources.h"
#include "support/TestDirs.h"

namespace {

std::vector<char> ModuleBytes() {
    const std::string text = testing_support::ReadFile(ORVANE_MODULE_PATH);
    return {text.begin(), text.end()};
}

template <typename T>
T& At(std::vector<char>& bytes, uint64_t offset) {
    return *reinterpret_cast<T*>(bytes.data() + offset);
}

// Where the loaded part of the file ends; debugging sections may follow.
uint64_t LoadedEnd(std::vector<char>& bytes) {
    const Elf64_Ehdr& eh = At<Elf64_Ehdr>(bytes, 0);
    uint64_t end = 0;
    for (int i = 0; i < eh.e_phnum; ++i) {
        const Elf64_Phdr& ph = At<Elf64_Phdr>(bytes, eh.e_phoff + i * sizeof(Elf64_Phdr));
        if (ph.p_type == PT_LOAD) {
            end = std::max(end, ph.p_offset + ph.p_filesz);
        }
    }
    return end;
}

Elf64_Phdr& FirstLoadSegment(std::vector<char>& bytes) {
    const Elf64_Ehdr& eh = At<Elf64_Ehdr>(bytes, 0);
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr& ph = At<Elf64_Phdr>(bytes, eh.e_phoff + i * sizeof(Elf64_Phdr));
        if (ph.p_type == PT_LOAD) {
            return ph;
        }
    }
    throw std::runtime_error("the module has no loadable segment");
}

// Damaged copies of the built module: each is refused with a reason before the loader sees it.
TEST(ModuleFile, DamagedModulesAreRefusedBeforeLoading) {
    struct Case {
        const char* what;
        std::function<void(std::vector<char>&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "is not an ELF file"},
        {"cut inside the ELF header", [](auto& b) { b.resize(40); }, "is not an ELF file"},
        {"cut after the ELF header", [](auto& b) { b.resize(sizeof(Elf64_Ehdr)); },
         "program headers do not lie inside the file"},
        {"cut to a page", [](auto& b) { b.resize(4096); }, "reaches past its end"},
        {"cut in half", [](auto& b) { b.resize(LoadedEnd(b) / 2); }, "reaches past its end"},
        {"cut a byte short", [](auto& b) { b.resize(LoadedEnd(b) - 1); }, "reaches past its end"},
        {"text", [](auto& b) { b.assign(100, 'x'); }, "is not an ELF file"},
        {"32-bit class", [](auto& b) { b[EI_CLASS] = ELFCLASS32; }, "64-bit little-endian"},
        {"an executable", [](auto& b) { At<Elf64_Ehdr>(b, 0).e_type = ET_EXEC; },
         "is not a shared object"},
        {"another processor", [](auto& b) { At<Elf64_Ehdr>(b, 0).e_machine = EM_ARM; },
         "another kind of processor"},
        {"program headers far past the end",
         [](auto& b) { At<Elf64_Ehdr>(b, 0).e_phoff = 0xFFFFFFFFFFFFFF00ull; },
         "program headers do not lie inside the file"},
        {"odd program header size", [](auto& b) { At<Elf64_Ehdr>(b, 0).e_phentsize = 12; },
         "program headers do not lie inside the file"},
        {"segment offset that wraps",
         [](auto& b) { FirstLoadSegment(b).p_offset = 0xFFFFFFFFFFFFF000ull; },
         "reaches past its end"},
        {"segment larger on disk than in memory",
         [](auto& b) {
             Elf64_Phdr& ph = FirstLoadSegment(b);
             ph.p_memsz = ph.p_filesz - 1;
         },
         "is larger on disk"},
    };
    testing_support::ScopedDataHome dir;
    const std::vector<char> good = ModuleBytes();
    ASSERT_GT(good.size(), 8192u);
    for (const Case& c : cases) {
        std::vector<char> bytes = good;
        c.damage(bytes);
        const std::string path = dir.root() + "/Damaged.aex";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_NE(host::CheckModuleFile(path).find(c.reason), std::string::npos)
            << c.what << ": " << host::CheckModuleFile(path);
        host::Host h(path);
        EXPECT_FALSE(h.loaded()) << c.what;
        EXPECT_EQ(h.load_error(), host::CheckModuleFile(path)) << c.what;
    }
}

TEST(ModuleFile, TheBuiltModuleAndAMissingFile) {
    EXPECT_EQ(host::CheckModuleFile(ORVANE_MODULE_PATH), "");
    EXPECT_EQ(host::CheckModuleFile("/nonexistent/Orvane.aex"),
              "cannot read /nonexistent/Orvane.aex");
}

}  // namespace
