// Parameter values given as text, as the tool takes them: what the panel shows is what is taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Params.h"
#include "support/HostFixture.h"
#include "tool/ParamText.h"

namespace {

struct TextCase {
    const char* name;
    const char* value;
    int index;            // the parameter that takes it; -1 when it is refused
    double held;          // its value then
    const char* refusal;  // why it is refused
};

class ParamText : public testing_support::HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_EQ(h().Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    }

    // The value of every parameter that holds one, colours as their packed channels.
    std::vector<double> Values() {
        std::vector<double> values;
        for (int i = 0; i < h().params().count(); ++i) {
            values.push_back(Value(i));
        }
        return values;
    }
    // Sets each case's value by text and checks that it is taken, or refused with its reason and
    // no value changed.
    template <size_t N>
    void ExpectTakenOrRefused(const TextCase (&cases)[N]) {
        for (const TextCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + "=" + c.value);
            const std::vector<double> before = Values();
            std::string why;
            const bool taken = tool::SetParamFromText(h().params(), c.name, c.value, &why);
            if (c.index < 0) {
                EXPECT_FALSE(taken);
                EXPECT_EQ(why, c.refusal);
                EXPECT_EQ(Values(), before);
            } else {
                EXPECT_TRUE(taken) << why;
                EXPECT_EQ(Value(c.index), c.held);
            }
        }
    }

    double Value(int index) {
        const PF_ParamDef& def = h().params().at(index);
        switch (def.param_type) {
            case PF_Param_FLOAT_SLIDER:
                return def.u.fs_d.value;
            case PF_Param_POPUP:
                return def.u.pd.value;
            case PF_Param_SLIDER:
                return def.u.sd.value;
            case PF_Param_CHECKBOX:
                return def.u.bd.value;
            case PF_Param_COLOR:
                return def.u.cd.value.red * 65536.0 + def.u.cd.value.green * 256.0 +
                       def.u.cd.value.blue;
            default:
                return 0;
        }
    }
};

// Float sliders are compared with their limits as the panel holds them, floats; a number on a
// limit is held as that limit. Indices that do not fit or name no parameter are refused, and so
// are a popup's separator lines, by number and by text.
TEST_F(ParamText, ValuesAsThePanelTakesThem) {
    const TextCase cases[] = {
        {"Matte Gamma", "0.1", PARAM_MATTE_GAMMA, 0.1f, ""},
        {"Matte Gamma", "5", PARAM_MATTE_GAMMA, 5, ""},
        {"Steps Multiplier", "0.01", PARAM_STEPS_MULTIPLIER, 0.01, ""},
        {"Radius", "2000", PARAM_RADIUS, 2000, ""},
        {"Matte Gamma", "0.0999", -1, 0, "Matte Gamma (98) takes 0.1 to 5, not \"0.0999\""},
        {"Matte Gamma", "5.001", -1, 0, "Matte Gamma (98) takes 0.1 to 5, not \"5.001\""},
        {"Matte Gamma", "1e300", -1, 0, "Matte Gamma (98) takes 0.1 to 5, not \"1e300\""},
        {"Steps Multiplier", "0.0099", -1, 0,
         "Steps Multiplier (108) takes 0.01 to 3, not \"0.0099\""},
        {"Radius", "-1e-30", -1, 0, "Radius (23) takes 0 to 2000, not \"-1e-30\""},
        {"23", "50", PARAM_RADIUS, 50, ""},
        {"4294967319", "50", -1, 0,
         "no parameter has the index 4294967319; the effect has parameters 0 to 158"},
        {"99999999999999999999", "1", -1, 0,
         "no parameter has the index 99999999999999999999; the effect has parameters 0 to 158"},
        {"159", "1", -1, 0, "no parameter has the index 159; the effect has parameters 0 to 158"},
        {"Tint Mode", "3", PARAM_TINT_MODE, TINT_MODE_SINGLE, ""},
        {"Tint Mode", "Duocolor", PARAM_TINT_MODE, TINT_MODE_MULTI, ""},
        {"Tint Mode", "2", -1, 0,
         "Tint Mode (80) takes a whole item number 1 to 4 other than the separator 2, or an "
         "item's text, not \"2\""},
        {"Tint Mode", "(-", -1, 0,
         "Tint Mode (80) takes a whole item number 1 to 4 other than the separator 2, or an "
         "item's text, not \"(-\""},
        {"Operation", "8", -1, 0,
         "Operation (89) takes a whole item number 1 to 9 other than the separators 2, 8, or an "
         "item's text, not \"8\""},
        {"Operation", "Clamp Chroma", PARAM_TONE_MAPPING_OPERATION, TONEMAP_MODE_CLAMP_CHROMA, ""},
        {"Quality Preset", "7", -1, 0,
         "Quality Preset (104) takes a whole item number 1 to 8 other than the separator 7, or an "
         "item's text, not \"7\""},
        {"Quality Preset", "Custom", PARAM_QUALITY_PRESET, QUALITY_PRESET_CUSTOM, ""},
        {"", "5", -1, 0, "no parameter with a value is called "},
    };
    ExpectTakenOrRefused(cases);
}

