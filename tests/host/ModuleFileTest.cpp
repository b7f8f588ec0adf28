#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/ModuleResources.h"
#include "support/DamagedElf.h"
#include "support/TestDirs.h"

namespace {

using testing_support::ElfAt;
using testing_support::ElfBytes;
using testing_support::LoadedEnd;

Elf64_Phdr& FirstLoadSegment(ElfBytes& bytes) {
    return testing_support::SegmentOfType(bytes, PT_LOAD);
}

// Damaged copies of the built module: each is refused with a reason before the loader sees it.
TEST(ModuleFile, DamagedModulesAreRefusedBeforeLoading) {
    struct Case {
        const char* what;
        std::function<void(ElfBytes&)> damage;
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
        {"an executable", [](auto& b) { ElfAt<Elf64_Ehdr>(b, 0).e_type = ET_EXEC; },
         "is not a shared object"},
        {"another processor", [](auto& b) { ElfAt<Elf64_Ehdr>(b, 0).e_machine = EM_ARM; },
         "another kind of processor"},
        {"program headers far past the end",
         [](auto& b) { ElfAt<Elf64_Ehdr>(b, 0).e_phoff = 0xFFFFFFFFFFFFFF00ull; },
         "program headers do not lie inside the file"},
        {"odd program header size", [](auto& b) { ElfAt<Elf64_Ehdr>(b, 0).e_phentsize = 12; },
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
        // Thread-local data without its segment shows in the relocations into it when the
        // section headers are gone, and in its sections when no relocation shows it.
        {"thread-local segment's type wiped, the section headers lost",
         [](auto& b) {
             testing_support::SegmentOfType(b, PT_TLS).p_type = PT_NULL;
             ElfAt<Elf64_Ehdr>(b, 0).e_shoff = 0;
         },
         "has thread-local data but no thread-local segment"},
        {"thread-local segment's type and its relocations' types wiped",
         [](auto& b) {
             testing_support::SegmentOfType(b, PT_TLS).p_type = PT_NULL;
             ASSERT_GT(testing_support::WipeThreadLocalRelocationTypes(b), 0);
         },
         "has thread-local data but no thread-local segment"},
    };
    testing_support::ScopedDataHome dir;
    const ElfBytes good = testing_support::ReadElf(ORVANE_MODULE_PATH);
    ASSERT_GT(good.size(), 8192u);
    for (const Case& c : cases) {
        ElfBytes bytes = good;
        c.damage(bytes);
        const std::string path = dir.root() + "/Damaged.aex";
        testing_support::WriteElf(path, bytes);
        EXPECT_NE(host::CheckModuleFile(path).find(c.reason), std::string::npos)
            << c.what << ": " << host::CheckModuleFile(path);
        host::Host h(path);
        EXPECT_FALSE(h.loaded()) << c.what;
        EXPECT_EQ(h.load_error(), host::CheckModuleFile(path)) << c.what;
    }
}

// Damage the loader dies of rather than fails on (see DamagedElf.h): refused with the reason, so
// the host never hands such a module to the loader. The iris library beside the module is checked
// the same way before the module loads it, and the tool gives the reason from this check.
TEST(ModuleFile, DamageTheLoaderDiesOfIsRefusedWithTheReason) {
    testing_support::ScopedDataHome dir;
    const std::string module = ORVANE_MODULE_PATH;
    const std::string library = module.substr(0, module.rfind('/')) + "/IrisBlurSDK.dll";
    for (const std::string& original : {module, library}) {
        const ElfBytes good = testing_support::ReadElf(original);
        const std::string path = dir.root() + "/Damaged.aex";
        for (const testing_support::ElfDamage& d : testing_support::LoaderKillingDamages()) {
            SCOPED_TRACE(original + ", " + d.what);
            ElfBytes bytes = good;
            d.damage(bytes);
            if (bytes == good) {
                continue;
            }
            testing_support::WriteElf(path, bytes);
            const std::string why = host::CheckModuleFile(path);
            EXPECT_EQ(why.rfind(path + " is damaged: ", 0), 0u) << why;
            EXPECT_TRUE(testing_support::GivesReason(why, d.reason)) << why;
            host::Host h(path);
            EXPECT_FALSE(h.loaded());
            EXPECT_EQ(h.load_error(), why);
        }
    }
}

// A FIFO, a device and a folder are refused at once with the reason, never waited on or read
// without end; through a link too.
TEST(ModuleFile, WhatIsNotARegularFileIsRefused) {
    testing_support::ScopedDataHome dir;
    const testing_support::HangGuard guard;
    const std::string link = dir.root() + "/Orvane.aex";
    for (const std::string& path : testing_support::NotRegularFiles(dir.root())) {
        ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
        EXPECT_EQ(host::CheckModuleFile(path), path + " is not a regular file");
        EXPECT_EQ(host::CheckModuleFile(link), link + " is not a regular file");
        host::Host h(link);
        EXPECT_FALSE(h.loaded()) << path;
        EXPECT_EQ(h.load_error(), path + " is not a regular file");
        ASSERT_EQ(unlink(link.c_str()), 0);
    }
}

TEST(ModuleFile, TheBuiltModuleAndAMissingFile) {
    EXPECT_EQ(host::CheckModuleFile(ORVANE_MODULE_PATH), "");
    EXPECT_EQ(host::CheckModuleFile("/nonexistent/Orvane.aex"),
              "cannot read /nonexistent/Orvane.aex");
}

// Other shared objects as linkers write them pass too: the iris library and the C library.
TEST(ModuleFile, OtherSharedObjectsPass) {
    const std::string module = ORVANE_MODULE_PATH;
    Dl_info c_library{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::printf), &c_library), 0);
    for (const std::string& path : {module.substr(0, module.rfind('/')) + "/IrisBlurSDK.dll",
                                    std::string(c_library.dli_fname)}) {
        EXPECT_EQ(host::CheckModuleFile(path), "") << path;
    }
}

}  // namespace
