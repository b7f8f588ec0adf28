/*
 * Checks the host's parameter table after PARAMS_SETUP: a value set by index or display name is
 * what later commands read, setters answer false for unknown names, groups, out-of-range indices
 * and the wrong parameter type, and Add copies the texts it is given.
 */
#include <gtest/gtest.h>

#include "base/Params.h"
#include "support/HostFixture.h"

namespace {

using testing_support::HostTest;

// Later commands see the values a test sets, by index or by display name.
TEST_F(HostTest, ParameterValuesCanBeSetByIndexOrName) {
    ASSERT_EQ(h().Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    host::HostParams& p = h().params();
    EXPECT_TRUE(p.SetValue("Radius", 250.5));
    EXPECT_TRUE(p.SetValue(PARAM_GLOW_MODE, GLOW_MODE_LENS_IRIS));
    EXPECT_TRUE(p.SetValue("Iris Iterations", 4));
    EXPECT_TRUE(p.SetValue("Unmult", 0));
    EXPECT_TRUE(p.SetValue(PARAM_ASPECT_ANGLE, 90));
    EXPECT_TRUE(p.SetColor("Color Outer", PF_Pixel{255, 1, 2, 3}));
    EXPECT_TRUE(p.SetValue("View", VIEW_IRIS));  // the first of the two "View" popups

    PF_ParamDef** params = p.pointers();
    EXPECT_EQ(params[PARAM_RADIUS]->u.fs_d.value, 250.5);
    EXPECT_EQ(params[PARAM_RADIUS]->u.fs_d.dephault, 1000.0f);
    EXPECT_EQ(params[PARAM_GLOW_MODE]->u.pd.value, GLOW_MODE_LENS_IRIS);
    EXPECT_EQ(params[PARAM_IRIS_ITERATIONS]->u.sd.value, 4);
    EXPECT_EQ(params[PARAM_UNMULT]->u.bd.value, 0);
    // Angles are stored as 16.16 fixed point, so 90 degrees reads back as 90 << 16 = 5898240.
    EXPECT_EQ(params[PARAM_ASPECT_ANGLE]->u.ad.value, 90 << 16);
    EXPECT_EQ(params[PARAM_COLOR_OUTER]->u.cd.value.blue, 3);
    EXPECT_EQ(params[PARAM_VIEW_LENS_IRIS]->u.pd.value, VIEW_IRIS);
    // The second "View" popup keeps its own value, so a name reaches only the first parameter that
    // has it.
    EXPECT_EQ(params[PARAM_VIEW_EXPONENTIAL]->u.pd.value, VIEW_FINAL_RESULT);

    EXPECT_FALSE(p.SetValue("No Such Parameter", 1));
    EXPECT_FALSE(p.SetValue(PARAM_MAIN_GROUP, 1));
    EXPECT_FALSE(p.SetValue(PARAM_COUNT, 1));
    EXPECT_FALSE(p.SetColor(PARAM_RADIUS, PF_Pixel{}));
}

// The host keeps its own copy of every text a definition points at.
TEST_F(HostTest, AddedDefinitionsKeepTheirTextsInTheHost) {
    char list[] = "One|Two";
    PF_ParamDef def{};
    def.param_type = PF_Param_POPUP;
    def.u.pd.namesptr = list;
    def.u.pd.num_choices = 2;
    ASSERT_EQ(h().params().Add(-1, def), PF_Err_NONE);
    list[0] = 'X';
    EXPECT_STREQ(h().params().at(1).u.pd.namesptr, "One|Two");
    // One entry was there before the first Add, so the table now holds two: 5 is out of range,
    // while 2, the count itself, is accepted and makes three.
    EXPECT_EQ(h().params().Add(5, def), PF_Err_INVALID_INDEX);
    EXPECT_EQ(h().params().Add(2, def), PF_Err_NONE);
    EXPECT_EQ(h().params().count(), 3);
}

}  // namespace
