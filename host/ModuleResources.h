// Reading the registration record (PiPL) out of a module file without loading it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Why `file` is not a module the loader can be given safely, or an empty text (see
// platform::CheckElfImage): a truncated or corrupt module then fails with this text instead of
// crashing inside the loader.
std::string CheckModuleFile(const std::string& file);

// The bytes of the named ELF section of `file`; empty when there is no such section.
std::vector<uint8_t> ReadModuleSection(const std::string& file, const std::string& section);

// The PiPL resource of type PIPL and id 16000 sits in a section of this name.
constexpr const char* kPiPLSection = "PIPL_16000";

struct PiPLProperty {
    std::string vendor;  // four characters, as written in code ("8BIM")
    std::string key;
    int32_t id = 0;
    int32_t length = 0;
    std::vector<uint8_t> value;  // `length` bytes
};

struct PiPL {
    int16_t version = 0;
    std::vector<PiPLProperty> properties;
    bool ok = false;
};

PiPL ParsePiPL(const std::vector<uint8_t>& bytes);

// One property's value in words a person reads: strings as text, numbers in hex.
std::string DescribePiPLValue(const PiPLProperty& p);

}  // namespace host
