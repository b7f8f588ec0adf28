/*
 * Checks the name lookups used when dispatching: ErrorName gives a host error code its SDK
 * spelling and turns any other code, including 1, 13 and negative ones, into "unknown error code
 * of N", while CommandName gives each command its SDK spelling.
 */
#include <gtest/gtest.h>

#include "frontend/Commands.h"

namespace {

TEST(DispatchNames, ErrorNamesAsTheHostSpellsThem) {
    const std::pair<PF_Err, const char*> cases[] = {
        {512, "PF_Err_INTERNAL_STRUCT_DAMAGED"}, {513, "PF_Err_INVALID_INDEX"},
        {514, "PF_Err_UNRECOGNIZED_PARAM_TYPE"}, {515, "PF_Err_INVALID_CALLBACK"},
        {516, "PF_Err_BAD_CALLBACK_PARAM"},      {518, "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT"},
        {519, "unknown error code of 519"},      {1, "unknown error code of 1"},
        {13, "unknown error code of 13"},        {-7, "unknown error code of -7"},
    };
    for (const auto& [err, name] : cases) {
        EXPECT_EQ(ErrorName(err), name);
    }
}

TEST(DispatchNames, CommandNames) {
    const std::pair<PF_Cmd, const char*> cases[] = {
        {PF_Cmd_ABOUT, "PF_Cmd_ABOUT"},
        {PF_Cmd_GLOBAL_SETUP, "PF_Cmd_GLOBAL_SETUP"},
        {PF_Cmd_GLOBAL_SETDOWN, "PF_Cmd_GLOBAL_SETDOWN"},
        {PF_Cmd_PARAMS_SETUP, "PF_Cmd_PARAMS_SETUP"},
        {PF_Cmd_USER_CHANGED_PARAM, "PF_Cmd_USER_CHANGED_PARAM"},
        {PF_Cmd_UPDATE_PARAMS_UI, "PF_Cmd_UPDATE_PARAMS_UI"},
        {PF_Cmd_EVENT, "PF_Cmd_EVENT"},
        {PF_Cmd_SMART_PRE_RENDER, "PF_Cmd_SMART_PRE_RENDER"},
        {PF_Cmd_SMART_RENDER, "PF_Cmd_SMART_RENDER"},
    };
    for (const auto& [cmd, name] : cases) {
        // CommandName returns a C string, so STREQ compares the contents rather than the pointers.
        EXPECT_STREQ(CommandName(cmd), name);
    }
}

}  // namespace
