// Damaged copies of a built shared object (the module or the iris library), as a cut-off copy or
// a disk error leaves them. Given unchecked to the system's loader, each of these made it kill the
// process (SIGBUS, SIGSEGV, or its own failed assertion) instead of failing, or let the module
// load and then kill it in global setup, for one of the two files at least. A damage that finds
// nothing to damage in a file (the iris library has no thread-local data) leaves it whole, and
// the tests pass it by.
#pragma once

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

using ElfBytes = std::vector<char>;

inline ElfBytes ReadElf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return ElfBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteElf(const std::string& path, const ElfBytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <typename T>
T& ElfAt(ElfBytes& bytes, uint64_t offset) {
    if (offset + sizeof(T) > bytes.size()) {
        throw std::out_of_range("past the end of the file");
    }
    return *reinterpret_cast<T*>(bytes.data() + offset);
}

// The first program header `which` picks, or null.
inline Elf64_Phdr* SegmentIfAny(ElfBytes& bytes,
                                const std::function<bool(const Elf64_Phdr&)>& which) {
    const Elf64_Ehdr eh = ElfAt<Elf64_Ehdr>(bytes, 0);
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr& ph = ElfAt<Elf64_Phdr>(bytes, eh.e_phoff + i * sizeof(Elf64_Phdr));
        if (which(ph)) {
            return &ph;
        }
    }
    return nullptr;
}

inline Elf64_Phdr& FindSegment(ElfBytes& bytes,
                               const std::function<bool(const Elf64_Phdr&)>& which) {
    Elf64_Phdr* ph = SegmentIfAny(bytes, which);
    if (ph == nullptr) {
        throw std::runtime_error("no such segment");
    }
    return *ph;
}

inline Elf64_Phdr& SegmentOfType(ElfBytes& bytes, uint32_t type) {
    return FindSegment(bytes, [type](const Elf64_Phdr& ph) { return ph.p_type == type; });
}

// The dynamic section's entry with the tag.
inline Elf64_Dyn& DynamicEntry(ElfBytes& bytes, int64_t tag) {
    const Elf64_Phdr& dynamic = SegmentOfType(bytes, PT_DYNAMIC);
    for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.p_filesz; at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn& entry = ElfAt<Elf64_Dyn>(bytes, dynamic.p_offset + at);
        if (entry.d_tag == tag) {
            return entry;
        }
    }
    throw std::runtime_error("no such dynamic entry");
}

// The loaded segment with the given access (PF_X: the code, PF_W: the data).
inline Elf64_Phdr& LoadedSegment(ElfBytes& bytes, uint32_t access) {
    return FindSegment(bytes, [access](const Elf64_Phdr& ph) {
        return ph.p_type == PT_LOAD && (ph.p_flags & access) != 0;
    });
}

// Where the loaded part of the file ends; debugging sections may follow.
inline uint64_t LoadedEnd(ElfBytes& bytes) {
    const Elf64_Ehdr eh = ElfAt<Elf64_Ehdr>(bytes, 0);
    uint64_t end = 0;
    for (int i = 0; i < eh.e_phnum; ++i) {
        const Elf64_Phdr& ph = ElfAt<Elf64_Phdr>(bytes, eh.e_phoff + i * sizeof(Elf64_Phdr));
        if (ph.p_type == PT_LOAD) {
            end = std::max(end, ph.p_offset + ph.p_filesz);
        }
    }
    return end;
}

// Where in the file the loaded bytes at `address` come from.
inline uint64_t FileOffsetOf(ElfBytes& bytes, uint64_t address) {
    const Elf64_Phdr& load = FindSegment(bytes, [address](const Elf64_Phdr& ph) {
        return ph.p_type == PT_LOAD && address >= ph.p_vaddr && address - ph.p_vaddr < ph.p_filesz;
    });
    return load.p_offset + (address - load.p_vaddr);
}

// Relocations that give a thread's address of thread-local data.
inline bool ThreadLocalRelocation(uint64_t info) {
    switch (ELF64_R_TYPE(info)) {
#if defined(__x86_64__)
        case R_X86_64_DTPMOD64:
        case R_X86_64_DTPOFF64:
        case R_X86_64_TPOFF64:
        case R_X86_64_TLSDESC:
#elif defined(__aarch64__)
        case R_AARCH64_TLS_DTPMOD:
        case R_AARCH64_TLS_DTPREL:
        case R_AARCH64_TLS_TPREL:
        case R_AARCH64_TLSDESC:
#endif
            return true;
        default:
            return false;
    }
}

// Wipes the type of each relocation into thread-local data, so that nothing in the relocation
// tables shows the object has any; returns how many there were.
inline int WipeThreadLocalRelocationTypes(ElfBytes& bytes) {
    constexpr int64_t kTables[][2] = {{DT_RELA, DT_RELASZ}, {DT_JMPREL, DT_PLTRELSZ}};
    int wiped = 0;
    for (const auto& [table, size] : kTables) {
        const uint64_t start = FileOffsetOf(bytes, DynamicEntry(bytes, table).d_un.d_ptr);
        const uint64_t end = start + DynamicEntry(bytes, size).d_un.d_val;
        for (uint64_t at = start; at + sizeof(Elf64_Rela) <= end; at += sizeof(Elf64_Rela)) {
            Elf64_Rela& r = ElfAt<Elf64_Rela>(bytes, at);
            if (ThreadLocalRelocation(r.r_info)) {
                r.r_info = ELF64_R_INFO(ELF64_R_SYM(r.r_info), 0);
                ++wiped;
            }
        }
    }
    return wiped;
}

