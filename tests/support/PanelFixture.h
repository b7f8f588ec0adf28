// The effect linked into the test and driven through EffectMain by the stand-in host, for the
// Effect Controls panel's rules and the answers to changed parameters.
#pragma once

#include <set>
#include <string>

#include "base/Params.h"
#include "host/HostUtility.h"
#include "support/InProcessHost.h"

// The effect's entry point, linked into the test binary and called directly instead of through a
// loaded module.
extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                             PF_ParamDef* params[], PF_LayerDef* output, void* extra);

namespace testing_support {

class PanelTest : public InProcessHostTest {
  protected:
    // Records which parameters set-up adds disabled, so Disabled() reports only those the panel
    // later turns off.
    void SetUp() override {
        InProcessHostTest::SetUp();
        for (int i = 0; i < params().count(); ++i) {
            if ((params().at(i).ui_flags & PF_PUI_DISABLED) != 0) {
                starts_disabled_.insert(i);
            }
        }
    }

    PF_Err UpdateUI() {
        in().num_params = params().count();
        return EffectMain(PF_Cmd_UPDATE_PARAMS_UI, &in(), &out(), params().pointers(), nullptr,
                          nullptr);
    }
    // Sends a user change of one parameter through EffectMain and returns the host's record of the
    // answer.
    host::ChangeAnswer Change(int index) {
        return host::SendUserChangedParam(h(), index, EffectMain);
    }

    void Set(int index, double value) { ASSERT_TRUE(params().SetValue(index, value)); }
    // Reads the popup member without checking the kind, so it is meaningful only for popup
    // parameters; Float likewise only for float sliders.
    A_long Popup(int index) { return params().at(index).u.pd.value; }
    double Float(int index) { return params().at(index).u.fs_d.value; }

    host::PanelState State(int index) { return host::PanelStateOf(h(), index); }
    // Asks the host's panel state for every index, starting at 0.
    std::set<int> Hidden() {
        std::set<int> hidden;
        for (int i = 0; i < params().count(); ++i) {
            if (State(i).hidden) {
                hidden.insert(i);
            }
        }
        return hidden;
    }
    // Disabled in the panel, not counting the parameters that are added disabled.
    std::set<int> Disabled() {
        std::set<int> disabled;
        for (int i = 0; i < params().count(); ++i) {
            if (State(i).disabled && starts_disabled_.count(i) == 0) {
                disabled.insert(i);
            }
        }
        return disabled;
    }

    // Nothing the effect obtained from the host is left behind.
    void ExpectAllDisposed() {
        // Each live count must be back to zero: effects, streams, stream values, colour profiles
        // and open undo groups.
        EXPECT_EQ(h().streams().live_effects, 0);
        EXPECT_EQ(h().streams().live_streams, 0);
        EXPECT_EQ(h().streams().live_stream_values, 0);
        EXPECT_EQ(h().color().live_profiles, 0);
        EXPECT_EQ(h().utility().open_undo_groups, 0);
    }

    std::set<int> starts_disabled_;
};

// Both ends are included, so Range(2, 4) is {2, 3, 4}; first greater than last gives an empty set.
inline std::set<int> Range(int first, int last) {
    std::set<int> indices;
    for (int i = first; i <= last; ++i) {
        indices.insert(i);
    }
    return indices;
}

// Duplicates collapse, since the result is a set.
inline std::set<int> Union(std::initializer_list<std::set<int>> sets) {
    std::set<int> all;
    for (const auto& s : sets) {
        all.insert(s.begin(), s.end());
    }
    return all;
}

}  // namespace testing_support
