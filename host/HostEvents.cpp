/*
 * Builds a fresh PF_Context and PF_EventExtra for each event and sends them through the host as
 * PF_Cmd_EVENT. The effect draws through the context's drawing reference onto the window's canvas,
 * which keeps the result.
 */
#include "HostEvents.h"

namespace host {

namespace {

constexpr A_u_long kContextMagic = PF_FourCC("cntx");

}  // namespace

EventWindow::EventWindow(int width, int height) : canvas_(width, height, kPanelGrey) {}

EventResult EventWindow::Send(Host& host, const ControlEvent& event) {
    // Reset on every send, so nothing from an earlier event carries into the next.
    context_ = PF_Context{};
    context_.magic = kContextMagic;
    context_.w_type = event.window;
    context_.reserved_drawref = event.drawable ? canvas_.draw_ref() : nullptr;

    EventResult result{};
    PF_EventExtra& extra = result.extra;
    extra.contextH = &context_ptr_;
    extra.e_type = event.type;
    extra.effect_win.index = event.index;
    extra.effect_win.area = event.area;
    extra.effect_win.current_frame = event.frame;
    // The title sits left of the control on the same row.
    extra.effect_win.param_title_frame = {0, event.frame.top, event.frame.left, event.frame.bottom};
    extra.evt_out_flags = event.out_flags;
    if (event.type == PF_Event_DRAW) {
        extra.u.draw.update_rect = {0, 0, canvas_.width(), canvas_.height()};
    }
    result.err = host.Send(PF_Cmd_EVENT, &extra);
    return result;
}

}  // namespace host
