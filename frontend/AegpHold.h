// Holding AEGP objects and undo groups between the call that obtained them and their disposal.
#pragma once

#include "sdk/HostSDK.h"

// The first failure of a chain of host calls is the one reported.
inline PF_Err FirstError(PF_Err first, PF_Err later) {
    return first != PF_Err_NONE ? first : later;
}

// One AEGP object (effect reference, stream, colour profile) from the call that filled `out()`
// until Release, which returns the disposal's code. An object still held when the scope is left
// by a thrown suite failure is disposed then, and that disposal's code is dropped, as the thrown
// code is the command's result. The disposing suite is acquired before the object is obtained,
// so a disposal never needs a suite that may be missing.
template <typename Handle>
class AegpHold {
  public:
    using Dispose = A_Err (*)(Handle);
    explicit AegpHold(Dispose dispose) : dispose_(dispose) {}
    ~AegpHold() { Release(); }
    AegpHold(const AegpHold&) = delete;
    AegpHold& operator=(const AegpHold&) = delete;

    Handle* out() { return &handle_; }
    Handle get() const { return handle_; }

    PF_Err Release() {
        if (handle_ == nullptr) {
            return PF_Err_NONE;
        }
        const Handle handle = handle_;
        handle_ = nullptr;
        return dispose_(handle);
    }

  private:
    Dispose dispose_;
    Handle handle_ = nullptr;
};

// A stream value: disposed by its address once the host filled it.
class StreamValueHold {
  public:
    using Dispose = A_Err (*)(AEGP_StreamValue2*);
    explicit StreamValueHold(Dispose dispose) : dispose_(dispose) {}
    ~StreamValueHold() { Release(); }
    StreamValueHold(const StreamValueHold&) = delete;
    StreamValueHold& operator=(const StreamValueHold&) = delete;

    // Records whether the call that fills `value()` succeeded.
    PF_Err Fill(PF_Err err) {
        held_ = err == PF_Err_NONE;
        return err;
    }
    AEGP_StreamValue2* value() { return &value_; }

    PF_Err Release() {
        if (!held_) {
            return PF_Err_NONE;
        }
        held_ = false;
        return dispose_(&value_);
    }

  private:
    Dispose dispose_;
    AEGP_StreamValue2 value_{};
    bool held_ = false;
};

// An undo group from its start until End; a group that was started is always ended.
template <typename UtilitySuite>
class UndoGroup {
  public:
    explicit UndoGroup(const UtilitySuite* suite) : suite_(suite) {}
    ~UndoGroup() { End(); }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

    PF_Err Start(const char* name) {
        const PF_Err err = suite_->AEGP_StartUndoGroup(name);
        open_ = err == PF_Err_NONE;
        return err;
    }
    PF_Err End() {
        if (!open_) {
            return PF_Err_NONE;
        }
        open_ = false;
        return suite_->AEGP_EndUndoGroup();
    }

  private:
    const UtilitySuite* suite_;
    bool open_ = false;
};
