// The registration record the module must carry, written out by hand from the host's layout.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

// Builds, byte by byte, the registration record the module must carry: a ten-byte header as given,
// then twelve properties appended in the order they are written here, each laid out by the same
// lambda.
inline std::vector<uint8_t> ExpectedPiPL() {
    std::vector<uint8_t> b = {1, 0, 0, 0, 0, 0, 12, 0, 0, 0};
    // Each property starts with the four bytes MIB8 and then the key's first four bytes exactly as
    // given, so keys are written in the order they must appear in the file.
    const auto property = [&](const char* key_bytes, uint32_t length, std::vector<uint8_t> value) {
        for (const char c : {'M', 'I', 'B', '8'}) {
            b.push_back(static_cast<uint8_t>(c));
        }
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<uint8_t>(key_bytes[i]));
        }
        // A zero word and then the length, each as four little-endian bytes; a length of 12 is
        // written as 12, 0, 0, 0.
        for (uint32_t v : {0u, length}) {
            for (int i = 0; i < 4; ++i) {
                b.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
        }
        // The value is appended whole, so it may be longer than the length word: FNIe gives length
        // 2 with four bytes.
        b.insert(b.end(), value.begin(), value.end());
    };
    property("dnik", 4, {0x54, 0x4B, 0x46, 0x65});
    property("eman", 8, {6, 'O', 'r', 'v', 'a', 'n', 'e', 0});
    property("gtac", 8, {7, 'V', 'a', 'n', 't', 'r', 'e', 'l'});
    property("4668", 12, {'E', 'f', 'f', 'e', 'c', 't', 'M', 'a', 'i', 'n', 0, 0});
    property("RVPe", 4, {2, 0, 0, 0});
    property("RVSe", 4, {0x0D, 0, 0x1C, 0});
    property("REVe", 4, {0x01, 0x10, 0x08, 0x00});
    property("FNIe", 2, {0, 0, 0, 0});
    property("OLGe", 4, {0x00, 0x80, 0x00, 0x04});
    property("2LGe", 4, {0x08, 0x14, 0x20, 0x08});
    property("ANMe", 8, {5, 'V', 'T', 'O', 'R', 'N', 0, 0});
    property("LFea", 4, {0, 0, 0, 0});
    return b;
}

}  // namespace testing_support
