// The EVENT command through EffectMain: which events reach the logo drawing, which are marked
// handled, and how missing suites and failing host calls come back to the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/HostEvents.h"
#include "support/HostFixture.h"

namespace {

using Calls = std::vector<std::string>;

// Events arrive with these out flags already set, as a host would send them. An event the effect
// leaves to the host must come back with exactly these bits. A handled event comes back with
// PF_EO_HANDLED_EVENT alone, so the effect replaces the bits rather than adding to them.
constexpr PF_EventOutFlags kHostBits = 0xF0 | PF_EO_UPDATE_NOW;

// The canvas calls of a whole successful draw, in order. 1536 row bytes is 384 pixels times 4
// bytes. Under the half scale, drawing at (20, 60) puts the logo at (10, 30) on the canvas.
// Scaling by 2 afterwards gives the surface back unscaled.
const Calls kFullDraw = {
    "GetSupplier",
    "GetSurface",
    "NewImageFromBuffer 384x200 rowbytes 1536 layout 6",
    "Transform [0.5 0 0; 0 0.5 0; 0 0 0.5]",
    "DrawImage at (20, 60) alpha 1",
    "Transform [2 0 0; 0 2 0; 0 0 2]",
    "ReleaseObject",
};

// Each test gets its own event window. Tests that need a clean canvas for every case build a fresh
// EventWindow instead of using window_.
class LogoEventTest : public testing_support::HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        // The background is read before any event is sent, so any pixel that differs later was
        // drawn by the effect.
        background_ = window_.canvas().Pixel(0, 0);
    }

    host::EventResult Send(const host::ControlEvent& event) { return window_.Send(h(), event); }

    // The out flags are preset to kHostBits so a test can tell whether the effect touched them.
    host::ControlEvent Event(PF_EventType type, PF_ParamIndex index,
                             PF_WindowType window = PF_Window_EFFECT) const {
        host::ControlEvent event;
        event.type = type;
        event.index = index;
        event.window = window;
        event.out_flags = kHostBits;
        return event;
    }

    // This is true only if every pixel of the canvas still equals the background read in SetUp.
    bool PanelUntouched() const {
        const host::DrawbotCanvas& canvas = window_.canvas();
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                if (canvas.Pixel(x, y) != background_) {
                    return false;
                }
            }
        }
        return true;
    }

    // Names are added to the host's set of missing suites, so acquiring any of them fails; earlier
    // entries stay.
    void MissSuites(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            h().faults().missing_suites.insert(name);
        }
    }

    host::EventWindow window_;
    uint32_t background_ = 0;
};

const std::vector<std::string> kAllDrawingSuites = {kDRAWBOT_DrawSuite, kDRAWBOT_SupplierSuite,
                                                    kDRAWBOT_SurfaceSuite, kPFEffectCustomUISuite,
                                                    kPFHandleSuite};

// Only parameter 2 has a drawing. Draw events for any other index, including 0, negative and large
// ones, are marked handled without acquiring a suite, drawing or logging.
TEST_F(LogoEventTest, DrawEventsOfOtherParametersAreHandledWithoutAnySuite) {
    // With every drawing suite missing, any acquisition would fail the command.
    MissSuites(kAllDrawingSuites);
    for (const PF_WindowType window : {PF_Window_EFFECT, PF_Window_COMP, PF_Window_LAYER}) {
        for (const PF_ParamIndex index : {0, 1, 3, 158, -1}) {
            const host::EventResult r = Send(Event(PF_Event_DRAW, index, window));
            EXPECT_EQ(r.err, PF_Err_NONE) << window << " " << index;
            EXPECT_EQ(r.extra.evt_out_flags, PF_EO_HANDLED_EVENT) << window << " " << index;
        }
    }
    EXPECT_TRUE(window_.canvas().calls().empty());
    EXPECT_TRUE(PanelUntouched());
    EXPECT_EQ(h().outstanding_suites(), 0);
    EXPECT_TRUE(LogMessages().empty());
}

// Non-draw events are left alone even for parameter 2: the out flags come back exactly as the host
// set them, and nothing is acquired.
TEST_F(LogoEventTest, OtherEventTypesAreLeftToTheHost) {
    MissSuites(kAllDrawingSuites);
    const PF_EventType types[] = {
        PF_Event_NEW_CONTEXT, PF_Event_ACTIVATE,      PF_Event_DO_CLICK, PF_Event_DRAG,
        PF_Event_DEACTIVATE,  PF_Event_CLOSE_CONTEXT, PF_Event_IDLE,     PF_Event_ADJUST_CURSOR,
        PF_Event_KEYDOWN,     PF_Event_MOUSE_EXITED};
    for (const PF_EventType type : types) {
        for (const PF_ParamIndex index : {2, 5}) {
            const host::EventResult r = Send(Event(type, index));
            EXPECT_EQ(r.err, PF_Err_NONE) << type << " " << index;
            EXPECT_EQ(r.extra.evt_out_flags, kHostBits) << type << " " << index;
        }
    }
    EXPECT_TRUE(window_.canvas().calls().empty());
    EXPECT_EQ(h().outstanding_suites(), 0);
    EXPECT_TRUE(LogMessages().empty());
}

