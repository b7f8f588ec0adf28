// The dynamic section and the section headers of an ELF image, checked against its segments.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

#include "ElfImageInternal.h"

namespace platform::elf {

namespace {

const char* const kNoThreadLocalSegment =
    "is damaged: it has thread-local data but no thread-local segment";

// A table the dynamic section points the loader to, the tag of its size in bytes (DT_NULL: none
// given; the table must then at least start in a loaded segment), and the access the segment
// that holds it must give. A table and its size come together (kGroups).
struct Table {
    int64_t address;
    int64_t size;
    uint32_t access;
};

constexpr Table kTables[] = {
    {DT_STRTAB, DT_STRSZ, PF_R},
    {DT_SYMTAB, DT_NULL, PF_R},
    {DT_HASH, DT_NULL, PF_R},
    {DT_GNU_HASH, DT_NULL, PF_R},
    {DT_RELA, DT_RELASZ, PF_R},
    {DT_REL, DT_RELSZ, PF_R},
    {DT_JMPREL, DT_PLTRELSZ, PF_R},
    {DT_RELR, DT_RELRSZ, PF_R},
    {DT_INIT_ARRAY, DT_INIT_ARRAYSZ, PF_R},
    {DT_FINI_ARRAY, DT_FINI_ARRAYSZ, PF_R},
    {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, PF_R},
    {DT_PLTGOT, DT_NULL, PF_R},
    {DT_VERSYM, DT_NULL, PF_R},
    {DT_VERDEF, DT_NULL, PF_R},
    {DT_VERNEED, DT_NULL, PF_R},
    {DT_INIT, DT_NULL, PF_X},  // called once loaded
    {DT_FINI, DT_NULL, PF_X},
};

// The loader insists on the entry size of each of these relocation tables: the tag of the table,
// of its entry size, and that size.
constexpr int64_t kEntrySizes[][3] = {
    {DT_RELA, DT_RELAENT, sizeof(Elf64_Rela)},
    {DT_REL, DT_RELENT, sizeof(Elf64_Rel)},
    {DT_RELR, DT_RELRENT, sizeof(Elf64_Relr)},
};

// The dynamic section's values as the loader takes them: up to the first DT_NULL, and of a tag
// given twice the last.
class Values {
  public:
    void Set(int64_t tag, uint64_t value) { values_[tag] = value; }
    bool has(int64_t tag) const { return values_.count(tag) != 0; }
    uint64_t operator[](int64_t tag) const {
        const auto it = values_.find(tag);
        return it != values_.end() ? it->second : 0;
    }

