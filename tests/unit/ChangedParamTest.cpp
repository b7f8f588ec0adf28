// The answers to changed parameters and buttons, through EffectMain.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "frontend/SupportLinks.h"
#include "platform/Platform.h"
#include "support/PanelFixture.h"

namespace {

using testing_support::ReadFile;

// Fixture that swaps in a shell-open hook, so buttons that would open a page, folder or file only
// record "verb path" strings in opened_; TearDown removes the hook so it does not outlive the
// test.
class ChangedParam : public testing_support::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        // The verb and path come in as wide strings and are turned into UTF-8 joined by one space,
        // so an open of a path reads "open " + path, which is the form the support and log tests
        // compare against.
        platform::SetShellOpenHookForTesting(
            [this](const std::wstring& verb, const std::wstring& path) {
                opened_.push_back(platform::WideToUtf8(verb) + " " + platform::WideToUtf8(path));
            });
    }
    void TearDown() override { platform::SetShellOpenHookForTesting(nullptr); }

    // Dispatches a change of the parameter at index and fails the test on any error, returning
    // only the indices the change reported as modified; tests that expect an error call Change
    // directly to read answer.err.
    std::vector<int> Changed(int index) {
        const host::ChangeAnswer answer = Change(index);
        EXPECT_EQ(answer.err, PF_Err_NONE);
        return answer.changed;
    }
    // The reply text handed back to the host; the error-log tests clear it between presses by
    // writing a NUL into its first byte.
    std::string Message() { return out().return_msg; }
    // Undo events the host utility recorded, a "start <name>" followed by "end" for each group
    // opened.
    const std::vector<std::string>& Undo() { return h().utility().undo_events; }
    PF_Pixel Color(int index) { return params().at(index).u.cd.value; }

    // Shell opens in the order they were asked for.
    std::vector<std::string> opened_;
};

