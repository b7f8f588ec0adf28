// User-interface events of the effect's custom controls: the host lays out the Effect Controls
// panel, gives each event a window with a drawing reference onto a canvas, and sends the event
// through EffectMain.
#pragma once

#include <memory>

#include "Host.h"
#include "HostDrawbot.h"

namespace host {

// The panel the stand-in host shows: wide enough for the 192 x 100 custom control at its frame.
constexpr int kPanelWidth = 240;
constexpr int kPanelHeight = 160;
constexpr double kPanelGrey = 0.16;

// One event as the host would send it for a parameter's row of the panel.
struct ControlEvent {
    PF_EventType type = PF_Event_DRAW;
    PF_WindowType window = PF_Window_EFFECT;
    PF_ParamIndex index = 2;
    PF_EffectArea area = PF_EA_CONTROL;
    PF_Rect frame = {10, 30, 10 + 192, 30 + 100};  // the control, in panel coordinates
    PF_EventOutFlags out_flags = PF_EO_NONE;       // what the host left in the word
    bool drawable = true;                          // false: the window offers no drawing reference
};

struct EventResult {
    PF_Err err;
    PF_EventExtra extra;  // as the effect left it
};

// A window that receives events and keeps what the effect drew into it.
class EventWindow {
  public:
    explicit EventWindow(int width = kPanelWidth, int height = kPanelHeight);

    EventResult Send(Host& host, const ControlEvent& event);
    DrawbotCanvas& canvas() { return canvas_; }
    const DrawbotCanvas& canvas() const { return canvas_; }

  private:
    DrawbotCanvas canvas_;
    PF_Context context_{};
    PF_Context* context_ptr_ = &context_;
};

}  // namespace host