// Every kind of value is read by one rule: spaces and tabs around a number, an item's text or a
// colour's part are ignored; an empty part, a trailing separator and a number that is not
// decimal are refused. Names are matched as given.
TEST_F(ParamText, SpacesAndSeparatorsByOneRule) {
    const double orange = 255 * 65536.0 + 128 * 256.0;
    const TextCase cases[] = {
        {"Radius", " 100", PARAM_RADIUS, 100, ""},
        {"Radius", "100 ", PARAM_RADIUS, 100, ""},
        {"Radius", "\t+1e2\t", PARAM_RADIUS, 100, ""},
        {"Radius", ".5", PARAM_RADIUS, 0.5, ""},
        {"Radius", "0x10", -1, 0, "Radius (23) takes 0 to 2000, not \"0x10\""},
        {"Radius", "1 00", -1, 0, "Radius (23) takes 0 to 2000, not \"1 00\""},
        {"Radius", "", -1, 0, "Radius (23) takes 0 to 2000, not \"\""},
        {"Radius", "1e", -1, 0, "Radius (23) takes 0 to 2000, not \"1e\""},
        {"Radius",
         "\xC2\xA0"
         "100",
         -1, 0,
         "Radius (23) takes 0 to 2000, not \"\xC2\xA0"
         "100\""},
        {"Radius ", "100", -1, 0, "no parameter with a value is called Radius "},
        {"Color", " 255, 128, 0", PARAM_COLOR, orange, ""},
        {"Color", "255 ,128,0", PARAM_COLOR, orange, ""},
        {"Color", "255 , 128 , 0 ", PARAM_COLOR, orange, ""},
        {"Color", "255,0,0,", -1, 0,
         "Color (82) takes R,G,B with whole numbers 0 to 255, not \"255,0,0,\""},
        {"Color", "255,,0", -1, 0,
         "Color (82) takes R,G,B with whole numbers 0 to 255, not \"255,,0\""},
        {"Color", "255,0", -1, 0,
         "Color (82) takes R,G,B with whole numbers 0 to 255, not \"255,0\""},
        {"Tint Mode", " Duocolor ", PARAM_TINT_MODE, TINT_MODE_MULTI, ""},
        {"Tint Mode", " 3\t", PARAM_TINT_MODE, TINT_MODE_SINGLE, ""},
        {"Tint Mode", "Duo color", -1, 0,
         "Tint Mode (80) takes a whole item number 1 to 4 other than the separator 2, or an "
         "item's text, not \"Duo color\""},
        {"Unmult", " off ", PARAM_UNMULT, 0, ""},
        {"Unmult", "o n", -1, 0, "Unmult (117) takes on or off, not \"o n\""},
    };
    ExpectTakenOrRefused(cases);
}

// A parameter is found by the name the panel shows now and by the name it was registered with;
// a name the panel no longer shows is refused.
TEST_F(ParamText, NamesThePanelShowsAndRegisteredNames) {
    struct NameCase {
        A_long tint_mode;
        const char* name;
        bool taken;
    };
    const NameCase cases[] = {
        {TINT_MODE_MULTI, "Color Inner", true},   {TINT_MODE_MULTI, "Color", true},
        {TINT_MODE_NONE, "Color Inner", true},    {TINT_MODE_SINGLE, "Color", true},
        {TINT_MODE_SINGLE, "Color Inner", false},
    };
    A_u_char blue = 0;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in tint mode " + std::to_string(c.tint_mode));
        ASSERT_TRUE(h().params().SetValue(PARAM_TINT_MODE, c.tint_mode));
        ASSERT_EQ(h().Send(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
        ++blue;
        const std::string value = "0,0," + std::to_string(blue);
        std::string why;
        EXPECT_EQ(tool::SetParamFromText(h().params(), c.name, value, &why), c.taken) << why;
        EXPECT_EQ(h().params().at(PARAM_COLOR).u.cd.value.blue == blue, c.taken);
        if (!c.taken) {
            EXPECT_EQ(why, std::string("no parameter with a value is called ") + c.name);
        }
    }
}

}  // namespace