// PF_Pixel has no equality of its own, so this compares all four channels, and colour checks use
// it inside EXPECT_TRUE.
bool operator==(const PF_Pixel& a, const PF_Pixel& b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Setting the main preset to High copies it to the iris preset and reports only the iris index;
// Custom copies nothing, so the iris popup keeps High; the iris popup copies back the same way. No
// sync opens an undo group or pushes a UI update.
TEST_F(ChangedParam, QualityPresetsKeptInStep) {
    Set(PARAM_QUALITY_PRESET, QUALITY_PRESET_HIGH);
    EXPECT_EQ(Changed(PARAM_QUALITY_PRESET), std::vector<int>{PARAM_QUALITY_PRESET_IRIS});
    EXPECT_EQ(Popup(PARAM_QUALITY_PRESET_IRIS), QUALITY_PRESET_HIGH);

    Set(PARAM_QUALITY_PRESET, QUALITY_PRESET_CUSTOM);
    EXPECT_TRUE(Changed(PARAM_QUALITY_PRESET).empty());
    EXPECT_EQ(Popup(PARAM_QUALITY_PRESET_IRIS), QUALITY_PRESET_HIGH);

    Set(PARAM_QUALITY_PRESET_IRIS, QUALITY_PRESET_EXTREME);
    EXPECT_EQ(Changed(PARAM_QUALITY_PRESET_IRIS), std::vector<int>{PARAM_QUALITY_PRESET});
    EXPECT_EQ(Popup(PARAM_QUALITY_PRESET), QUALITY_PRESET_EXTREME);
    EXPECT_TRUE(Undo().empty());
    EXPECT_TRUE(h().utility().pushes.empty());
    ExpectAllDisposed();
}

// The popup the glow mode shows is the source, whichever of the two changed.
TEST_F(ChangedParam, ViewsKeptInStep) {
    // Pairs of (exponential view, expected iris view); for example exponential 3 gives iris 1 and
    // exponential 4 gives iris 6.
    const std::pair<A_long, A_long> exponential_to_iris[] = {{1, 1}, {2, 2}, {3, 1},
                                                             {4, 6}, {5, 7}, {6, 8}};
    for (const auto& [from, to] : exponential_to_iris) {
        Set(PARAM_VIEW_EXPONENTIAL, from);
        EXPECT_EQ(Changed(PARAM_VIEW_EXPONENTIAL), std::vector<int>{PARAM_VIEW_LENS_IRIS});
        EXPECT_EQ(Popup(PARAM_VIEW_LENS_IRIS), to) << from;
    }
    // With Lens Iris selected the iris popup is the source, so although the change is sent for the
    // exponential index, the value is copied from iris to exponential and the exponential popup is
    // the one reported; iris views 3, 4 and 5 all give 1.
    Set(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS);
    const std::pair<A_long, A_long> iris_to_exponential[] = {{1, 1}, {2, 2}, {3, 1}, {4, 1},
                                                             {5, 1}, {6, 4}, {7, 5}, {8, 6}};
    for (const auto& [from, to] : iris_to_exponential) {
        Set(PARAM_VIEW_LENS_IRIS, from);
        EXPECT_EQ(Changed(PARAM_VIEW_EXPONENTIAL), std::vector<int>{PARAM_VIEW_EXPONENTIAL});
        EXPECT_EQ(Popup(PARAM_VIEW_EXPONENTIAL), to) << from;
    }
    // 6 + 8 = 14 syncs, each an undo group of one start and one end, so 28 events.
    ASSERT_EQ(Undo().size(), 2u * 14);
    EXPECT_EQ(Undo()[0], "start Orvane Change View");
    EXPECT_EQ(Undo()[1], "end");
    ExpectAllDisposed();
}

// Each press moves every amount one channel on: red goes to green, green to blue and blue to red.
// Starting from 80, 100, 120 the presses give 120, 80, 100, then 100, 120, 80, and the third press
// is back at the start.
TEST_F(ChangedParam, ShuffleThreeTimesRound) {
    const double expected[][3] = {{120, 80, 100}, {100, 120, 80}, {80, 100, 120}};
    for (const auto& values : expected) {
        EXPECT_EQ(
            Changed(PARAM_SHUFFLE_CHANNELS),
            (std::vector<int>{PARAM_MULTIPLY_RED, PARAM_MULTIPLY_GREEN, PARAM_MULTIPLY_BLUE}));
        EXPECT_EQ(Float(PARAM_MULTIPLY_RED), values[0]);
        EXPECT_EQ(Float(PARAM_MULTIPLY_GREEN), values[1]);
        EXPECT_EQ(Float(PARAM_MULTIPLY_BLUE), values[2]);
    }
    EXPECT_EQ(Undo().front(), "start Orvane Shuffle Aberration Amounts");
    // Each amount goes through a 32-bit float on its way round.
    Set(PARAM_MULTIPLY_BLUE, 0.1);
    // The press moves blue into red; 0.1 as a double differs from 0.1f widened to double, so an
    // exact match shows the narrowing took place.
    Changed(PARAM_SHUFFLE_CHANNELS);
    EXPECT_EQ(Float(PARAM_MULTIPLY_RED), static_cast<double>(0.1f));
}

// From the defaults the two colours trade places through stream writes, outer first and then
// inner, so the answer lists no changed index. PF_Pixel is alpha, red, green, blue.
TEST_F(ChangedParam, SwapDefaultColors) {
    EXPECT_TRUE(Changed(PARAM_SWAP_COLORS).empty());
    EXPECT_TRUE(Color(PARAM_COLOR) == (PF_Pixel{255, 255, 128, 0}));
    EXPECT_TRUE(Color(PARAM_COLOR_OUTER) == (PF_Pixel{255, 255, 0, 0}));
    EXPECT_EQ(Undo(), (std::vector<std::string>{"start Orvane Swap Colors", "end"}));
    ASSERT_EQ(h().streams().writes.size(), 2u);
    EXPECT_EQ(h().streams().writes[0].index, PARAM_COLOR_OUTER);
    EXPECT_EQ(h().streams().writes[1].index, PARAM_COLOR);
    ExpectAllDisposed();
}

// A reset button, the undo group name it must open, and the inclusive range of parameter indices
// it restores and pushes.
struct ResetCase {
    int button;
    const char* undo_name;
    int first, last;
};

// Every value of the pushed range back to its registered default; the layers and Half Float
// keep theirs.
TEST_F(ChangedParam, ResetsPutDefaultsBackAndPushTheirRange) {
    // The ranges are literal indices (89 to 90 is the two tone-mapping values), so a parameter
    // inserted into the layout shifts them and these rows must follow.
    const ResetCase cases[] = {
        {PARAM_RESET_MAIN, "Orvane Reset Main", 21, 24},
        {PARAM_RESET_INPUT, "Orvane Reset Input", 28, 39},
        {PARAM_RESET_IRIS, "Orvane Reset Iris", 43, 50},
        {PARAM_RESET_GAMMA, "Orvane Reset Gamma", 57, 59},
        {PARAM_RESET_ASPECT_RATIO, "Orvane Reset Aspect Ratio", 63, 65},
        {PARAM_RESET_ABERRATION, "Orvane Reset Chromatic Aberration", 69, 75},
        {PARAM_RESET_TINT, "Orvane Reset Tint", 80, 85},
        {PARAM_RESET_TONE_MAPPING, "Orvane Reset Tone Mapping", 89, 90},
        {PARAM_RESET_LENS_DIRT, "Orvane Reset Lens Dirt Texture", 95, 99},
        {PARAM_RESET_QUALITY, "Orvane Reset Quality", 104, 111},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.undo_name);
        // Clears the pushes and undo events so each case checks only its own.
        h().utility().Clear();
        // Moves each value off its default by type: sliders +1, popups to whichever of 1 and 2 is
        // not the default, checkboxes flipped, angles +65536 (one unit in 16.16 fixed point),
        // colours to alpha 7 with channels 1, 2, 3; other types such as layers are left as they
        // are.
        for (int i = c.first; i <= c.last; ++i) {
            PF_ParamDef& def = params().at(i);
            switch (def.param_type) {
                case PF_Param_FLOAT_SLIDER:
                    def.u.fs_d.value = def.u.fs_d.dephault + 1;
                    break;
                case PF_Param_POPUP:
                    def.u.pd.value = def.u.pd.dephault == 1 ? 2 : 1;
                    break;
                case PF_Param_CHECKBOX:
                    def.u.bd.value = def.u.bd.dephault ? 0 : 1;
                    break;
                case PF_Param_SLIDER:
                    def.u.sd.value = def.u.sd.dephault + 1;
                    break;
                case PF_Param_ANGLE:
                    def.u.ad.value = def.u.ad.dephault + 65536;
                    break;
                case PF_Param_COLOR:
                    def.u.cd.value = {7, 1, 2, 3};
                    break;
                default:
                    break;
            }
        }
        // Both the reported change list and the UI pushes must be exactly the range, in ascending
        // order.
        const std::vector<int> changed = Changed(c.button);
        std::vector<int> range;
        std::vector<int> pushed;
        for (int i = c.first; i <= c.last; ++i) {
            range.push_back(i);
        }
        for (const host::PushedDef& push : h().utility().pushes) {
            pushed.push_back(push.index);
        }
        EXPECT_EQ(changed, range);
        EXPECT_EQ(pushed, range);
        EXPECT_EQ(Undo(), (std::vector<std::string>{std::string("start ") + c.undo_name, "end"}));
        for (int i = c.first; i <= c.last; ++i) {
            const PF_ParamDef& def = params().at(i);
            switch (def.param_type) {
                case PF_Param_FLOAT_SLIDER:
                    EXPECT_EQ(def.u.fs_d.value, def.u.fs_d.dephault) << i;
                    break;
                case PF_Param_POPUP:
                    EXPECT_EQ(def.u.pd.value, def.u.pd.dephault) << i;
                    break;
                case PF_Param_CHECKBOX:
                    // PARAM_HALF_FLOAT must read 0 after the reset, whatever its registered
                    // default.
                    EXPECT_EQ(def.u.bd.value, i == PARAM_HALF_FLOAT ? 0 : def.u.bd.dephault) << i;
                    break;
                case PF_Param_SLIDER:
                    EXPECT_EQ(def.u.sd.value, def.u.sd.dephault) << i;
                    break;
                case PF_Param_ANGLE:
                    EXPECT_EQ(def.u.ad.value, def.u.ad.dephault) << i;
                    break;
                case PF_Param_COLOR:
                    // Red, green and blue back; the user's alpha stays.
                    EXPECT_EQ(def.u.cd.value.alpha, 7) << i;
                    EXPECT_EQ(def.u.cd.value.red, def.u.cd.dephault.red) << i;
                    EXPECT_EQ(def.u.cd.value.green, def.u.cd.dephault.green) << i;
                    EXPECT_EQ(def.u.cd.value.blue, def.u.cd.dephault.blue) << i;
                    break;
                default:
                    break;
            }
        }
    }
    ExpectAllDisposed();
}

