/*
 * Allocates and frees pixel worlds for the host and, through the world suite, for effects.
 * NewWorld sets each row to rowbytes, a padded row length, fills pixels with zero or a marker byte
 * and padding with another byte, and stores a WorldRecord of format and memory in platform_ref.
 * PixelFormatOf and DisposeWorld read that record back, so a world without one reports an invalid
 * format and is not freed. The suite wrappers add the Host's callback results, its count of live
 * worlds and a report of each creation's result to the Host's smart_render.
 */
#include "HostWorlds.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "Host.h"

namespace host {

namespace {

// Rows are padded to a multiple of 32 bytes and then by 32 more.
constexpr int64_t kRowAlign = 32;
constexpr int64_t kRowPadding = 32;
// Uncleared pixels get this nonzero byte, so a world asked for without clearing does not read as
// zeroed.
constexpr unsigned char kUnclearedByte = 0xCD;

// What the host keeps for a world; the world's platform_ref points at it.
struct WorldRecord {
    PF_PixelFormat format;
    unsigned char* memory;
};

PF_Err SuiteNewWorld(PF_ProgPtr /*effect_ref*/, A_long width, A_long height, PF_Boolean clear,
                     PF_PixelFormat format, PF_EffectWorld* world) {
    Host* host = Host::Current();
    const ScopedPhase phase(host, "world creation");
    // Without a current Host, creation goes ahead with no callback result, counting or failure
    // note.
    PF_Err err = host != nullptr ? host->CallbackResult("PF_NewWorld") : 0;
    if (!err) {
        err = NewWorld(width, height, format, clear != 0, world);
    }
    if (host != nullptr) {
        if (!err) {
            host->CountWorld(+1);
        }
        // Reported with the result whether or not creation failed.
        host->smart_render().NoteWorldFailure(err, "a world the effect asked for", width, height,
                                              format);
    }
    return err;
}

PF_Err SuiteDisposeWorld(PF_ProgPtr /*effect_ref*/, PF_EffectWorld* world) {
    if (world == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    Host* host = Host::Current();
    // A disposal a test makes fail still frees the world, so that the failure is seen as its
    // code and never as a leak of the host's own.
    const PF_Err err = host != nullptr ? host->CallbackResult("PF_DisposeWorld") : 0;
    // Only a world that still has a record is counted down, so disposing an empty world leaves the
    // count alone.
    if (host != nullptr && world->platform_ref != nullptr) {
        host->CountWorld(-1);
    }
    DisposeWorld(world);
    return err;
}

PF_Err SuiteGetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
    if (world == nullptr || format == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (const PF_Err err = Host::Current()->CallbackResult("PF_GetPixelFormat")) {
        return err;
    }
    *format = PixelFormatOf(*world);
    return PF_Err_NONE;
}

const PF_WorldSuite2 kWorldSuite = {SuiteNewWorld, SuiteDisposeWorld, SuiteGetPixelFormat};

}  // namespace

size_t PixelBytes(PF_PixelFormat format) {
    switch (format) {
        case PF_PixelFormat_ARGB32:
            return sizeof(PF_Pixel8);
        case PF_PixelFormat_ARGB64:
            return sizeof(PF_Pixel16);
        case PF_PixelFormat_ARGB128:
            return sizeof(PF_PixelFloat);
        default:
            // Any other format gives 0, which NewWorld refuses.
            return 0;
    }
}

PF_Err NewWorld(A_long width, A_long height, PF_PixelFormat format, bool clear,
                PF_EffectWorld* world) {
    const int64_t pixel_bytes = static_cast<int64_t>(PixelBytes(format));
    if (world == nullptr || pixel_bytes == 0 || width < 0 || height < 0) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const int64_t row_pixels = pixel_bytes * width;
    // Width 10 at 4 bytes: 40 bytes rounded up to 64, plus 32 padding, gives rowbytes 96; width 0
    // gives 32.
    const int64_t rowbytes = (row_pixels + kRowAlign - 1) / kRowAlign * kRowAlign + kRowPadding;
    // A world of height 0 still gets one row of memory.
    const int64_t total = rowbytes * (height > 0 ? height : 1);
    // rowbytes is stored in an A_long field, so larger rows are refused.
    if (rowbytes > INT32_MAX) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    auto* record = new (std::nothrow) WorldRecord{format, nullptr};
    if (record == nullptr) {
        return PF_Err_OUT_OF_MEMORY;
    }
    record->memory = new (std::nothrow) unsigned char[static_cast<size_t>(total)];
    if (record->memory == nullptr) {
        delete record;
        return PF_Err_OUT_OF_MEMORY;
    }
    // Each byte is written once: a frame's output world is large, and writing it twice was a
    // good part of the host's share of a render.
    if (height == 0) {
        // With no pixel rows, the single allocated row is all padding.
        std::memset(record->memory, kPaddingByte, static_cast<size_t>(total));
    }
    for (int64_t y = 0; y < height; ++y) {
        unsigned char* row = record->memory + y * rowbytes;
        std::memset(row, clear ? 0 : kUnclearedByte, static_cast<size_t>(row_pixels));
        std::memset(row + row_pixels, kPaddingByte, static_cast<size_t>(rowbytes - row_pixels));
    }
    *world = PF_EffectWorld{};
    world->world_flags = PF_WorldFlag_WRITEABLE;
    if (format == PF_PixelFormat_ARGB64) {
        // Only 16-bit worlds are marked deep.
        world->world_flags |= PF_WorldFlag_DEEP;
    }
    world->data = reinterpret_cast<PF_PixelPtr>(record->memory);
    world->rowbytes = static_cast<A_long>(rowbytes);
    world->width = width;
    world->height = height;
    world->extent_hint = {0, 0, width, height};
    world->platform_ref = record;
    world->pix_aspect_ratio = {1, 1};
    return PF_Err_NONE;
}

void DisposeWorld(PF_EffectWorld* world) {
    if (world == nullptr || world->platform_ref == nullptr) {
        return;
    }
    auto* record = static_cast<WorldRecord*>(world->platform_ref);
    delete[] record->memory;
    delete record;
    *world = PF_EffectWorld{};
}

PF_PixelFormat PixelFormatOf(const PF_EffectWorld& world) {
    // A world without a record, such as a zeroed or disposed one, reports PF_PixelFormat_INVALID.
    return world.platform_ref != nullptr ? static_cast<WorldRecord*>(world.platform_ref)->format
                                         : PF_PixelFormat_INVALID;
}

const PF_WorldSuite2& WorldSuite() {
    return kWorldSuite;
}

}  // namespace host
