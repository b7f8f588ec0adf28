// The PiPL: the registration record the host reads from the module file without running any of
// its code. It is described once here as data and serialised at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/Version.h"

namespace pipl {

// How a property's value is laid out: one 32-bit number, one 16-bit number, two 16-bit halves, a
// length-prefixed string without NUL, or a NUL-terminated string.
enum class ValueKind { kU32, kU16, kTwoU16, kPascalString, kCString };

struct Property {
    char key[5];
    ValueKind kind;
    uint32_t first;  // the number, or the major half of a pair
    uint32_t second;
    const char* text;
};

constexpr char kVendor[5] = "8BIM";
constexpr int16_t kResourceVersion = 1;
constexpr const char* kResourceType = "PIPL";
constexpr int kResourceId = 16000;

// Each entry becomes one property record, in this order; `kind` alone decides whether `first`,
// `second` or `text` is read.
constexpr Property kProperties[] = {
    {"kind", ValueKind::kU32, static_cast<uint32_t>(kEffectKind), 0, nullptr},
    {"name", ValueKind::kPascalString, 0, 0, kProductName},
    {"catg", ValueKind::kPascalString, 0, 0, kCategory},
    {"8664", ValueKind::kCString, 0, 0, kEntryPointName},
    {"ePVR", ValueKind::kTwoU16, 2, 0, nullptr},
    {"eSVR", ValueKind::kTwoU16, kApiVersionMajor, kApiVersionMinor, nullptr},
    {"eVER", ValueKind::kU32, kPackedVersion, 0, nullptr},
    {"eINF", ValueKind::kU16, 0, 0, nullptr},
    {"eGLO", ValueKind::kU32, static_cast<uint32_t>(kOutFlags), 0, nullptr},
    {"eGL2", ValueKind::kU32, static_cast<uint32_t>(kOutFlags2), 0, nullptr},
    {"eMNA", ValueKind::kPascalString, 0, 0, kMatchName},
    {"aeFL", ValueKind::kU32, 0, 0, nullptr},
};
constexpr size_t kPropertyCount = sizeof(kProperties) / sizeof(kProperties[0]);

constexpr size_t TextLength(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n;
}

// Rounds up to a multiple of 4: 6 becomes (6+3)&~3 = 8, and 8 stays 8.
constexpr size_t PadTo4(size_t n) {
    return (n + 3) & ~size_t{3};
}

// Bytes of the value before padding.
constexpr size_t RawSize(const Property& p) {
    switch (p.kind) {
        case ValueKind::kU16:
            return 2;
        case ValueKind::kPascalString:
            return 1 + TextLength(p.text);
        case ValueKind::kCString:
            return TextLength(p.text) + 1;
        default:
            return 4;
    }
}

// What the length field says: the padded size, except for a bare 16-bit number.
constexpr uint32_t LengthField(const Property& p) {
    // A 16-bit value declares length 2 even though two padding bytes still follow it; every other
    // kind declares its padded size, so a five-character Pascal string (raw 6) declares 8.
    return p.kind == ValueKind::kU16 ? 2 : static_cast<uint32_t>(PadTo4(RawSize(p)));
}

// A 10-byte header (16-bit version, 32-bit zero, 32-bit count), plus 16 bytes per property for
// vendor, key, zero and length, plus the padded value. The array is sized from this, so it must
// count exactly what Build writes.
constexpr size_t ResourceSize() {
    size_t size = 2 + 4 + 4;
    for (const Property& p : kProperties) {
        size += 16 + PadTo4(RawSize(p));
    }
    return size;
}

constexpr size_t kResourceSize = ResourceSize();
using Resource = std::array<uint8_t, kResourceSize>;

// Appends little-endian numbers into a fixed array at compile time; U16 and U32 are built from U8,
// so every byte passes through the one position counter.
class Writer {
  public:
    constexpr void U8(uint32_t v) { bytes_[pos_++] = static_cast<uint8_t>(v & 0xFF); }
    constexpr void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    constexpr void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    // A four-character code stored as a little-endian number, so its bytes read reversed.
    constexpr void Code(const char (&c)[5]) {
        // c[0] goes to the top byte, which U32 writes last: "kind" lands as the bytes d, n, i, k.
        U32((static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
            (static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
            (static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
            static_cast<uint32_t>(static_cast<unsigned char>(c[3])));
    }
    constexpr void Text(const char* s) {
        for (size_t i = 0; s[i] != '\0'; ++i) {
            U8(static_cast<unsigned char>(s[i]));
        }
    }
    // Writes zeros until the bytes written since `start` are a multiple of 4, the same rounding
    // PadTo4 gives ResourceSize.
    constexpr void PadFrom(size_t start) {
        while ((pos_ - start) % 4 != 0) {
            U8(0);
        }
    }
    constexpr size_t pos() const { return pos_; }
    constexpr Resource bytes() const { return bytes_; }

  private:
    Resource bytes_{};
    size_t pos_ = 0;
};

// Writes the header, then each property's 16-byte head and its value, padding each value from its
// own start. The result fills the array exactly only because this and ResourceSize walk the same
// table with the same size rules.
constexpr Resource Build() {
    Writer w;
    w.U16(static_cast<uint16_t>(kResourceVersion));
    w.U32(0);
    w.U32(static_cast<uint32_t>(kPropertyCount));
    for (const Property& p : kProperties) {
        w.Code(kVendor);
        w.Code(p.key);
        w.U32(0);
        w.U32(LengthField(p));
        const size_t start = w.pos();
        switch (p.kind) {
            case ValueKind::kU32:
                w.U32(p.first);
                break;
            case ValueKind::kU16:
                w.U16(p.first);
                break;
            case ValueKind::kTwoU16:
                w.U16(p.first);
                w.U16(p.second);
                break;
            case ValueKind::kPascalString:
                // The length byte counts the characters; in this kind no NUL follows the text.
                w.U8(static_cast<uint32_t>(TextLength(p.text)));
                w.Text(p.text);
                break;
            case ValueKind::kCString:
                w.Text(p.text);
                w.U8(0);
                break;
        }
        w.PadFrom(start);
    }
    return w.bytes();
}

constexpr Resource kResource = Build();
// Pins the serialised size, so a change to the table or to its texts shows at compile time.
static_assert(kResourceSize == 270, "PiPL size");

}  // namespace pipl
