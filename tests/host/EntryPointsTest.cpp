/*
 * Tests drive the built module through the host fixture `h()`, which sends commands to its entry
 * point and records what the module asks of the host. They check registration and the PiPL
 * resource against what global setup reports, and global setup and About under Premiere. They
 * check that commands without a handler leave the output record as the host filled it. Failure
 * paths, a missing suite or a null command record, must return `PF_Err_BAD_CALLBACK_PARAM`, write
 * one log line naming the command and release every suite.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/ModuleResources.h"
#include "support/ExpectedPiPL.h"
#include "support/HostFixture.h"

namespace {

using testing_support::HostTest;

TEST_F(HostTest, RegistersOnceWithTheEffectsNames) {
    EXPECT_EQ(h().Register(), PF_Err_NONE);
    const host::Registration& r = h().registration();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.host_ptr, &h());
    EXPECT_EQ(r.name, "Orvane");
    EXPECT_EQ(r.match_name, "VTORN");
    EXPECT_EQ(r.category, "Vantrel");
    EXPECT_EQ(r.entry_point, "EffectMain");
    EXPECT_EQ(r.kind, 0x65464B54);
    EXPECT_EQ(r.api_major, 13);
    EXPECT_EQ(r.api_minor, 28);
    EXPECT_EQ(r.reserved_info, 8);
}

TEST_F(HostTest, RegistrationReturnsTheHostsAnswer) {
    // The host's registration callback answers 7; the module must pass that code back as it is and
    // make no second attempt, so `calls` stays 1.
    h().faults().failing_callbacks["registration"] = 7;
    EXPECT_EQ(h().Register(), 7);
    EXPECT_EQ(h().registration().calls, 1);
}

TEST_F(HostTest, ModuleCarriesThePiPLWithTheFlagsGlobalSetupReports) {
    const auto bytes = host::ReadModuleSection(h().module_path(), host::kPiPLSection);
    EXPECT_EQ(bytes, testing_support::ExpectedPiPL());
    const host::PiPL pipl = host::ParsePiPL(bytes);
    ASSERT_TRUE(pipl.ok);
    ASSERT_EQ(pipl.properties.size(), 12u);

    // The flags are compared only after this send, since global setup is what fills `out_flags`,
    // `out_flags2` and `my_version`.
    ASSERT_EQ(h().Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    // Reads the first 4 bytes of the first property with `key` through `memcpy`, which needs no
    // alignment. A key the PiPL lacks gives a fixed sentinel instead of zero, so a missing
    // property cannot pass by matching zero flags.
    const auto word = [&](const char* key) {
        for (const auto& p : pipl.properties) {
            if (p.key == key) {
                A_u_long v = 0;
                std::memcpy(&v, p.value.data(), 4);
                return v;
            }
        }
        return A_u_long{0xDEADBEEF};
    };
    EXPECT_EQ(word("eGLO"), static_cast<A_u_long>(h().out_data().out_flags));
    EXPECT_EQ(word("eGL2"), static_cast<A_u_long>(h().out_data().out_flags2));
    EXPECT_EQ(word("eVER"), h().out_data().my_version);
}

TEST_F(HostTest, GlobalSetupUnderPremiereDeclaresOnlyObsolete) {
    h().in_data().appl_id = PF_APPL_ID_PREMIERE;
    ASSERT_EQ(h().Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    EXPECT_EQ(h().out_data().out_flags, 0x00200000);
    EXPECT_EQ(h().out_data().out_flags2, 0x08201408);
    EXPECT_EQ(h().out_data().my_version, 0x00081001u);
}

TEST_F(HostTest, CommandsWithoutHandlerAnswerZeroAndTouchNothing) {
    // Runs before each send. A command without a handler must leave both the message and the flags
    // as set here, unknown and negative codes included.
    h().before_command = [](PF_InData&, PF_OutData& out) {
        std::strcpy(out.return_msg, "host text");
        out.out_flags = 0x5;
    };
    for (const A_long cmd : {2, 5, 6, 7, 8, 9, 10, 11, 12, 16, 22, 25, 33, 1000, -1, -100}) {
        EXPECT_EQ(h().Send(static_cast<PF_Cmd>(cmd)), PF_Err_NONE) << cmd;
        EXPECT_STREQ(h().out_data().return_msg, "host text") << cmd;
        EXPECT_EQ(h().out_data().out_flags, 0x5) << cmd;
    }
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(HostTest, AboutWritesTheAboutText) {
    ASSERT_EQ(h().Send(PF_Cmd_ABOUT), PF_Err_NONE);
    const std::string text = h().out_data().return_msg;
    EXPECT_EQ(text, "Orvane v1.0.2\n\nSimulates a physically accurate glow.\n\n");
    // 13 characters for the name and version, 2 newlines, 37 for the sentence and 2 more newlines
    // make 54.
    EXPECT_EQ(text.size(), 54u);
    EXPECT_EQ(h().outstanding_suites(), 0);
}

TEST_F(HostTest, AboutUnderPremiereLeavesTheBuffer) {
    h().in_data().appl_id = PF_APPL_ID_PREMIERE;
    h().before_command = [](PF_InData&, PF_OutData& out) {
        std::strcpy(out.return_msg, "as given");
    };
    EXPECT_EQ(h().Send(PF_Cmd_ABOUT), PF_Err_NONE);
    EXPECT_STREQ(h().out_data().return_msg, "as given");
}

TEST_F(HostTest, ThrownSuiteFailureBecomesTheResultAndIsLogged) {
    // Acquiring the absent suite throws. The entry point turns that into this code and the log
    // line, and still releases the suites it had already acquired.
    h().faults().missing_suites.insert("PF ANSI Suite");
    EXPECT_EQ(h().Send(PF_Cmd_ABOUT), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{
                                 "PF_Cmd_ABOUT reported err code: PF_Err_BAD_CALLBACK_PARAM"});
    EXPECT_EQ(h().outstanding_suites(), 0);
}

TEST_F(HostTest, MissingBasicSuiteIs516) {
    h().faults().no_basic_suite = true;
    EXPECT_EQ(h().Send(PF_Cmd_ABOUT), PF_Err_BAD_CALLBACK_PARAM);
}

TEST_F(HostTest, MissingCommandRecordsAre516NotACrash) {
    PF_InData in{};
    PF_OutData out{};
    auto effect_main = h().effect_main();
    // A null `in_data` or `out_data` must come back as an error rather than be dereferenced. Each
    // call logs its own command's name, in call order.
    EXPECT_EQ(effect_main(PF_Cmd_ABOUT, nullptr, &out, nullptr, nullptr, nullptr),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(effect_main(PF_Cmd_GLOBAL_SETUP, &in, nullptr, nullptr, nullptr, nullptr),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{
                  "PF_Cmd_ABOUT reported err code: PF_Err_BAD_CALLBACK_PARAM",
                  "PF_Cmd_GLOBAL_SETUP reported err code: PF_Err_BAD_CALLBACK_PARAM"}));
}

}  // namespace
