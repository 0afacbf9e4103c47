// FPB breakpoints through the quiverserv program itself: the script's
// CMBREAK statements over a telnet session, against the targetsim daemon with
// a four-comparator unit of either revision. The statements report no status,
// so the daemon's access log shows what was refused.
#include "telnet_probe_session.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quiver::test;

namespace {

class BreakpointProcessTest : public ::testing::Test
{
protected:
    void start(const char *revision)
    {
        session_.start({"hid:SIM-A"}, {"--fpb-revision", revision, "--fpb-comparators", "4"});
        ASSERT_EQ(line("PROBELIST").substr(0, 9), "Index = 1");
        ASSERT_EQ(line("PROBEOPENBYINDEX 1"), "Probe Handle 1 Open\n");
        ASSERT_EQ(line("WIRESWDCONNECT THIS"), "DpID = 2BA01477\n");
        ASSERT_EQ(line("CMINITAPDP THIS"), "APID = 0x24770011\n");
    }

    std::string line(const std::string &text) { return session_.line(text); }

    // The values written to the MEM-AP data register since the last call.
    std::vector<std::string> drwWrites()
    {
        std::istringstream in(session_.control("accesses SIM-A 2000"));
        EXPECT_EQ(session_.control("clear-log SIM-A"), "ok");
        std::vector<std::string> out;
        std::string entry;
        while (std::getline(in, entry))
            if (entry.rfind("AP0 W 0x0C ", 0) == 0)
                out.push_back(entry.substr(11, 10));
        return out;
    }

    TelnetProbeSession session_;
};

TEST_F(BreakpointProcessTest, RevisionTwoFillsItsComparatorsThenRefuses)
{
    start("2");
    // The first set brings the unit up: REMAP, the four comparators, CTRL.
    EXPECT_EQ(line("CMBREAKSET THIS 0x100"), "");
    EXPECT_EQ(drwWrites(), (std::vector<std::string>{"0x00000000", "0x00000000", "0x00000000", "0x00000000",
                                                     "0x00000000", "0x00000003", "0x00000101"}));
    for (const char *address : {"0x104", "0x108", "0x10C"})
        EXPECT_EQ(line(std::string("CMBREAKSET THIS ") + address), "");
    (void)drwWrites();

    // A fifth has no comparator: nothing is written, nothing reported.
    EXPECT_EQ(line("CMBREAKSET THIS 0x200"), "");
    EXPECT_EQ(drwWrites(), std::vector<std::string>{});
    EXPECT_EQ(line("LASTERROR"), "");

    EXPECT_EQ(line("CMBREAKCLEAR THIS 0x104"), "");
    EXPECT_EQ(drwWrites(), std::vector<std::string>{"0x00000000"});
    EXPECT_EQ(line("CMBREAKCLEAR THIS 0x104"), "") << "no comparator holds it any more";
    EXPECT_EQ(drwWrites(), std::vector<std::string>{});
    EXPECT_EQ(line("CMBREAKLIST THIS"), "\nNumber of FPBs: 4\n"
                                        "FPB:0  COMP: 0x00000101  (0x00000100)\n"
                                        "FPB:1  COMP: 0x00000000  (not in use)\n"
                                        "FPB:2  COMP: 0x00000109  (0x00000108)\n"
                                        "FPB:3  COMP: 0x0000010D  (0x0000010C)\n\n");

    // The freed comparator takes the next one; revision 2 reaches every address.
    EXPECT_EQ(line("CMBREAKSET THIS 0x20000100"), "");
    EXPECT_EQ(drwWrites(), std::vector<std::string>{"0x20000101"});
    EXPECT_NE(line("CMBREAKLIST THIS").find("FPB:1  COMP: 0x20000101  (0x20000100)\n"), std::string::npos);
}

TEST_F(BreakpointProcessTest, RevisionOneEncodesHalfwordsAndRefusesHighAddresses)
{
    start("1");
    EXPECT_EQ(line("CMBREAKSET THIS 0x1000"), "");
    EXPECT_EQ(line("CMBREAKSET THIS 0x1002"), "");
    (void)drwWrites();
    EXPECT_EQ(line("CMBREAKSET THIS 0x20000000"), "");
    EXPECT_EQ(drwWrites(), std::vector<std::string>{}) << "the REPLACE bits cannot hold it";
    EXPECT_EQ(line("CMBREAKLIST THIS"), "\nNumber of FPBs: 4\n"
                                        "FPB:0  COMP: 0x40001001  (0x00001000)\n"
                                        "FPB:1  COMP: 0x80001001  (0x00001002)\n"
                                        "FPB:2  COMP: 0x00000000  (not in use)\n"
                                        "FPB:3  COMP: 0x00000000  (not in use)\n\n");
    EXPECT_EQ(line("CMBREAKCLEAR THIS 0x1002"), "");
    EXPECT_EQ(drwWrites(), std::vector<std::string>{"0x00000000"});
    EXPECT_EQ(line("CMBREAKCLEAR THIS 0x1004"), "");
    EXPECT_EQ(drwWrites(), std::vector<std::string>{});
    EXPECT_NE(line("CMBREAKLIST THIS").find("FPB:1  COMP: 0x00000000  (not in use)\n"), std::string::npos);
}

} // namespace