  private:
    std::map<int64_t, uint64_t> values_;
};

// Tags the loader takes together (DT_NULL: none): it reads a table through its address without
// asking whether its size or the tables beside it are there. A damaged tag is dropped, as the
// loader ignores a tag it does not know, or read as another one, so one of its group goes missing.
constexpr int64_t kGroups[][3] = {
    {DT_STRTAB, DT_STRSZ, DT_SYMTAB},
    {DT_SYMTAB, DT_SYMENT, DT_STRTAB},
    {DT_RELA, DT_RELASZ, DT_RELAENT},
    {DT_REL, DT_RELSZ, DT_RELENT},
    {DT_RELR, DT_RELRSZ, DT_RELRENT},
    {DT_JMPREL, DT_PLTRELSZ, DT_PLTREL},
    {DT_INIT_ARRAY, DT_INIT_ARRAYSZ, DT_NULL},
    {DT_FINI_ARRAY, DT_FINI_ARRAYSZ, DT_NULL},
    {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, DT_NULL},
    {DT_VERNEED, DT_VERNEEDNUM, DT_VERSYM},
    {DT_VERDEF, DT_VERDEFNUM, DT_VERSYM},
};

// Tags a linker gives more than once.
constexpr int64_t kRepeated[] = {DT_NEEDED, DT_AUXILIARY, DT_FILTER};

// Tags whose value is the offset of a name in the string table.
constexpr int64_t kNames[] = {DT_NEEDED, DT_SONAME, DT_RPATH, DT_RUNPATH, DT_AUXILIARY, DT_FILTER};

// The file's bytes loaded at [address, address + size) as records of T; false when they are not
// all loaded from the file.
template <typename T>
bool ReadLoaded(File& file, const Image& image, uint64_t address, uint64_t size,
                std::vector<T>* out) {
    const Elf64_Phdr* load = LoadHolding(image, address, size);
    return load != nullptr && size % sizeof(T) == 0 &&
           Within(address, size, load->p_vaddr, load->p_filesz) &&
           file.Read(load->p_offset + (address - load->p_vaddr), size / sizeof(T), out);
}

// Relocations that give a thread's address of the object's thread-local data.
bool ThreadLocal(uint64_t info) {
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

// Whether the dynamic symbol `index` (0: none, the object itself) is defined in the object. One
// that cannot be read is taken as defined here.
bool DefinedHere(File& file, const Image& image, const Values& value, uint64_t index) {
    std::vector<Elf64_Sym> symbol;
    return index == 0 || index > (UINT64_MAX - value[DT_SYMTAB]) / sizeof(Elf64_Sym) ||
           !ReadLoaded(file, image, value[DT_SYMTAB] + index * sizeof(Elf64_Sym), sizeof(Elf64_Sym),
                       &symbol) ||
           symbol[0].st_shndx != SHN_UNDEF;
}

// Whether the loader may write a relocated word at `address`.
bool Writable(const Image& image, uint64_t address, bool text_relocations) {
    const Elf64_Phdr* load = LoadHolding(image, address, sizeof(uint64_t));
    return load != nullptr && (text_relocations || (load->p_flags & PF_W) != 0);
}

// Every word the relocation tables tell the loader to write lies in a segment it may write: a
// writable one, or any loaded one when the object has its code relocated.
std::string CheckRelocations(File& file, const Image& image, const Values& value) {
    const std::string damaged = "is damaged: its relocations ";
    const bool text = value.has(DT_TEXTREL) || (value[DT_FLAGS] & DF_TEXTREL) != 0;
    for (const int64_t table : {DT_RELA, DT_JMPREL}) {
        std::vector<Elf64_Rela> relocations;
        if (!value.has(table)) {
            continue;
        }
        if (!ReadLoaded(file, image, value[table],
                        value[table == DT_RELA ? DT_RELASZ : DT_PLTRELSZ], &relocations)) {
            return damaged + "do not lie inside the file";
        }
        for (const Elf64_Rela& r : relocations) {
            if (!Writable(image, r.r_offset, text)) {
                return damaged + "write outside the writable segments";
            }
            // Without the segment the loader gives the object no thread-local block, and the
            // code runs into whatever these words then hold.
            if (image.tls == nullptr && ThreadLocal(r.r_info) &&
                DefinedHere(file, image, value, ELF64_R_SYM(r.r_info))) {
                return kNoThreadLocalSegment;
            }
        }
    }
    // Packed relative relocations: an address, then bitmaps of the 63 words after it.
    std::vector<Elf64_Relr> packed;
    if (value.has(DT_RELR) && !ReadLoaded(file, image, value[DT_RELR], value[DT_RELRSZ], &packed)) {
        return damaged + "do not lie inside the file";
    }
    uint64_t next = 0;
    for (const Elf64_Relr entry : packed) {
        for (int bit = 0; bit < 64; ++bit) {
            const bool address = (entry & 1) == 0;
            if (address ? bit == 0 : bit > 0 && (entry >> bit & 1) != 0) {
                const uint64_t at = address ? entry : next + (bit - 1) * sizeof(uint64_t);
                if (!Writable(image, at, text)) {
                    return damaged + "write outside the writable segments";
                }
            }
        }
        next = (entry & 1) == 0 ? entry + sizeof(uint64_t) : next + 63 * sizeof(uint64_t);
    }
    return {};
}

// Whether the string table read from the file holds a whole name at `offset`.
bool NameAt(const std::vector<char>& strings, uint64_t offset) {
    for (uint64_t i = offset; i < strings.size(); ++i) {
        if (strings[i] == '\0') {
            return true;
        }
    }
    return false;
}

// Whether the section lies in the pages made read-only after relocation.
bool CoveredByRelro(const Image& image, const Elf64_Shdr& section) {
    if (image.relro == nullptr || image.relro->p_memsz == 0) {
        return false;
    }
    uint64_t start = 0;
    uint64_t end = 0;
    RelroPages(*image.relro, &start, &end);
    return section.sh_addr < end && section.sh_addr + section.sh_size > start;
}

// The program's own data and zero-filled data are written after relocation, so they never lie in
// the pages made read-only then; the padding some linkers add to the end of those pages is
// zero-filled but never written.
bool WrittenByTheProgram(const Elf64_Shdr& section, const std::string& name) {
    return name == ".data" || (section.sh_type == SHT_NOBITS && name != ".relro_padding");
}

std::string SectionName(File& file, const std::vector<Elf64_Shdr>& sections, uint64_t names,
                        const Elf64_Shdr& section) {
    std::vector<char> text;
    if (names >= sections.size() || section.sh_name >= sections[names].sh_size ||
        !file.Read(sections[names].sh_offset + section.sh_name,
                   std::min<uint64_t>(64, sections[names].sh_size - section.sh_name), &text)) {
        return {};
    }
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

// The tables the loader reads lie in loaded segments that give the access it needs, with the
// entry sizes it insists on.
std::string CheckTables(const Image& image, const Values& value) {
    const std::string damaged = "is damaged: its dynamic section ";
    for (const auto& group : kGroups) {
        const bool has = value.has(group[0]) || value.has(group[1]);
        for (const int64_t tag : group) {
            if (has && tag != DT_NULL && !value.has(tag)) {
                return damaged + "lacks an entry the loader needs";
            }
        }
    }
    // Version indexes are looked up in the versions the object needs or defines.
    if (value.has(DT_VERSYM) && !value.has(DT_VERNEED) && !value.has(DT_VERDEF)) {
        return damaged + "lacks an entry the loader needs";
    }
    for (const Table& t : kTables) {
        if (!value.has(t.address)) {
            continue;
        }
        const uint64_t size = t.size != DT_NULL ? value[t.size] : 1;
        const Elf64_Phdr* load = LoadHolding(image, value[t.address], size);
        if (load == nullptr) {
            return damaged + "points outside the loaded segments";
        }
        if ((load->p_flags & t.access) == 0) {
            return damaged + "points to a segment without the access it needs";
        }
    }
    for (const auto& [table, tag, size] : kEntrySizes) {
        if ((value.has(table) || value.has(tag)) && value[tag] != static_cast<uint64_t>(size)) {
            return damaged + "gives a wrong entry size";
        }
    }
    if (value.has(DT_SYMENT) && value[DT_SYMENT] != sizeof(Elf64_Sym)) {
        return damaged + "gives a wrong entry size";
    }
    if (value.has(DT_PLTREL) && value[DT_PLTREL] != DT_RELA) {
        return damaged + "gives a kind of relocation this machine does not use";
    }
    return {};
}

}  // namespace

std::string CheckDynamicSection(File& file, const Image& image) {
    const std::string damaged = "is damaged: its dynamic section ";
    std::vector<Elf64_Dyn> entries;
    if (!file.Read(image.dynamic->p_offset, image.dynamic->p_filesz / sizeof(Elf64_Dyn),
                   &entries)) {
        return damaged + "cannot be read";
    }
    std::vector<uint64_t> names;  // offsets in the string table
    Values value;
    bool ended = false;
    size_t count = 0;  // entries before the end
    for (const Elf64_Dyn& d : entries) {
        if (d.d_tag == DT_NULL) {
            ended = true;
            break;
        }
        ++count;
        // A tag given twice is one damaged into another the loader reads: the later entry wins.
        if (value.has(d.d_tag) &&
            std::find(std::begin(kRepeated), std::end(kRepeated), d.d_tag) == std::end(kRepeated)) {
            return damaged + "gives an entry twice";
        }
        value.Set(d.d_tag, d.d_un.d_val);
        if (std::find(std::begin(kNames), std::end(kNames), d.d_tag) != std::end(kNames)) {
            names.push_back(d.d_un.d_val);
        }
    }
    if (!ended) {
        return damaged + "has no end";
    }
    // Linkers fill what is left of the section with ends; an entry past the first end is one the
    // loader never sees, lost to a damaged tag.
    for (auto it = entries.begin() + static_cast<long>(count) + 1; it != entries.end(); ++it) {
        if (it->d_tag != DT_NULL) {
            return damaged + "has entries past its end";
        }
    }
    std::string why = CheckTables(image, value);
    if (!why.empty()) {
        return why;
    }
    // The names of the libraries it needs are read from the string table as the file holds it.
    std::vector<char> strings;
    if (value.has(DT_STRTAB) &&
        !ReadLoaded(file, image, value[DT_STRTAB], value[DT_STRSZ], &strings)) {
        return damaged + "points to a string table outside the file";
    }
    for (const uint64_t name : names) {
        if (!NameAt(strings, name)) {
            return damaged + "gives a name outside its string table";
        }
    }
    return CheckRelocations(file, image, value);
}

std::string CheckSectionHeaders(File& file, const Image& image) {
    const Elf64_Ehdr& eh = image.header;
    if (eh.e_shoff == 0) {
        return {};  // stripped of its section headers: the segments are all there is
    }
    // Past 0xff00 sections their number is in the first header's size.
    const std::string outside = "is damaged: its section headers do not lie inside the file";
    std::vector<Elf64_Shdr> sections;
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || !file.Read(eh.e_shoff, 1, &sections)) {
        return outside;
    }
    const uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : sections[0].sh_size;
    if (count == 0 || !file.Read(eh.e_shoff, count, &sections)) {
        return outside;
    }
    for (size_t i = 1; i < sections.size(); ++i) {
        const Elf64_Shdr& s = sections[i];
        if ((s.sh_flags & SHF_TLS) != 0 && image.tls == nullptr) {
            return kNoThreadLocalSegment;
        }
        if ((s.sh_flags & SHF_ALLOC) == 0 || s.sh_size == 0 ||
            (s.sh_type == SHT_NOBITS && (s.sh_flags & SHF_TLS) != 0)) {
            continue;  // not loaded, or (thread-local zeros) given no addresses of its own
        }
        const Elf64_Phdr* load = s.sh_type == SHT_NOBITS
                                     ? LoadHolding(image, s.sh_addr, s.sh_size)
                                     : LoadMapping(image, s.sh_addr, s.sh_size, s.sh_offset);
        const std::string section = "section " + std::to_string(i);
        if (load == nullptr) {
            return "is damaged: " + section + " lies outside the loaded segments";
        }
        const bool code = (s.sh_flags & SHF_EXECINSTR) != 0;
        if ((code && (load->p_flags & PF_X) == 0) || (!code && (load->p_flags & PF_R) == 0) ||
            ((s.sh_flags & SHF_WRITE) != 0 && (load->p_flags & PF_W) == 0)) {
            return "is damaged: " + section + " lies in a segment without the access it needs";
        }
        if ((s.sh_flags & SHF_WRITE) != 0 && CoveredByRelro(image, s) &&
            WrittenByTheProgram(s, SectionName(file, sections, eh.e_shstrndx, s))) {
            return "is damaged: the range it makes read-only once relocated covers " + section;
        }
        if (s.sh_type == SHT_DYNAMIC &&
            (s.sh_addr != image.dynamic->p_vaddr || s.sh_offset != image.dynamic->p_offset ||
             s.sh_size != image.dynamic->p_filesz)) {
            return "is damaged: its dynamic segment and section disagree";
        }
    }
    return {};
}

}  // namespace platform::elf
