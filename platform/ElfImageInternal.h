// What the checks of ElfImage.cpp and ElfTables.cpp share: the file, read where asked, and the
// headers read from it.
#pragma once

#include <elf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::elf {

// Whether [offset, offset + size) lies inside [0, limit).
inline bool Inside(uint64_t offset, uint64_t size, uint64_t limit) {
    return offset <= limit && size <= limit - offset;
}

// Whether [start, start + size) lies inside [outer, outer + outer_size).
inline bool Within(uint64_t start, uint64_t size, uint64_t outer, uint64_t outer_size) {
    return start >= outer && Inside(start - outer, size, outer_size);
}

// The file is opened without blocking and taken only if it is a regular one: a FIFO would block
// the open and every read, and a device such as /dev/zero never ends.
class File {
  public:
    explicit File(const std::string& path);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool opened() const { return fd_ >= 0; }
    bool regular() const { return regular_; }
    uint64_t size() const { return size_; }

    // `count` records of T at `offset`; false when they do not lie inside the file.
    template <typename T>
    bool Read(uint64_t offset, uint64_t count, std::vector<T>* out) {
        if (count > size_ / sizeof(T) || !Inside(offset, count * sizeof(T), size_)) {
            return false;
        }
        out->resize(count);
        return ReadBytes(offset, out->data(), count * sizeof(T));
    }

  private:
    bool ReadBytes(uint64_t offset, void* bytes, uint64_t size);

    int fd_ = -1;
    uint64_t size_ = 0;
    bool regular_ = false;
};

struct Image {
    Elf64_Ehdr header{};
    std::vector<Elf64_Phdr> segments;
    std::vector<const Elf64_Phdr*> loads;  // the PT_LOAD entries, in ascending address order
    const Elf64_Phdr* dynamic = nullptr;
    const Elf64_Phdr* relro = nullptr;  // made read-only once relocated, if any
    const Elf64_Phdr* tls = nullptr;    // the initial image of each thread's block, if any
};

uint64_t PageSize();

// The whole pages the loader makes read-only once it has relocated the object: [*start, *end).
void RelroPages(const Elf64_Phdr& relro, uint64_t* start, uint64_t* end);

// The loaded segment whose memory holds [address, address + size), or null.
const Elf64_Phdr* LoadHolding(const Image& image, uint64_t address, uint64_t size);

// The loaded segment that maps the file's [offset, offset + size) to [address, address + size),
// or null: what the loader reads at those addresses is then what the file holds there.
const Elf64_Phdr* LoadMapping(const Image& image, uint64_t address, uint64_t size, uint64_t offset);

// Each returns why the image is damaged, or an empty text.
std::string CheckDynamicSection(File& file, const Image& image);
std::string CheckSectionHeaders(File& file, const Image& image);

}  // namespace platform::elf