struct ElfDamage {
    const char* what;
    std::function<void(ElfBytes&)> damage;
    // What the file check says of the module with it; of alternatives (a|b) one, as the plain
    // and the sanitizer builds lay the module out differently.
    const char* reason;
};

// Whether the check's answer `why` gives `reason`, or one of its alternatives.
inline bool GivesReason(const std::string& why, const std::string& reason) {
    size_t from = 0;
    while (from <= reason.size()) {
        const size_t bar = std::min(reason.find('|', from), reason.size());
        if (why.find(reason.substr(from, bar - from)) != std::string::npos) {
            return true;
        }
        from = bar + 1;
    }
    return false;
}

inline std::vector<ElfDamage> LoaderKillingDamages() {
    using B = ElfBytes;
    return {
        {"cut to 5000 bytes", [](B& b) { b.resize(5000); }, "reaches past its end"},
        {"cut inside the code",
         [](B& b) {
             const Elf64_Phdr code = LoadedSegment(b, PF_X);
             b.resize(code.p_offset + code.p_filesz / 2);
         },
         "reaches past its end"},
        {"first segment's type wiped", [](B& b) { SegmentOfType(b, PT_LOAD).p_type = PT_NULL; },
         "lies outside the loaded segments"},
        {"first segment read two pages further on",
         [](B& b) { SegmentOfType(b, PT_LOAD).p_offset += 0x2000; },
         "loads file bytes a segment before it loads"},
        {"first segment grown over the next",
         [](B& b) { SegmentOfType(b, PT_LOAD).p_memsz += 0x20000; },
         "read-only yet larger in memory than on disk"},
        {"code not executable", [](B& b) { LoadedSegment(b, PF_X).p_flags = PF_R; },
         "without the access it needs"},
        {"code empty on disk", [](B& b) { LoadedSegment(b, PF_X).p_filesz = 0; },
         "read-only yet larger in memory than on disk"},
        {"code read a page further on", [](B& b) { LoadedSegment(b, PF_X).p_offset += 0x1000; },
         "loads file bytes a segment before it loads"},
        {"code read from the file's start, the section headers lost",
         [](B& b) {
             ElfAt<Elf64_Ehdr>(b, 0).e_shoff = 0;
             LoadedSegment(b, PF_X).p_offset = 0;
         },
         "loads file bytes a segment before it loads"},
        {"code moved a page up", [](B& b) { LoadedSegment(b, PF_X).p_vaddr += 0x1000; },
         "overlaps or precedes the segment before it"},
        {"data empty on disk", [](B& b) { LoadedSegment(b, PF_W).p_filesz = 0; },
         "lies outside the loaded segments"},
        {"data read-only", [](B& b) { LoadedSegment(b, PF_W).p_flags = PF_R; },
         "read-only yet larger in memory than on disk"},
        {"data read a page further back", [](B& b) { LoadedSegment(b, PF_W).p_offset -= 0x1000; },
         "loads file bytes a segment before it loads"},
        {"dynamic section moved", [](B& b) { SegmentOfType(b, PT_DYNAMIC).p_vaddr -= 0x100; },
         "lies outside the loaded segments"},
        {"read-only range after relocation a page longer",
         [](B& b) { SegmentOfType(b, PT_GNU_RELRO).p_memsz += 0x1000; },
         "does not fit its writable segment|read-only once relocated covers section"},
        {"unwind table header taken for a loaded segment",
         [](B& b) { SegmentOfType(b, PT_GNU_EH_FRAME).p_type = PT_LOAD; },
         "overlaps or precedes the segment before it"},
        {"thread-local segment's type wiped",
         [](B& b) {
             Elf64_Phdr* tls =
                 SegmentIfAny(b, [](const Elf64_Phdr& ph) { return ph.p_type == PT_TLS; });
             if (tls != nullptr) {
                 tls->p_type = PT_NULL;
             }
         },
         "has thread-local data but no thread-local segment"},
        // A damaged tag the loader does not know is dropped; one that is read as another tag
        // drops the entry it was.
        {"version symbols' tag damaged",
         [](B& b) { DynamicEntry(b, DT_VERSYM).d_tag &= ~int64_t{0xff}; },
         "lacks an entry the loader needs"},
        {"versions needed's tag damaged",
         [](B& b) { DynamicEntry(b, DT_VERNEED).d_tag ^= int64_t{1} << 24; },
         "lacks an entry the loader needs"},
        {"procedure linkage relocations read as text relocations",
         [](B& b) { DynamicEntry(b, DT_JMPREL).d_tag = DT_TEXTREL; },
         "lacks an entry the loader needs"},
        {"relocation count read as the version symbols",
         [](B& b) { DynamicEntry(b, DT_RELACOUNT).d_tag = DT_VERSYM; }, "gives an entry twice"},
        {"dynamic section ended at its relocations",
         [](B& b) { DynamicEntry(b, DT_RELA).d_tag = DT_NULL; }, "has entries past its end"},
    };
}

// Paths in `dir` of files that are not regular ones: a FIFO no writer ever opens, a device that
// never ends, and a folder. A reader that opens the first as a file waits forever.
inline std::vector<std::string> NotRegularFiles(const std::string& dir) {
    const std::string fifo = dir + "/fifo";
    const std::string folder = dir + "/folder";
    if (mkfifo(fifo.c_str(), 0600) != 0 || mkdir(folder.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot make the FIFO and the folder in " + dir);
    }
    return {fifo, "/dev/zero", folder};
}

// Ends the test program if the scope is not left within two minutes, so that a reader waiting on
// a FIFO fails the test instead of hanging it.
class HangGuard {
  public:
    HangGuard() { alarm(120); }
    ~HangGuard() { alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

}  // namespace testing_support