// Both effect and composition windows get the full drawing, each on a fresh canvas so the call
// list starts empty.
TEST_F(LogoEventTest, DrawEventOfTheLogoControlDrawsInAnyWindow) {
    for (const PF_WindowType window : {PF_Window_EFFECT, PF_Window_COMP}) {
        host::EventWindow fresh;
        const host::EventResult r = fresh.Send(h(), Event(PF_Event_DRAW, 2, window));
        EXPECT_EQ(r.err, PF_Err_NONE);
        EXPECT_EQ(r.extra.evt_out_flags, PF_EO_HANDLED_EVENT);
        EXPECT_EQ(fresh.canvas().calls(), kFullDraw);
        // The surface is handed back as it came, and nothing the effect made stays behind.
        EXPECT_EQ(fresh.canvas().Transform(), (std::vector<double>{1, 0, 0, 1, 0, 0}));
        // No image made for the draw is still alive on the canvas.
        EXPECT_EQ(fresh.canvas().live_images(), 0);
    }
    EXPECT_EQ(h().live_handles(), 0);
    EXPECT_EQ(h().outstanding_suites(), 0);
}

// For the title area the supplier and surface are fetched but nothing is drawn. No handle memory
// is needed, so the missing handle suite does not fail the event.
TEST_F(LogoEventTest, TitleAreaIsMarkedHandledWithNothingDrawn) {
    MissSuites({kPFHandleSuite});  // only the drawing itself needs memory
    host::ControlEvent event = Event(PF_Event_DRAW, 2);
    event.area = PF_EA_PARAM_TITLE;
    const host::EventResult r = Send(event);
    EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_EQ(r.extra.evt_out_flags, PF_EO_HANDLED_EVENT);
    EXPECT_EQ(window_.canvas().calls(), (Calls{"GetSupplier", "GetSurface"}));
    EXPECT_TRUE(PanelUntouched());
    EXPECT_EQ(h().outstanding_suites(), 0);
}

// Without a drawing reference the effect returns no error but does not mark the event handled, and
// makes no canvas calls.
TEST_F(LogoEventTest, WindowWithoutDrawingReferenceIsNotMarkedHandled) {
    host::ControlEvent event = Event(PF_Event_DRAW, 2);
    event.drawable = false;
    const host::EventResult r = Send(event);
    EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_EQ(r.extra.evt_out_flags, kHostBits);
    EXPECT_TRUE(window_.canvas().calls().empty());
    EXPECT_EQ(h().outstanding_suites(), 0);
}

// Without the basic suite every event fails, draw or not, logo parameter or not. Each failure
// writes one log line, so three events give three identical messages.
TEST_F(LogoEventTest, MissingBasicSuiteFailsEveryEventWith516) {
    h().faults().no_basic_suite = true;
    for (const auto& [type, index] : std::vector<std::pair<PF_EventType, PF_ParamIndex>>{
             {PF_Event_DRAW, 2}, {PF_Event_DO_CLICK, 2}, {PF_Event_DRAW, 5}}) {
        const host::EventResult r = Send(Event(type, index));
        EXPECT_EQ(r.err, PF_Err_BAD_CALLBACK_PARAM) << type << " " << index;
        EXPECT_EQ(r.extra.evt_out_flags, kHostBits) << type << " " << index;
    }
    EXPECT_TRUE(window_.canvas().calls().empty());
    EXPECT_EQ(LogMessages(), std::vector<std::string>(
                                 3, "PF_Cmd_EVENT reported err code: PF_Err_BAD_CALLBACK_PARAM"));
}

// "message" says whether return_msg is set and PF_OutFlag_DISPLAY_ERROR_MESSAGE is raised.
struct MissingSuiteCase {
    const char* suite;
    PF_Err err;
    bool message;  // the user is told that a suite is missing
};