// A failed push stops the pushes, not the values; the undo group is still closed.
TEST_F(ChangedParam, FailedPushDuringReset) {
    // Mix is moved to 20 and every UI push fails: that code becomes the answer, yet both indices
    // are still reported, the mix is back at 100 and the undo group is closed.
    Set(PARAM_TONE_MAPPING_MIX, 20);
    h().faults().failing_callbacks["PF_UpdateParamUI"] = PF_Err_INVALID_CALLBACK;
    const host::ChangeAnswer answer = Change(PARAM_RESET_TONE_MAPPING);
    EXPECT_EQ(answer.err, PF_Err_INVALID_CALLBACK);
    EXPECT_EQ(answer.changed, (std::vector<int>{89, 90}));
    EXPECT_EQ(Float(PARAM_TONE_MAPPING_MIX), 100.0);
    EXPECT_EQ(Undo(), (std::vector<std::string>{"start Orvane Reset Tone Mapping", "end"}));
    ExpectAllDisposed();
}

// A failed undo start is returned as the answer, but the shuffle still writes all three amounts
// (red 120, the first rotation), and no undo event is recorded because no group was opened.
TEST_F(ChangedParam, FailedUndoStartStillWritesValues) {
    h().faults().failing_callbacks["AEGP_StartUndoGroup"] = PF_Err_INVALID_CALLBACK;
    const host::ChangeAnswer answer = Change(PARAM_SHUFFLE_CHANNELS);
    EXPECT_EQ(answer.err, PF_Err_INVALID_CALLBACK);
    EXPECT_EQ(answer.changed.size(), 3u);
    EXPECT_EQ(Float(PARAM_MULTIPLY_RED), 120.0);
    EXPECT_TRUE(Undo().empty());
    ExpectAllDisposed();
}

