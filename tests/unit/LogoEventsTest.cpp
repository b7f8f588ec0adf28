// The logo control's event routines called directly, and the embedded logo image.
#include <gtest/gtest.h>

#include <algorithm>

#include "logo/LogoEvents.h"
#include "logo/LogoImage.h"

namespace {

// Builds a control-area event with the given type, index and incoming flags; every other field
// stays zeroed.
PF_EventExtra Event(PF_EventType type, PF_ParamIndex index, PF_EventOutFlags flags) {
    PF_EventExtra extra{};
    extra.e_type = type;
    extra.effect_win.index = index;
    extra.effect_win.area = PF_EA_CONTROL;
    extra.evt_out_flags = flags;
    return extra;
}

// The flag values include 0 and −1 (all bits set). In every case the result is exactly
// PF_EO_HANDLED_EVENT. The four null arguments show only the extra is used, and the type and index
// come through unchanged.
TEST(MarkDrawHandled, ReplacesTheWholeFlagWordAndNeedsNothingElse) {
    for (const PF_EventOutFlags before : {0, 1, 2, 0xF6, -1}) {
        PF_EventExtra extra = Event(PF_Event_DRAW, 3, before);
        const PF_EventExtra untouched = extra;
        EXPECT_EQ(MarkDrawHandled(nullptr, nullptr, nullptr, nullptr, &extra), PF_Err_NONE);
        EXPECT_EQ(extra.evt_out_flags, PF_EO_HANDLED_EVENT) << before;
        EXPECT_EQ(extra.effect_win.index, untouched.effect_win.index);
        EXPECT_EQ(extra.e_type, untouched.e_type);
    }
}

// Zeroed in_data has no basic suite, so HandleEvent throws PF_Err_BAD_CALLBACK_PARAM for both
// event types and both indices. It leaves the event flags at 0x30, and out_data's flags and
// message stay empty.
TEST(HandleEvent, WithoutBasicSuiteThrows516BeforeLookingAtTheEvent) {
    PF_InData in_data{};
    PF_OutData out_data{};
    for (const PF_EventType type : {PF_Event_DRAW, PF_Event_DO_CLICK}) {
        for (const PF_ParamIndex index : {2, 7}) {
            PF_EventExtra extra = Event(type, index, 0x30);
            try {
                HandleEvent(&in_data, &out_data, nullptr, nullptr, &extra);
                ADD_FAILURE() << "no throw for " << type << " " << index;
            } catch (PF_Err err) {
                EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
            }
            EXPECT_EQ(extra.evt_out_flags, 0x30);
        }
    }
    EXPECT_EQ(out_data.out_flags, 0);
    EXPECT_EQ(out_data.return_msg[0], '\0');
}

TEST(LogoImage, IsStraightAlphaWithTransparentCorners) {
    // Pixels are four bytes each, rows are kLogoRowBytes apart, and byte 3 is alpha.
    const auto pixel = [](int x, int y) { return &kLogoPixels[y * kLogoRowBytes + x * 4]; };
    for (const auto& [x, y] : {std::pair{0, 0},
                               {kLogoWidth - 1, 0},
                               {0, kLogoHeight - 1},
                               {kLogoWidth - 1, kLogoHeight - 1}}) {
        EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
    }
    EXPECT_EQ(pixel(kLogoWidth / 2, kLogoHeight / 2)[3], 255);
    // A colour channel above its alpha cannot occur in premultiplied pixels.
    bool straight = false;
    // The loop stops at the first partly transparent pixel with a colour byte above its alpha;
    // finding one proves the data is straight alpha.
    for (int i = 0; i < kLogoImageBytes && !straight; i += 4) {
        const A_u_char* p = kLogoPixels + i;
        straight = p[3] > 0 && p[3] < 255 && std::max({p[0], p[1], p[2]}) > p[3];
    }
    EXPECT_TRUE(straight);
}

}  // namespace