// A missing drawing suite fails the draw with 13 and a message to the user. A missing custom UI or
// handle suite fails with PF_Err_BAD_CALLBACK_PARAM and no message. Either way every suite
// acquired is released and no handle remains.
TEST_F(LogoEventTest, MissingSuitesFailTheDrawAndReleaseTheOthers) {
    const MissingSuiteCase cases[] = {
        {kDRAWBOT_DrawSuite, 13, true},
        {kDRAWBOT_SupplierSuite, 13, true},
        {kDRAWBOT_SurfaceSuite, 13, true},
        {kPFEffectCustomUISuite, PF_Err_BAD_CALLBACK_PARAM, false},
        {kPFHandleSuite, PF_Err_BAD_CALLBACK_PARAM, false},
    };
    std::vector<std::string> expected_log;
    for (const MissingSuiteCase& c : cases) {
        // Assigning replaces the set, so exactly one suite is missing in each case.
        h().faults().missing_suites = {c.suite};
        const host::EventResult r = Send(Event(PF_Event_DRAW, 2));
        EXPECT_EQ(r.err, c.err) << c.suite;
        EXPECT_EQ(r.extra.evt_out_flags, kHostBits) << c.suite;
        EXPECT_EQ(h().outstanding_suites(), 0) << c.suite;
        EXPECT_EQ(h().live_handles(), 0) << c.suite;
        EXPECT_EQ(std::string(h().out_data().return_msg),
                  c.message ? "Not able to acquire AEFX Suite." : "")
            << c.suite;
        EXPECT_EQ((h().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0, c.message)
            << c.suite;
        // The logger has no name for 13, so it is logged as an unknown error code.
        expected_log.push_back(c.err == 13
                                   ? "PF_Cmd_EVENT reported err code: unknown error code of 13"
                                   : "PF_Cmd_EVENT reported err code: PF_Err_BAD_CALLBACK_PARAM");
    }
    EXPECT_TRUE(PanelUntouched());
    EXPECT_EQ(LogMessages(), expected_log);
}

// For each case: the host call made to fail, the error it returns, the canvas calls recorded up to
// and including the failure, and whether logo pixels reached the canvas.
struct FailingCallCase {
    const char* callback;
    PF_Err err;
    Calls calls;
    bool drawn;
};

// The error of the failing call reaches the host unchanged, and the event is left unhandled. Only
// a failing release leaves the logo drawn, since by then the draw is done.
TEST_F(LogoEventTest, FailingHostCallIsReturnedAndTheEventIsNotHandled) {
    const Calls kGot = {"GetSupplier", "GetSurface"};
    const Calls kMade = {"GetSupplier", "GetSurface",
                         "NewImageFromBuffer 384x200 rowbytes 1536 layout 6"};
    // This appends to a copy, leaving kMade and kGot untouched for the other cases.
    const auto with = [](Calls calls, const Calls& more) {
        calls.insert(calls.end(), more.begin(), more.end());
        return calls;
    };
    // The cases follow the draw path. A failing drawing reference stops before any canvas call,
    // and the handle calls fail after the surface is fetched but before the image is made.
    const FailingCallCase cases[] = {
        {"PF_GetDrawingReference", 515, {}, false},
        {"GetSupplier", 512, {"GetSupplier"}, false},
        {"GetSurface", 512, kGot, false},
        {"host_new_handle", PF_Err_OUT_OF_MEMORY, kGot, false},
        {"host_lock_handle", PF_Err_OUT_OF_MEMORY, kGot, false},
        {"NewImageFromBuffer", PF_Err_OUT_OF_MEMORY, kMade, false},
        {"Transform", 515, with(kMade, {kFullDraw[3], "ReleaseObject"}), false},
        // The half scale is taken back although the drawing failed.
        {"DrawImage", 515, with(kMade, {kFullDraw[3], kFullDraw[4], kFullDraw[5], kFullDraw[6]}),
         false},
        {"ReleaseObject", 512, kFullDraw, true},
    };
    std::vector<std::string> expected_log;
    for (const FailingCallCase& c : cases) {
        host::EventWindow window;
        // Assigning replaces the earlier case's failure, so only this callback fails.
        h().faults().failing_callbacks = {{c.callback, c.err}};
        const host::EventResult r = window.Send(h(), Event(PF_Event_DRAW, 2));
        EXPECT_EQ(r.err, c.err) << c.callback;
        EXPECT_EQ(r.extra.evt_out_flags, kHostBits) << c.callback;
        EXPECT_EQ(window.canvas().calls(), c.calls) << c.callback;
        EXPECT_EQ(window.canvas().Transform(), (std::vector<double>{1, 0, 0, 1, 0, 0}))
            << c.callback;
        // (60, 80) lies inside the 192 x 100 area the halved logo covers from (10, 30).
        EXPECT_EQ(window.canvas().Pixel(60, 80) != background_, c.drawn) << c.callback;
        // Every way out releases the image, also when the release reports a failure.
        EXPECT_EQ(window.canvas().live_images(), 0) << c.callback;
        EXPECT_EQ(h().live_handles(), 0) << c.callback;
        EXPECT_EQ(h().outstanding_suites(), 0) << c.callback;
        // Failing host calls never set a message for the user.
        EXPECT_EQ(h().out_data().return_msg[0], '\0') << c.callback;
        // Out-of-memory failures add no log line. 515 and 512 are logged by their names.
        if (c.err == 515) {
            expected_log.push_back("PF_Cmd_EVENT reported err code: PF_Err_INVALID_CALLBACK");
        } else if (c.err == 512) {
            expected_log.push_back(
                "PF_Cmd_EVENT reported err code: PF_Err_INTERNAL_STRUCT_DAMAGED");
        }
    }
    EXPECT_EQ(LogMessages(), expected_log);
}

}  // namespace
