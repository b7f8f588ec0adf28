// The parameters an effect instance has in the stand-in host: index 0 is the input layer the host
// supplies, the rest are what the effect added at parameter set-up. The host keeps its own copy of
// every definition and of the texts it points at, as the real host does.
#pragma once

#include <atomic>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sdk/HostSDK.h"

namespace host {

class HostParams {
  public:
    HostParams() { Reset(); }

    // Back to the input layer alone, before a new parameter set-up.
    void Reset();

    // add_param: -1 (or the current count) appends; any other index is refused.
    PF_Err Add(PF_ParamIndex index, const PF_ParamDef& def);
    // register_ui: remembers the record and how many parameters there were at the time.
    void RegisterUI(const PF_CustomUIInfo& info);

    int count() const { return static_cast<int>(params_.size()); }
    PF_ParamDef& at(int index) { return params_.at(static_cast<size_t>(index)).def; }
    const PF_ParamDef& at(int index) const { return params_.at(static_cast<size_t>(index)).def; }

    const std::optional<PF_CustomUIInfo>& custom_ui() const { return custom_ui_; }
    int count_at_register_ui() const { return count_at_register_ui_; }

    // The first parameter that holds a value (see HoldsValue), or with `layer` the first layer
    // parameter, whose registered name or the name the panel shows now is `name`; -1 when there
    // is none (an empty name names none).
    int Find(const std::string& name, bool layer = false) const;
    // The name the parameter was added with; the panel's rules may show another since.
    const std::string& registered_name(int index) const {
        return params_.at(static_cast<size_t>(index)).registered_name;
    }

    // Sets the value of a slider, float slider, popup (its choice), checkbox (0 or 1) or angle
    // (degrees). False for an index out of range or a parameter without such a value.
    bool SetValue(int index, double value);
    bool SetValue(const std::string& name, double value);
    bool SetColor(int index, const PF_Pixel& color);
    bool SetColor(const std::string& name, const PF_Pixel& color);

    // The array handed to the effect as `params`, valid until the next change of count.
    PF_ParamDef** pointers();
    // The same array as a copy of the caller's own, for commands that run on several threads.
    std::vector<PF_ParamDef*> PointerArray();

    // checkout_param and checkin_param calls since the last parameter set-up.
    long checkouts() const { return checkouts_; }
    long checkins() const { return checkins_; }
    void CountCheckout() { ++checkouts_; }
    void CountCheckin() { ++checkins_; }

  private:
    struct Entry {
        PF_ParamDef def;
        std::string text;  // the popup list, checkbox or button text the definition points at
        std::string registered_name;
    };
    std::deque<Entry> params_;  // a deque keeps each entry, and so its text, in place
    std::vector<PF_ParamDef*> pointers_;
    std::optional<PF_CustomUIInfo> custom_ui_;
    int count_at_register_ui_ = -1;
    // Counted from every render thread.
    std::atomic<long> checkouts_{0};
    std::atomic<long> checkins_{0};
};

// Sliders, float sliders, popups, checkboxes, angles and colours: what a user sets a value of.
bool HoldsValue(PF_ParamType type);

void InstallParamCallbacks(PF_InteractCallbacks& inter);

}  // namespace host
