/*
 * Serves the handle suite, the ANSI callbacks and the interact and utility callbacks that an
 * effect reaches through its in_data. A handle is the address of the data member of a heap block
 * that also stores the size, so one dereference of the handle reaches the bytes and the size stays
 * with them. NewHandle, LockHandle, Abort and GetPlatformData first return any nonzero result that
 * Host::CallbackResult gives for their callback name. Creation and disposal of handles are counted
 * on the Host. Abort and progress share one call counter that turns into a cancel once the Host's
 * abort_after is reached.
 */
#include "HostSuites.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Host.h"
#include "HostWorlds.h"

namespace host {

namespace {

// A handle is a pointer to the first member of this block, as the host's handles are pointers
// to a master pointer.
struct HandleBlock {
    void* data;
    A_HandleSize size;
};

// Only valid for handles made by NewHandle, whose address is that of the block's first member, so
// the cast lands exactly on the block.
HandleBlock* BlockOf(PF_Handle h) {
    return reinterpret_cast<HandleBlock*>(h);
}

PF_Handle NewHandle(A_HandleSize size) {
    if (Host::Current()->CallbackResult("host_new_handle") != PF_Err_NONE) {
        return nullptr;
    }
    auto* block = static_cast<HandleBlock*>(std::calloc(1, sizeof(HandleBlock)));
    if (block == nullptr) {
        return nullptr;
    }
    // A zero size still allocates one byte, so a live handle's data is never null, while size
    // keeps the 0 that was asked for.
    block->data = std::calloc(1, size == 0 ? 1 : size);
    if (block->data == nullptr) {
        std::free(block);
        return nullptr;
    }
    block->size = size;
    // Counted only after both allocations succeed, so a failed NewHandle leaves the Host's handle
    // count unchanged.
    Host::Current()->CountHandle(+1);
    return &block->data;
}

void* LockHandle(PF_Handle h) {
    if (h == nullptr || Host::Current()->CallbackResult("host_lock_handle") != 0) {
        return nullptr;
    }
    // There is no lock count, so the data pointer is the same on every call and UnlockHandle has
    // nothing to undo.
    return BlockOf(h)->data;
}

void UnlockHandle(PF_Handle) {}

void DisposeHandle(PF_Handle h) {
    if (h == nullptr) {
        return;
    }
    // The data goes first, then the block that holds its pointer; after this the handle dangles.
    std::free(BlockOf(h)->data);
    std::free(BlockOf(h));
    Host::Current()->CountHandle(-1);
}

A_HandleSize HandleSize(PF_Handle h) {
    return h == nullptr ? 0 : BlockOf(h)->size;
}

PF_Err ResizeHandle(A_HandleSize new_size, PF_Handle* h) {
    if (h == nullptr || *h == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // When realloc fails, the old data and size stay in the block, so the handle is still usable
    // at its old size.
    void* grown = std::realloc(BlockOf(*h)->data, new_size == 0 ? 1 : new_size);
    if (grown == nullptr) {
        return PF_Err_OUT_OF_MEMORY;
    }
    BlockOf(*h)->data = grown;
    BlockOf(*h)->size = new_size;
    return PF_Err_NONE;
}

A_long AnsiSprintf(A_char* buffer, const A_char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsprintf(buffer, format, args);
    va_end(args);
    return n;
}

A_char* AnsiStrcpy(A_char* dest, const A_char* src) {
    return std::strcpy(dest, src);
}

PF_Err Abort(PF_ProgPtr effect_ref) {
    auto* host = static_cast<Host*>(effect_ref);
    if (const PF_Err err = host->CallbackResult("abort")) {
        return err;
    }
    // With abort_after set to 3, every call that NextAbortCall numbers 3 or higher cancels; a
    // negative abort_after never cancels.
    const long call = host->NextAbortCall();
    const long after = host->faults().abort_after;
    return after >= 0 && call >= after ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

PF_Err Progress(PF_ProgPtr effect_ref, A_long, A_long) {
    // Progress is answered exactly as an abort check, so it advances the same call counter.
    return Abort(effect_ref);
}

PF_Err GetPlatformData(PF_ProgPtr effect_ref, PF_PlatDataID which, void* data) {
    auto* host = static_cast<Host*>(effect_ref);
    if (PF_Err err = host->CallbackResult("get_platform_data")) {
        return err;
    }
    if (data == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Only the two path queries are answered; every other id is refused.
    if (which != PF_PlatData_EXE_FILE_PATH_DEPRECATED &&
        which != PF_PlatData_RES_FILE_PATH_DEPRECATED) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The effect hands a buffer of this size for the module's path.
    constexpr size_t kPathBufferSize = 1024;
    // snprintf cuts the path to fit the buffer and always ends it with a NUL.
    std::snprintf(static_cast<char*>(data), kPathBufferSize, "%s", host->module_path().c_str());
    return PF_Err_NONE;
}

// Initialised in the order of the suite struct's function pointers.
const PF_HandleSuite1 kHandleSuite = {NewHandle,     LockHandle, UnlockHandle,
                                      DisposeHandle, HandleSize, ResizeHandle};
const PF_ANSICallbacksSuite1 kAnsiSuite = {AnsiSprintf, AnsiStrcpy};

}  // namespace

const PF_HandleSuite1& HandleSuite() {
    return kHandleSuite;
}
const PF_ANSICallbacksSuite1& AnsiSuite() {
    return kAnsiSuite;
}

void InstallInteractCallbacks(PF_InteractCallbacks& inter) {
    inter.abort = Abort;
    inter.progress = Progress;
}

void InstallUtilCallbacks(PF_UtilCallbacks& utils) {
    utils.fill = Fill;
    utils.copy = Copy;
    utils.get_platform_data = GetPlatformData;
    utils.ansi.sprintf = AnsiSprintf;
    utils.ansi.strcpy = AnsiStrcpy;
}

}  // namespace host