// Without an effect reference the preset sync reports no change and returns that error.
TEST_F(ChangedParam, NoEffectReferenceChangesNothing) {
    h().faults().failing_callbacks["AEGP_GetNewEffectForEffect"] = PF_Err_BAD_CALLBACK_PARAM;
    Set(PARAM_QUALITY_PRESET, QUALITY_PRESET_HIGH);
    const host::ChangeAnswer answer = Change(PARAM_QUALITY_PRESET);
    EXPECT_EQ(answer.err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(answer.changed.empty());
}

// A suite missing half-way through: its code is the result and nothing is left behind.
TEST_F(ChangedParam, MissingSuiteDisposesEverything) {
    // Without the stream suite the swap fails before any undo group; then, without the param utils
    // suite, the Tint reset fails too. ExpectAllDisposed checks that handles taken before each
    // failure were released.
    h().faults().missing_suites.insert(kAEGPStreamSuite);
    EXPECT_EQ(Change(PARAM_SWAP_COLORS).err, PF_Err_BAD_CALLBACK_PARAM);
    ExpectAllDisposed();
    EXPECT_TRUE(Undo().empty());

    h().faults().missing_suites = {kPFParamUtilsSuite};
    EXPECT_EQ(Change(PARAM_RESET_TINT).err, PF_Err_BAD_CALLBACK_PARAM);
    ExpectAllDisposed();
}

// The gamma is printed with two decimals, and each case clears the recorded scripts first, so each
// press must run exactly one alert.
TEST_F(ChangedParam, GammaInfoScript) {
    const std::pair<float, const char*> cases[] = {
        {2.2f, "alert(\"Scene Gamma: 2.20\\nGamma correction will be applied\");"},
        {1.0f, "alert(\"Scene Gamma: 1.00\\nGamma correction won't be applied\");"},
        // The renderer corrects only above 1.01, and the alert says so.
        {1.005f, "alert(\"Scene Gamma: 1.00\\nGamma correction won't be applied\");"},
        {1.02f, "alert(\"Scene Gamma: 1.02\\nGamma correction will be applied\");"},
    };
    for (const auto& [gamma, script] : cases) {
        h().utility().Clear();
        h().color().working_space_gamma = gamma;
        Changed(PARAM_GAMMA_INFO);
        EXPECT_EQ(h().utility().scripts, std::vector<std::string>{script});
    }
    h().utility().Clear();
    // With no working-space gamma the press fails and runs no alert.
    h().color().working_space_gamma.reset();
    EXPECT_NE(Change(PARAM_GAMMA_INFO).err, PF_Err_NONE);
    EXPECT_TRUE(h().utility().scripts.empty());
    ExpectAllDisposed();
}

// While the old checkbox is 0 the press reports nothing; once it is 1 the press clears it and
// reports its index.
TEST_F(ChangedParam, AutoDetectGammaClearsTheOldCheckbox) {
    EXPECT_TRUE(Changed(PARAM_AUTO_DETECT_GAMMA).empty());
    Set(PARAM_DEPRECATED_GAMMA_CORRECTION, 1);
    EXPECT_EQ(Changed(PARAM_AUTO_DETECT_GAMMA),
              std::vector<int>{PARAM_DEPRECATED_GAMMA_CORRECTION});
    EXPECT_EQ(params().at(PARAM_DEPRECATED_GAMMA_CORRECTION).u.bd.value, 0);
}

// Each support button opens its own page with the verb "open", in the order pressed.
TEST_F(ChangedParam, SupportButtonsOpenTheirPages) {
    Changed(PARAM_PRODUCT_PAGE);
    Changed(PARAM_FREE_PLUGINS);
    Changed(PARAM_GET_SUPPORT);
    EXPECT_EQ(opened_, (std::vector<std::string>{std::string("open ") + kProductPageUrl,
                                                 std::string("open ") + kFreePluginsUrl,
                                                 std::string("open ") + kSupportPageUrl}));
}

TEST_F(ChangedParam, OpenLogDirectory) {
    Changed(PARAM_OPEN_LOG_DIRECTORY);
    EXPECT_EQ(opened_, std::vector<std::string>{"open " + data_home_.LogFolder()});
}

// With no log file nothing is opened, the reply names the path searched, and the search creates no
// file; once a file exists it is opened and the reply stays empty.
TEST_F(ChangedParam, OpenErrorLog) {
    Changed(PARAM_OPEN_ERROR_LOG);
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(Message(), "No errors reported. Searched: " + data_home_.LogFile());
    EXPECT_FALSE(std::filesystem::exists(data_home_.LogFile()));

    std::ofstream(data_home_.LogFile()) << "x";
    // Clears the reply so the second check sees only what the second press writes.
    out().return_msg[0] = '\0';
    Changed(PARAM_OPEN_ERROR_LOG);
    EXPECT_EQ(opened_, std::vector<std::string>{"open " + data_home_.LogFile()});
    EXPECT_EQ(Message(), "");
}

// Only a regular file goes to the shell.
TEST_F(ChangedParam, OpenErrorLogRefusesAFolder) {
    // A folder at the log path is answered like a missing file.
    std::filesystem::create_directories(data_home_.LogFile());
    Changed(PARAM_OPEN_ERROR_LOG);
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(Message(), "No errors reported. Searched: " + data_home_.LogFile());
}

// The path in the reply stays UTF-8.
TEST_F(ChangedParam, OpenErrorLogReplyKeepsUtf8) {
    // A home folder with non-ASCII UTF-8 bytes, set through XDG_DATA_HOME; the reply must carry it
    // byte for byte, followed by the log's folder and file name.
    const std::string home = data_home_.root() + "/Zo\xC3\xAB \xE6\x97\xA5";
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    Changed(PARAM_OPEN_ERROR_LOG);
    EXPECT_EQ(Message(), "No errors reported. Searched: " + home + "/Vantrel/orvane_error_log.txt");
}

// Each press appends a line ending in ": Test Error" and CRLF; once the log is read-only (0444)
// the press cannot open it, reports the failure in the reply and leaves the content unchanged.
TEST_F(ChangedParam, CreateTestError) {
    Changed(PARAM_CREATE_TEST_ERROR);
    EXPECT_EQ(Message(), "");
    const std::string text = ReadFile(data_home_.LogFile());
    EXPECT_NE(text.find(": Test Error\r\n"), std::string::npos);

    chmod(data_home_.LogFile().c_str(), 0444);
    Changed(PARAM_CREATE_TEST_ERROR);
    EXPECT_EQ(Message(), "Failed to open log file: " + data_home_.LogFile());
    EXPECT_EQ(ReadFile(data_home_.LogFile()), text);
}

}  // namespace
