/*
 * Runs parameter setup in the test host and checks what it registers against the expected table:
 * each definition is turned into the same words the table uses (type, defaults, label), and its
 * value and leftover fields are checked separately. The fixture can give a command global data
 * holding a render record, which the run-time names are read from, and it disposes every handle it
 * made after each test. Injected faults show how setup behaves when adding a parameter or
 * registering the control fails. A last test checks that each named popup value picks its item by
 * position.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "host/HostSuites.h"
#include "render/RenderData.h"
#include "support/ExpectedParams.h"
#include "support/HostFixture.h"

namespace {

using testing_support::HostTest;

// The format attribute lets the compiler check each call's arguments against its format string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 256-byte buffer; vsnprintf cuts longer text at 255 characters and still ends it
// with a terminator, so the return never overruns.
std::string Printf(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Gives the words of the expected table's type column; an unknown type shows its number, so a
// mismatch says what was registered.
std::string TypeName(PF_ParamType type) {
    switch (type) {
        case PF_Param_LAYER:
            return "layer";
        case PF_Param_SLIDER:
            return "slider";
        case PF_Param_ANGLE:
            return "angle";
        case PF_Param_CHECKBOX:
            return "checkbox";
        case PF_Param_COLOR:
            return "color";
        case PF_Param_POPUP:
            return "popup";
        case PF_Param_NO_DATA:
            return "no data";
        case PF_Param_FLOAT_SLIDER:
            return "float slider";
        case PF_Param_GROUP_START:
            return "group start";
        case PF_Param_GROUP_END:
            return "group end";
        case PF_Param_BUTTON:
            return "button";
        default:
            return "type " + std::to_string(type);
    }
}

// The default and ranges of a definition, worded as the expected table words them.
std::string DescribeDefaults(const PF_ParamDef& def) {
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            // Only the exact percent flag or no flag at all is named; any other flag, alone or
            // combined, reads as "odd display" and fails the row.
            return Printf("%g; valid %g to %g; slider %g to %g; precision %d; %s", u.fs_d.dephault,
                          u.fs_d.valid_min, u.fs_d.valid_max, u.fs_d.slider_min, u.fs_d.slider_max,
                          u.fs_d.precision,
                          u.fs_d.display_flags == PF_ValueDisplayFlag_PERCENT ? "percent"
                          : u.fs_d.display_flags == 0                         ? "plain"
                                                                              : "odd display");
        case PF_Param_SLIDER:
            return Printf("%d; valid %d to %d; slider %d to %d", u.sd.dephault, u.sd.valid_min,
                          u.sd.valid_max, u.sd.slider_min, u.sd.slider_max);
        case PF_Param_POPUP:
            return Printf("%d of %d", u.pd.dephault, u.pd.num_choices);
        case PF_Param_CHECKBOX:
            // A checkbox default other than exactly 1 or 0 reads as "odd", so it cannot match any
            // row.
            return u.bd.dephault == 1 ? "on (1)" : u.bd.dephault == 0 ? "off (0)" : "odd";
        case PF_Param_COLOR:
            return Printf("alpha %d, red %d, green %d, blue %d", u.cd.dephault.alpha,
                          u.cd.dephault.red, u.cd.dephault.green, u.cd.dephault.blue);
        case PF_Param_ANGLE:
            // The angle default is fixed point with 16 fraction bits, so 5898240 / 65536 prints
            // "90 degrees".
            return Printf("%g degrees", u.ad.dephault / 65536.0);
        case PF_Param_LAYER:
            return u.ld.dephault == 0    ? "NONE (0)"
                   : u.ld.dephault == -1 ? "MYSELF (-1)"
                                         : "layer " + std::to_string(u.ld.dephault);
        case PF_Param_NO_DATA:
            // A no-data row is described by its UI size instead of a default, which is why only
            // no-data rows may have a non-zero width and height below.
            return Printf("ui_width %d, ui_height %d", def.ui_width, def.ui_height);
        default:
            // Group starts, group ends and buttons have nothing here, so their defaults column is
            // empty.
            return "";
    }
}

// The text a button or checkbox shows; other types have no label. A checkbox tells a null pointer
// from an empty string, a button only null from text.
std::string Label(const PF_ParamDef& def) {
    if (def.param_type == PF_Param_BUTTON) {
        return def.u.button_d.namesptr == nullptr ? "(null)" : def.u.button_d.namesptr;
    }
    if (def.param_type == PF_Param_CHECKBOX) {
        const char* text = def.u.bd.nameptr;
        return text == nullptr ? "(null)" : text[0] == '\0' ? "(empty)" : text;
    }
    return "";
}

// What a row says beyond its columns: the value starts at the default and nothing else is set.
void ExpectValueIsDefaultAndRestClear(int index, const PF_ParamDef& def) {
    SCOPED_TRACE("index " + std::to_string(index));
    const PF_ParamDefUnion& u = def.u;
    EXPECT_EQ(def.unused, 0);
    // Width and height of a no-data parameter are already compared through its defaults column.
    if (def.param_type != PF_Param_NO_DATA) {
        EXPECT_EQ(def.ui_width, 0);
        EXPECT_EQ(def.ui_height, 0);
    }
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            // The value is a double but the default is a float, so the value must equal the float
            // widened: a default of 0.1 must hold 0.1f's double, not 0.1.
            EXPECT_EQ(u.fs_d.value, static_cast<double>(u.fs_d.dephault));
            // Compared within a few units in the last place, not bit for bit.
            EXPECT_FLOAT_EQ(u.fs_d.curve_tolerance, 0.05f);
            EXPECT_EQ(u.fs_d.phase, 0.0);
            EXPECT_EQ(u.fs_d.fs_flags, 0u);
            EXPECT_EQ(u.fs_d.exponent, 0.0f);
            EXPECT_STREQ(u.fs_d.value_desc, "");
            break;
        case PF_Param_SLIDER:
            EXPECT_EQ(u.sd.value, u.sd.dephault);
            EXPECT_STREQ(u.sd.value_str, "");
            EXPECT_STREQ(u.sd.value_desc, "");
            break;
        case PF_Param_POPUP:
            EXPECT_EQ(u.pd.value, u.pd.dephault);
            break;
        case PF_Param_CHECKBOX:
            EXPECT_EQ(u.bd.value, u.bd.dephault);
            break;
        case PF_Param_BUTTON:
            EXPECT_EQ(u.button_d.value, 0);
            break;
        case PF_Param_COLOR:
            // Compares all four channels byte for byte in one go.
            EXPECT_EQ(std::memcmp(&u.cd.value, &u.cd.dephault, sizeof(PF_Pixel)), 0);
            break;
        case PF_Param_ANGLE:
            // The angle's value and valid range must be 0 whatever its default is.
            EXPECT_EQ(u.ad.value, 0);
            EXPECT_EQ(u.ad.valid_min, 0);
            EXPECT_EQ(u.ad.valid_max, 0);
            break;
        default:
            break;
    }
}

class ParamsSetupTest : public HostTest {
  protected:
    // A global handle holding a render record, as global setup leaves it.
    PF_Handle MakeGlobalData(const std::string& gl_version, const std::string& gl_renderer) {
        const PF_HandleSuite1& suite = host::HandleSuite();
        // Sized for one render record, the data global setup would leave.
        PF_Handle handle = suite.host_new_handle(sizeof(RenderData));
        auto* data = static_cast<RenderData*>(suite.host_lock_handle(handle));
        // snprintf cuts a string to the field's size less one and always terminates it, like the
        // copy setup itself reads.
        std::snprintf(data->gl_version, sizeof(data->gl_version), "%s", gl_version.c_str());
        std::snprintf(data->gl_renderer, sizeof(data->gl_renderer), "%s", gl_renderer.c_str());
        // Kept so TearDown can dispose every handle made, whichever case made it.
        handles_.push_back(handle);
        return handle;
    }
    void UseGlobalData(PF_Handle handle) {
        // Runs before each sent command and puts the same handle in both in and out data; a null
        // handle sends the command with no global data.
        h().before_command = [handle](PF_InData& in, PF_OutData& out) {
            in.global_data = handle;
            out.global_data = handle;
        };
    }
    void TearDown() override {
        // Handles are disposed before the base teardown, while the host's handle suite is still
        // there.
        for (PF_Handle handle : handles_) {
            host::HandleSuite().host_dispose_handle(handle);
        }
        HostTest::TearDown();
    }
    std::string Name(int index) { return h().params().at(index).name; }

    std::vector<PF_Handle> handles_;
};

TEST_F(ParamsSetupTest, HostHoldsTheWholeTable) {
    ASSERT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    // The count the plugin reports, the count the host holds, the expected table and PARAM_COUNT
    // must all agree on 159.
    EXPECT_EQ(h().out_data().num_params, 159);
    ASSERT_EQ(h().params().count(), 159);
    ASSERT_EQ(std::size(testing_support::kExpectedParams), 159u);
    EXPECT_EQ(PARAM_COUNT, 159);
    for (const auto& row : testing_support::kExpectedParams) {
        SCOPED_TRACE("index " + std::to_string(row.index));
        ASSERT_LT(row.index, h().params().count());
        // Each row's constant must equal its index, so the enum and the order of registration
        // agree.
        EXPECT_EQ(row.constant, row.index);
        const PF_ParamDef& def = h().params().at(row.index);
        EXPECT_EQ(TypeName(def.param_type), row.type);
        // An empty name is written "(blank)" so the table can show it.
        EXPECT_EQ(def.name[0] == '\0' ? std::string("(blank)") : std::string(def.name), row.name);
        EXPECT_EQ(def.uu.id, row.id);
        EXPECT_EQ(DescribeDefaults(def), row.defaults);
        EXPECT_EQ(Label(def), row.label);
        EXPECT_EQ(def.ui_flags, row.ui_flags);
        EXPECT_EQ(def.flags, row.flags);
        ExpectValueIsDefaultAndRestClear(row.index, def);
        if (def.param_type == PF_Param_POPUP) {
            const auto list = testing_support::kExpectedPopupLists.find(row.index);
            ASSERT_NE(list, testing_support::kExpectedPopupLists.end());
            // The whole item list, separators included, must match text for text.
            EXPECT_STREQ(def.u.pd.namesptr, list->second.c_str());
        }
    }
}

TEST_F(ParamsSetupTest, RegistersTheControlsEventsRightAfterTheControl) {
    ASSERT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    ASSERT_TRUE(h().params().custom_ui().has_value());
    // A count of 3 means registration happened after the third addition and before the fourth.
    EXPECT_EQ(h().params().count_at_register_ui(), 3);  // the input, the group and the control
    PF_CustomUIInfo expected;
    // Zeroing the whole struct, padding too, makes the memcmp below require every field but events
    // to be zero.
    std::memset(&expected, 0, sizeof(expected));
    expected.events = PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;
    EXPECT_EQ(std::memcmp(&*h().params().custom_ui(), &expected, sizeof(expected)), 0);
}

TEST_F(ParamsSetupTest, RunTimeNames) {
    // 99 characters, far more than the 31 a name keeps.
    const std::string long_text(99, 'x');
    struct Case {
        PF_SpecVersion version;
        bool global;
        std::string gl_version, gl_renderer;
        std::string host_name, renderer_name, version_name;
    };
    // Without global data the renderer name is "NULL" and the version name empty; otherwise each
    // string is cut to 31 characters, so the 32-character renderer string loses its closing
    // bracket while the 30-character version string stays whole. A negative major version is
    // printed as it is.
    const Case cases[] = {
        {{13, 28}, false, "", "", "AE 13.28", "NULL", ""},
        {{14, 0},
         true,
         "4.5 (Core Profile) Mesa 23.2.1",
         "llvmpipe (LLVM 15.0.6, 256 bits)",
         "AE 14.0",
         "llvmpipe (LLVM 15.0.6, 256 bits",
         "4.5 (Core Profile) Mesa 23.2.1"},
        {{-2, 5}, true, "", "", "AE -2.5", "NULL", ""},
        {{13, 28},
         true,
         long_text,
         long_text,
         "AE 13.28",
         long_text.substr(0, 31),
         long_text.substr(0, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host_name + " / " + c.gl_renderer);
        h().in_data().version = c.version;
        // Each case gets its own handle; all are freed in TearDown.
        PF_Handle global = c.global ? MakeGlobalData(c.gl_version, c.gl_renderer) : nullptr;
        UseGlobalData(global);
        ASSERT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
        EXPECT_EQ(Name(PARAM_LOGO), "Orvane v1.0.2");
        EXPECT_EQ(Name(PARAM_PRODUCT_PAGE), c.host_name);
        EXPECT_EQ(Name(PARAM_FREE_PLUGINS), "OS Win 8.1 0");  // no ntdll to ask here
        EXPECT_EQ(Name(PARAM_GET_SUPPORT), c.renderer_name);
        EXPECT_EQ(Name(PARAM_GL_VERSION_GROUP), c.version_name);
    }
}

TEST_F(ParamsSetupTest, FailedAdditionStopsAtOnce) {
    struct Case {
        long failing_call;  // the n-th addition is index n
        bool ui_registered;
    };
    // The failing call n leaves indices 0 to n - 1 added; the control is registered only when the
    // failure comes after its third addition, so 40 and 158 register it and 1 and 2 do not.
    for (const Case c : {Case{40, true}, Case{2, false}, Case{1, false}, Case{158, true}}) {
        SCOPED_TRACE("failing index " + std::to_string(c.failing_call));
        host_.reset();  // one host at a time
        host_ = std::make_unique<host::Host>(ORVANE_MODULE_PATH);
        h().faults().failing_calls["add_param"][c.failing_call] = PF_Err_INVALID_CALLBACK;
        // num_params is preset to 7 so the check below shows that a failed setup leaves it
        // untouched.
        h().before_command = [](PF_InData&, PF_OutData& out) { out.num_params = 7; };
        EXPECT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_INVALID_CALLBACK);
        EXPECT_EQ(h().params().count(), c.failing_call);  // indices 0 to the one before
        EXPECT_EQ(h().out_data().num_params, 7);
        EXPECT_EQ(h().params().custom_ui().has_value(), c.ui_registered);
    }
    const std::vector<std::string> log = LogMessages();
    // Each of the four failed setups reports its error once.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "PF_Cmd_PARAMS_SETUP reported err code: PF_Err_INVALID_CALLBACK");
}

TEST_F(ParamsSetupTest, FailedControlRegistrationStillAddsEverything) {
    h().faults().failing_callbacks["register_ui"] = PF_Err_BAD_CALLBACK_PARAM;
    // The registration error is returned, yet every parameter is still added and the count
    // reported.
    EXPECT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(h().params().count(), 159);
    EXPECT_EQ(h().out_data().num_params, 159);
    // A parameter added after the failed registration still gets its own id.
    EXPECT_EQ(h().params().at(PARAM_DEPRECATED_GROUP_END).uu.id, 134);
    EXPECT_EQ(LogMessages(),
              std::vector<std::string>{
                  "PF_Cmd_PARAMS_SETUP reported err code: PF_Err_BAD_CALLBACK_PARAM"});
}

// Each named popup value is the position of its item in the list, separators counted.
TEST_F(ParamsSetupTest, PopupValuesNameTheirItems) {
    ASSERT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    struct Case {
        int index;
        int value;
        const char* item;
    };
    const Case cases[] = {
        {PARAM_GLOW_MODE, GLOW_MODE_EXPONENTIAL, "Exponential"},
        {PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS, "Lens Iris"},
        {PARAM_BLEND_MODE, BLEND_MODE_ADD, "Add"},
        {PARAM_DEPRECATED_BLEND_MODE, BLEND_MODE_SCREEN, "Screen"},
        {PARAM_MASK_MODE, MASK_MODE_LUMINANCE, "Luminance"},
        {PARAM_IRIS_SAMPLING_QUALITY, IRIS_SAMPLING_STANDARD, "Standard"},
        {PARAM_IRIS_SAMPLING_QUALITY, IRIS_SAMPLING_EXTREME, "Extreme"},
        {PARAM_ABERRATION_CHANNELS, ABERRATION_MODE_R_G, "Red & Green"},
        {PARAM_ABERRATION_CHANNELS, ABERRATION_MODE_G_B, "Green & Blue"},
        {PARAM_TINT_MODE, TINT_MODE_NONE, "Off"},
        {PARAM_TINT_MODE, TINT_MODE_BREAK, "(-"},
        {PARAM_TINT_MODE, TINT_MODE_SINGLE, "Monocolor"},
        {PARAM_TINT_MODE, TINT_MODE_MULTI, "Duocolor"},
        {PARAM_TINT_BLEND_MODE, TINT_BLEND_SOFT_LIGHT, "Soft Light"},
        {PARAM_TONE_MAPPING_OPERATION, TONEMAP_MODE_ACES_FILMIC, "ACES Filmic"},
        {PARAM_TONE_MAPPING_OPERATION, TONEMAP_MODE_HABLE, "Hable Filmic"},
        {PARAM_TONE_MAPPING_OPERATION, TONEMAP_MODE_REINHARD_2, "Reinhard 2"},
        {PARAM_TONE_MAPPING_OPERATION, TONEMAP_MODE_BREAK_2, "(-"},
        {PARAM_TONE_MAPPING_OPERATION, TONEMAP_MODE_CLAMP_CHROMA, "Clamp Chroma"},
        {PARAM_QUALITY_PRESET, QUALITY_PRESET_DRAFT, "Draft"},
        {PARAM_QUALITY_PRESET, QUALITY_PRESET_MEDIUM, "Medium"},
        {PARAM_QUALITY_PRESET, QUALITY_PRESET_BREAK, "(-"},
        {PARAM_QUALITY_PRESET, QUALITY_PRESET_CUSTOM, "Custom"},
        {PARAM_QUALITY_PRESET_IRIS, QUALITY_PRESET_EXTREME, "Extreme"},
        {PARAM_BUFFER_EXPANSION_MODE, BUFFER_EXPANSION_COMP_SIZE, "Comp Size"},
        {PARAM_VIEW_LENS_IRIS, VIEW_FINAL_RESULT, "Final Result"},
        {PARAM_VIEW_LENS_IRIS, VIEW_INPUT, "Glow Input"},
        {PARAM_VIEW_LENS_IRIS, VIEW_BREAK, "(-"},
        {PARAM_VIEW_LENS_IRIS, VIEW_IRIS, "View Iris"},
        {PARAM_VIEW_LENS_IRIS, VIEW_BREAK_2, "(-"},
        {PARAM_VIEW_LENS_IRIS, VIEW_LENS_DIRT_INPUT, "Lens Dirt Input"},
        {PARAM_VIEW_LENS_IRIS, VIEW_LENS_DIRT_MATTE, "Lens Dirt Matte"},
        {PARAM_VIEW_LENS_IRIS, VIEW_LENS_DIRT_MATTED, "Lens Dirt Matted"},
        {PARAM_VIEW_EXPONENTIAL, 6, "Lens Dirt Matted"},
        {PARAM_DEBUG_VIEW, DEBUG_VIEW_NONE, "None"},
        {PARAM_EDGE_BEHAVIOUR, EDGE_BEHAVIOUR_CLAMP_TO_EDGE, "Clamp to Edge"},
        {PARAM_EDGE_BEHAVIOUR, EDGE_BEHAVIOUR_NONE, "None"},
        {PARAM_RENDERER, RENDERER_METAL, "Metal"},
        {PARAM_THRESHOLD_MODE, THRESHOLD_MODE_LUMINANCE, "Luminance"},
        {PARAM_RENDER_QUALITY, RENDER_QUALITY_1X, "1x (8px) "},
        {PARAM_RENDER_QUALITY, RENDER_QUALITY_6X, "6x (256px)"},
        {PARAM_RENDER_QUALITY, RENDER_QUALITY_8X, "8x (1024px)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const std::string list = h().params().at(c.index).u.pd.namesptr;
        std::vector<std::string> items;
        // Splits the list at each bar; at the last item find gives npos and substr takes the rest,
        // so "Off|(-|Monocolor" gives three items, and an item keeps its spaces, like "1x (8px) ".
        for (size_t at = 0;;) {
            const size_t bar = list.find('|', at);
            items.push_back(list.substr(at, bar - at));
            if (bar == std::string::npos) {
                break;
            }
            at = bar + 1;
        }
        // Popup values count from 1, so value v names the item at position v - 1.
        ASSERT_GE(c.value, 1);
        ASSERT_LE(static_cast<size_t>(c.value), items.size());
        EXPECT_EQ(items[static_cast<size_t>(c.value) - 1], c.item);
    }
}

}  // namespace
