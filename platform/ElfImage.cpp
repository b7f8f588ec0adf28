#include "ElfImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "ElfImageInternal.h"

namespace platform {

namespace elf {

File::File(const std::string& path)
    : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {
    struct stat st {};
    regular_ = fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    size_ = regular_ ? static_cast<uint64_t>(st.st_size) : 0;
}

File::~File() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool File::ReadBytes(uint64_t offset, void* bytes, uint64_t size) {
    auto* at = static_cast<char*>(bytes);
    while (size > 0) {
        const ssize_t n = pread(fd_, at, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;  // shorter than it was when opened
        }
        at += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<uint64_t>(n);
    }
    return true;
}

uint64_t PageSize() {
    return static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void RelroPages(const Elf64_Phdr& relro, uint64_t* start, uint64_t* end) {
    const uint64_t page = PageSize();
    *start = relro.p_vaddr / page * page;
    *end = (relro.p_vaddr + relro.p_memsz) / page * page;
}

const Elf64_Phdr* LoadHolding(const Image& image, uint64_t address, uint64_t size) {
    for (const Elf64_Phdr* load : image.loads) {
        if (Within(address, size, load->p_vaddr, load->p_memsz)) {
            return load;
        }
    }
    return nullptr;
}

const Elf64_Phdr* LoadMapping(const Image& image, uint64_t address, uint64_t size,
                              uint64_t offset) {
    for (const Elf64_Phdr* load : image.loads) {
        if (Within(address, size, load->p_vaddr, load->p_filesz) && offset >= load->p_offset &&
            offset - load->p_offset == address - load->p_vaddr) {
            return load;
        }
    }
    return nullptr;
}

}  // namespace elf

namespace {

using elf::File;
using elf::Image;
using elf::Inside;

#if defined(__x86_64__)
constexpr Elf64_Half kOwnMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kOwnMachine = EM_AARCH64;
#else
constexpr Elf64_Half kOwnMachine = EM_NONE;  // not checked
#endif

bool PowerOfTwo(uint64_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

std::string Segment(size_t i) {
    return "segment " + std::to_string(i);
}

std::string CheckHeader(File& file, Image* image) {
    std::vector<Elf64_Ehdr> header;
    if (!file.Read(0, 1, &header) || std::memcmp(header[0].e_ident, ELFMAG, SELFMAG) != 0) {
        return "is not an ELF file";
    }
    const Elf64_Ehdr& eh = image->header = header[0];
    if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
        eh.e_ident[EI_VERSION] != EV_CURRENT || eh.e_version != EV_CURRENT) {
        return "is not a 64-bit little-endian ELF file";
    }
    if (eh.e_type != ET_DYN) {
        return "is not a shared object";
    }
    if (kOwnMachine != EM_NONE && eh.e_machine != kOwnMachine) {
        return "is built for another kind of processor";
    }
    if (eh.e_phnum == 0 || eh.e_phentsize != sizeof(Elf64_Phdr) ||
        !file.Read(eh.e_phoff, eh.e_phnum, &image->segments)) {
        return "is damaged: its program headers do not lie inside the file";
    }
    return {};
}

// Segments whose file bytes the loader maps or reads.
bool ReadFromFile(uint32_t type) {
    switch (type) {
        case PT_LOAD:
        case PT_DYNAMIC:
        case PT_INTERP:
        case PT_NOTE:
        case PT_PHDR:
        case PT_TLS:
        case PT_GNU_EH_FRAME:
        case PT_GNU_RELRO:
        case PT_GNU_PROPERTY:
            return true;
        default:
            return false;
    }
}

// The loader maps each loaded segment's pages at the same distance from the first, so they must
// be whole pages apart in the file and in memory, in ascending order, never overlapping; and as a
// linker writes each byte once, no two of them load the same bytes of the file.
std::string CheckLoads(const File& file, Image* image) {
    const uint64_t page = elf::PageSize();
    const Elf64_Phdr* previous = nullptr;
    uint64_t loaded_from = 0;  // where the file bytes loaded so far end
    for (size_t i = 0; i < image->segments.size(); ++i) {
        const Elf64_Phdr& ph = image->segments[i];
        if (ReadFromFile(ph.p_type) && !Inside(ph.p_offset, ph.p_filesz, file.size())) {
            return "is damaged: " + Segment(i) + " reaches past its end";
        }
        if (ph.p_type != PT_LOAD) {
            continue;
        }
        if (ph.p_filesz > ph.p_memsz) {
            return "is damaged: " + Segment(i) + " is larger on disk";
        }
        // Only writable data is ever zero-filled past its bytes in the file; code cut short
        // would run into zeros.
        if ((ph.p_flags & PF_W) == 0 && ph.p_filesz != ph.p_memsz) {
            return "is damaged: " + Segment(i) + " is read-only yet larger in memory than on disk";
        }
        if (ph.p_memsz > std::numeric_limits<uint64_t>::max() - page - ph.p_vaddr) {
            return "is damaged: " + Segment(i) + " reaches past the end of memory";
        }
        const uint64_t align = std::max<uint64_t>(ph.p_align, page);
        if ((ph.p_align > 1 && !PowerOfTwo(ph.p_align)) || align % page != 0 ||
            (ph.p_vaddr - ph.p_offset) % align != 0) {
            return "is damaged: " + Segment(i) + " is not aligned to whole pages";
        }
        if (previous != nullptr && ph.p_vaddr < previous->p_vaddr + previous->p_memsz) {
            return "is damaged: " + Segment(i) + " overlaps or precedes the segment before it";
        }
        if (ph.p_filesz != 0 && ph.p_offset < loaded_from) {
            return "is damaged: " + Segment(i) + " loads file bytes a segment before it loads";
        }
        if (ph.p_filesz != 0) {
            loaded_from = ph.p_offset + ph.p_filesz;
        }
        previous = &ph;
        image->loads.push_back(&ph);
    }
    if (image->loads.empty()) {
        return "is damaged: it has no loadable segment";
    }
    return {};
}

// The pages made read-only after relocation start in a writable segment and end before the page
// of the segment after it begins. They reach the segment's zero-filled data, which the program
// writes, only where that is the padding some linkers add up to the segment's end.
bool RelroFits(const Image& image, const Elf64_Phdr& relro) {
    if (relro.p_memsz == 0) {
        return true;  // nothing to protect
    }
    const Elf64_Phdr* load = elf::LoadHolding(image, relro.p_vaddr, 1);
    if (load == nullptr || (load->p_flags & PF_W) == 0 ||
        relro.p_memsz > std::numeric_limits<uint64_t>::max() - relro.p_vaddr) {
        return false;
    }
    const uint64_t page = elf::PageSize();
    uint64_t start = 0;
    uint64_t end = 0;
    elf::RelroPages(relro, &start, &end);
    const auto next = std::find(image.loads.begin(), image.loads.end(), load) + 1;
    const uint64_t limit = next != image.loads.end()
                               ? (*next)->p_vaddr / page * page
                               : (load->p_vaddr + load->p_memsz + page - 1) / page * page;
    const uint64_t zeros = load->p_vaddr + load->p_filesz;
    const bool padding = relro.p_vaddr + relro.p_memsz == load->p_vaddr + load->p_memsz;
    return end <= limit && (end <= zeros || load->p_filesz == load->p_memsz || padding);
}

// What the loader reads or changes in memory through the other segments must be loaded there,
// from the file's bytes the segment names.
std::string CheckOtherSegments(Image* image) {
    const Elf64_Ehdr& eh = image->header;
    for (size_t i = 0; i < image->segments.size(); ++i) {
        const Elf64_Phdr& ph = image->segments[i];
        const std::string outside =
            "is damaged: " + Segment(i) + " lies outside the loaded segments";
        switch (ph.p_type) {
            case PT_DYNAMIC:
                if (image->dynamic != nullptr) {
                    return "is damaged: it has more than one dynamic segment";
                }
                image->dynamic = &ph;
                if (ph.p_filesz == 0 || ph.p_filesz % sizeof(Elf64_Dyn) != 0 ||
                    elf::LoadMapping(*image, ph.p_vaddr, ph.p_filesz, ph.p_offset) == nullptr) {
                    return outside;
                }
                break;
            case PT_PHDR:
                // The loader reads e_phnum headers there.
                if (ph.p_offset != eh.e_phoff ||
                    elf::LoadMapping(*image, ph.p_vaddr, uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr),
                                     ph.p_offset) == nullptr) {
                    return outside;
                }
                break;
            case PT_NOTE:
            case PT_GNU_EH_FRAME:
            case PT_GNU_PROPERTY:
                if (ph.p_memsz != ph.p_filesz ||
                    elf::LoadMapping(*image, ph.p_vaddr, ph.p_filesz, ph.p_offset) == nullptr) {
                    return outside;
                }
                break;
            case PT_TLS:
                // Each thread's block starts as a copy of the initial image, if there is one.
                if (ph.p_filesz > ph.p_memsz || (ph.p_align > 1 && !PowerOfTwo(ph.p_align)) ||
                    (ph.p_filesz != 0 &&
                     elf::LoadMapping(*image, ph.p_vaddr, ph.p_filesz, ph.p_offset) == nullptr)) {
                    return outside;
                }
                image->tls = &ph;
                break;
            case PT_GNU_RELRO:
                if (!RelroFits(*image, ph)) {
                    return "is damaged: " + Segment(i) + " does not fit its writable segment";
                }
                image->relro = &ph;
                break;
            default:
                break;
        }
    }
    if (image->dynamic == nullptr) {
        return "is damaged: it has no dynamic segment";
    }
    return {};
}

}  // namespace

std::string CheckElfImage(const std::string& path) {
    File file(path);
    if (!file.opened()) {
        return "cannot read " + path;
    }
    if (!file.regular()) {
        return path + " is not a regular file";
    }
    Image image;
    std::string why = CheckHeader(file, &image);
    if (why.empty()) {
        why = CheckLoads(file, &image);
    }
    if (why.empty()) {
        why = CheckOtherSegments(&image);
    }
    if (why.empty()) {
        why = elf::CheckDynamicSection(file, image);
    }
    if (why.empty()) {
        why = elf::CheckSectionHeaders(file, image);
    }
    return why.empty() ? why : path + " " + why;
}

}  // namespace platform
