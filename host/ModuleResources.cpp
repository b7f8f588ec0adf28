/*
 * Reads a module file whole, finds a named section through its 64-bit ELF section headers, parses
 * that section's bytes as a PiPL property list, and turns property values into short text.
 * ReadModuleSection feeds ParsePiPL, whose properties DescribePiPLValue formats one at a time.
 * Every multi-byte number is read little-endian, and each read is bounds-checked against the file
 * or value size.
 */
#include "ModuleResources.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ElfImage.h"

namespace host {

namespace {

template <typename T>
bool ReadAt(const std::vector<uint8_t>& file, uint64_t offset, T& out) {
    // Compares the offset first, so `file.size() - offset` cannot wrap when the offset lies past
    // the end.
    if (offset > file.size() || file.size() - offset < sizeof(T)) {
        return false;
    }
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

uint32_t U32(const uint8_t* p) {
    // For example, bytes 01 02 00 00 give 0x201, which is 513.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A four-character code stored as a little-endian number reads back in code order.
std::string CodeText(const uint8_t* p) {
    return std::string{static_cast<char>(p[3]), static_cast<char>(p[2]), static_cast<char>(p[1]),
                       static_cast<char>(p[0])};
}

}  // namespace

std::string CheckModuleFile(const std::string& path) {
    return platform::CheckElfImage(path);
}

// An unopenable file reads as empty, and so does any failure: not 64-bit ELF, headers out of
// range, no such section, or section bytes past the file.
std::vector<uint8_t> ReadModuleSection(const std::string& path, const std::string& section) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    Elf64_Ehdr eh{};
    if (!ReadAt(file, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr)) {
        return {};
    }
    Elf64_Shdr names{};
    // The section-name string table's header, at index e_shstrndx; each section's sh_name is an
    // offset into it.
    if (!ReadAt(file, eh.e_shoff + uint64_t{eh.e_shstrndx} * sizeof(Elf64_Shdr), names)) {
        return {};
    }
    for (uint16_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh{};
        if (!ReadAt(file, eh.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), sh)) {
            return {};
        }
        const uint64_t name_at = names.sh_offset + sh.sh_name;
        if (name_at >= file.size()) {
            continue;
        }
        const char* name = reinterpret_cast<const char*>(file.data() + name_at);
        // Bounding strnlen by the bytes left keeps the name compare inside the file even without a
        // terminating NUL.
        const size_t max_len = file.size() - name_at;
        if (strnlen(name, max_len) == section.size() && section == name) {
            if (sh.sh_offset > file.size() || file.size() - sh.sh_offset < sh.sh_size) {
                return {};
            }
            return std::vector<uint8_t>(
                file.begin() + static_cast<long>(sh.sh_offset),
                file.begin() + static_cast<long>(sh.sh_offset + sh.sh_size));
        }
    }
    return {};
}

// Layout: version in bytes 0–1, property count in bytes 6–9, properties from byte 10. Each
// property has a 16-byte header (vendor, key, id, length) and a value padded to a multiple of 4,
// so length 5 takes 8 bytes. A truncated list returns the properties parsed so far; `ok` is set
// only when they fill the bytes exactly.
PiPL ParsePiPL(const std::vector<uint8_t>& bytes) {
    PiPL pipl;
    if (bytes.size() < 10) {
        return pipl;
    }
    pipl.version = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
    const auto count = static_cast<int32_t>(U32(&bytes[6]));
    size_t at = 10;
    for (int32_t i = 0; i < count; ++i) {
        if (bytes.size() - at < 16) {
            return pipl;
        }
        PiPLProperty p;
        p.vendor = CodeText(&bytes[at]);
        p.key = CodeText(&bytes[at + 4]);
        p.id = static_cast<int32_t>(U32(&bytes[at + 8]));
        p.length = static_cast<int32_t>(U32(&bytes[at + 12]));
        const size_t padded = (static_cast<size_t>(p.length) + 3) & ~size_t{3};
        if (p.length < 0 || bytes.size() - at - 16 < padded) {
            return pipl;
        }
        p.value.assign(bytes.begin() + static_cast<long>(at + 16),
                       bytes.begin() + static_cast<long>(at + 16 + static_cast<size_t>(p.length)));
        pipl.properties.push_back(std::move(p));
        at += 16 + padded;
    }
    pipl.ok = at == bytes.size();
    return pipl;
}

std::string DescribePiPLValue(const PiPLProperty& p) {
    const auto& v = p.value;
    char text[64] = {};
    // These keys hold a length-prefixed string, with the count clamped to the bytes that follow:
    // {3,'a','b','c','d'} gives "abc".
    if ((p.key == "name" || p.key == "catg" || p.key == "eMNA") && !v.empty()) {
        const size_t n = std::min<size_t>(v[0], v.size() - 1);
        return "\"" + std::string(v.begin() + 1, v.begin() + 1 + static_cast<long>(n)) + "\"";
    }
    if (p.key == "8664") {
        return "\"" +
               std::string(reinterpret_cast<const char*>(v.data()),
                           strnlen(reinterpret_cast<const char*>(v.data()), v.size())) +
               "\"";
    }
    if ((p.key == "ePVR" || p.key == "eSVR") && v.size() == 4) {
        // Two little-endian 16-bit halves: 01 00 02 00 gives "1.2".
        std::snprintf(text, sizeof(text), "%d.%d", v[0] | v[1] << 8, v[2] | v[3] << 8);
        return text;
    }
    if (p.key == "kind" && v.size() == 4) {
        return "'" + CodeText(v.data()) + "'";
    }
    // Other values: four bytes as 32-bit hex, two as 16-bit hex, anything else as a byte count.
    if (v.size() == 4) {
        std::snprintf(text, sizeof(text), "0x%08X", U32(v.data()));
        return text;
    }
    if (v.size() == 2) {
        std::snprintf(text, sizeof(text), "0x%04X", v[0] | v[1] << 8);
        return text;
    }
    return std::to_string(v.size()) + " bytes";
}

}  // namespace host
