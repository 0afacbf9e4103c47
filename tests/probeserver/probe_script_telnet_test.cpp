// The script's probe and wire commands over a telnet session of the real
// program, against the targetsim daemon.
#include "telnet_probe_session.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quiver::test;

namespace {

// Runs the program with two simulated probes, SIM-A and SIM-B. line() sends one script line and
// returns what it printed, while control() talks to the simulator itself, for example to clear or
// read the packet log of a probe.
class ProbeScriptTest : public ::testing::Test
{
protected:
    ProbeScriptTest() { session_.start({"hid:SIM-A", "hid:SIM-B"}); }

    std::string line(const std::string &text) { return session_.line(text); }
    std::string control(const std::string &text) { return session_.control(text); }

    TelnetProbeSession session_;
    // This refers to the folder inside session_, so session_ has to be declared first: members are
    // initialised in the order of their declaration.
    const TempFolder &folder_ = session_.folder();
};

// Builds the block printed for one probe, with the empty line that ends it. PROBELIST and
// PROBESTATUS share this form, and PROBESTATUS adds its own lines after it.
std::string listing(int index, const char *serial)
{
    std::ostringstream out;
    out << "Index = " << index << "\nManufacturer = Quiver Test Equipment\nDescription = Simulated CMSIS-DAP\n"
        << "Serial Number = " << serial << "\nVID:PID = 1209:DA42\nPath = sim-hid:" << serial << "\n\n";
    return out.str();
}

TEST_F(ProbeScriptTest, ListOpenConnectAndStatus)
{
    // The list closes with one more newline after the empty line of its last block. All tests here
    // list the probes before they use an index.
    EXPECT_EQ(line("PROBELIST"), listing(1, "SIM-A") + listing(2, "SIM-B") + "\n");
    EXPECT_EQ(line("PROBENUM"), "2\n");
    EXPECT_EQ(line("PROBEHASSWD 2"), "TRUE\n");
    EXPECT_EQ(line("PROBEHASETM 2"), "FALSE\n");
    // An index past the last probe is an error and not simply FALSE.
    EXPECT_EQ(line("PROBEHASSWD 3"), "Error: Invalid probe index\n");
    EXPECT_EQ(line("PROBEISOPEN 1"), "FALSE\n");
    EXPECT_EQ(line("PROBEOPENBYINDEX 1"), "Probe Handle 1 Open\n");
    // THIS works without a SELECTPROBECORE, because opening probe 1 has made it the current probe.
    EXPECT_EQ(line("WIRESWDCONNECT THIS"), "DpID = 2BA01477\n");
    EXPECT_EQ(line("WIREISCONNECTED THIS"), "TRUE\n");
    EXPECT_EQ(line("WIREGETPROTOCOL 1"), "SWD\n");
    EXPECT_EQ(line("WIREGETSPEED 1"), "Wirespeed = 10000000 Hz\n");
    EXPECT_EQ(line("THIS"), "This probe = 1\nThis TAP = 0\nThis core = 0\n");
    // Probe 2 has not been opened, yet its protocol reads JTAG. That differs from a probe that was
    // connected and then disconnected, for which WIREGETPROTOCOL answers NONE.
    EXPECT_EQ(line("PROBESTATUS 2"), listing(2, "SIM-B") +
                                         "IsOpen = FALSE\nWireInitialized = FALSE\nWireProtocol = JTAG\n"
                                         "CoresConfigured = FALSE\nPacketSize = 64\nReference Count = 0\n"
                                         "HasSWV = TRUE\nHasETM = FALSE\nHasJTAG = TRUE\nHasSWD = TRUE\n"
                                         "HasBOOTCTRL = TRUE\nProbe Type = CMSIS-DAP\n\n"
                                         "Probe Reference Count = 0\n\n");
    // A broken index expression still shows every probe.
    const std::string all = line("PROBESTATUS )");
    EXPECT_NE(all.find("Index = 1\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Index = 2\n"), std::string::npos) << all;
    EXPECT_NE(all.find("IsOpen = TRUE\nWireInitialized = TRUE\nWireProtocol = SWD\n"), std::string::npos) << all;
    EXPECT_EQ(line("PROBECLOSEBYINDEX 1"), "Probe Handle 1 Closed\n");
    EXPECT_EQ(line("PROBEISOPEN 1"), "FALSE\n");
}

TEST_F(ProbeScriptTest, BootPinsByteAndStringRules)
{
    ASSERT_EQ(line("PROBELIST").substr(0, 9), "Index = 1");
    ASSERT_EQ(line("PROBEOPENBYINDEX 1"), "Probe Handle 1 Open\n");
    // An empty log ensures that the packet looked for below comes from the set command and not
    // from opening the probe.
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    // A short string is aligned to the right and filled up with x, so 1x0 means x1x0. The
    // positions that hold a digit give the bits 0101 for the high half of the byte, and those that
    // hold a 1 give 0100 for the low half: 0x54.
    EXPECT_EQ(line("WIREBOOTCONFIGSET 1 \"1x0\""), "");
    // The vendor command 0x80, sub-command 1 (set) with the byte 0x54.
    EXPECT_NE(control("packets SIM-A").find("\n800154"), std::string::npos) << control("packets SIM-A");
    EXPECT_EQ(line("WIREBOOTCONFIGGET 1"), "x1x0\n");
    // Five characters are one more than the four positions there are, so the string is refused as
    // a whole and not cut.
    EXPECT_EQ(line("WIREBOOTCONFIGSET 1 \"10101\""),
              "Error: Syntax error\nError: Syntax Error - Usage: WIREBOOTCONFIGSET {[THIS] | [<ProbeIndex>]} "
              "<\"DATA\">\n");
    // rfind with position 0 can match only at the start, so this compares the first line and
    // leaves the usage text after it open.
    EXPECT_EQ(line("WIREBOOTCONFIGSET 1 \"1y\"").rfind("Error: Syntax error\n", 0), 0u);
    EXPECT_EQ(line("WIREBOOTCONFIGSET 1").rfind("Error: Syntax error\n", 0), 0u);
    EXPECT_EQ(line("WIREBOOTCONFIGGET 1"), "x1x0\n") << "refused strings store nothing";
    // A capital X counts as x. The new string replaces the old one completely: the 1 and the 0 set
    // before are gone.
    EXPECT_EQ(line("WIREBOOTCONFIGSET 1 \"X\""), "");
    EXPECT_EQ(line("WIREBOOTCONFIGGET 1"), "xxxx\n");
}

TEST_F(ProbeScriptTest, SelectionAndProgramRules)
{
    ASSERT_EQ(line("PROBELIST").substr(0, 9), "Index = 1");
    EXPECT_EQ(line("SELECTPROBECORE 9 0"), "Error: Invalid probe index\n");
    line("t% = THIS");
    EXPECT_EQ(line("PRINT t%"), "0\n");
    // The refused selection left THIS at 0. Index 0 is refused as well, but with a message of its
    // own.
    EXPECT_EQ(line("SELECTPROBECORE 0 0"), "Error: Probe not connected\n");
    // A probe need not be open to be selected: nothing has opened probe 2 here, and it still
    // becomes THIS.
    EXPECT_EQ(line("SELECTPROBECORE 2 1"), "");
    line("t% = THIS");
    EXPECT_EQ(line("PRINT t%"), "2\n");
    EXPECT_EQ(line("SELECTPROBECORE 2"), "Error: Unexpected token - expected an integer expression\n"
                                         "Error: Syntax Error - Usage: SELECTPROBECORE <ProbeIndex> <CoreIndex>\n");

    // Inside a program PROBEISOPEN prints nothing; its value is still there.
    line("10 PROBEISOPEN 1");
    line("20 a% = PROBEISOPEN 1");
    line("30 b% = a% + 5");
    line("40 PRINT b%");
    EXPECT_EQ(line("RUN"), "5\n");
    ASSERT_EQ(line("PROBEOPENBYINDEX 1"), "Probe Handle 1 Open\n");
    EXPECT_EQ(line("RUN"), "6\n");
}

TEST_F(ProbeScriptTest, ConfigurationFileOfTheOpen)
{
    folder_.write("limit.cfg", "# limits\nAPLIMIT = 300\nOTHER=\"x\"\n");
    ASSERT_EQ(line("PROBELIST").substr(0, 9), "Index = 1");
    const std::string file = (folder_.path() / "limit.cfg").string();
    // 300 is above the highest limit of 256. The open reports this and goes ahead with 256.
    EXPECT_EQ(line("PROBEOPENBYINDEX 2 \"" + file + "\""), "Invalid AP Limit - Forced to 256\nProbe Handle 2 Open\n");
    // A file that can't be read doesn't stop the open either, though LASTERROR has a code to
    // report afterwards.
    EXPECT_EQ(line("PROBEOPENBYINDEX 1 \"/nonexistent/k.cfg\""),
              "Error: Could not open key-value file '/nonexistent/k.cfg' for reading\nProbe Handle 1 Open\n");
    EXPECT_EQ(line("LASTERROR").rfind("0x302, ", 0), 0u);
    // Probe 1 is open already. Opening it again is accepted, and the wrong kind of argument costs
    // a message but not the open.
    EXPECT_EQ(line("PROBEOPENBYINDEX 1 7"),
              "Error: Expected a string (in quotes) containing a file name, not a NUMBER token\n"
              "Probe Handle 1 Open\n");
    EXPECT_EQ(line("PROBEOPENBYSERIAL \"SIM-B\""), "Probe Handle 2 Open\n");
    EXPECT_EQ(line("PROBEOPENBYSERIAL \"NOPE\""), "Error: No probes found\n");
    EXPECT_EQ(line("PROBECLOSEBYSERIAL \"SIM-B\""), "Probe Handle 2 Closed\n");
}

} // namespace

namespace {

TEST_F(ProbeScriptTest, ConfigurationFileValueRules)
{
    struct Case {
        const char *name;
        std::string content;
        bool refused; // the limit read is outside 1 to 256
    };
    const std::string longComment(1100, 'A');
    // 0x200 is 512 and 0401 is 257, both too high, while 0400 is exactly 256 and passes. A key
    // with no value or an empty quote takes the last number read, 300 from the X line. A quoted
    // text counts as 0, which is below 1. In the cut line, 11 characters and 1012 blanks make
    // 1023, so the final 00 is lost and the limit is 3.
    const Case cases[] = {
        {"plain", "APLIMIT = 8\n", false},
        {"hex and case", "aplimit=0x200\n", true},
        {"octal", "ApLimit = 0401\n", true},
        {"octal 256", "APLIMIT = 0400\n", false},
        {"remembered for a missing value", "X = 300\nAPLIMIT\n", true},
        {"remembered for an empty quote", "X = 300\nAPLIMIT = \"\"\n", true},
        {"a quoted text is 0", "X = 5\nAPLIMIT = \"abc\"\n", true},
        {"comment lines are skipped", "#APLIMIT = 300\nAPLIMIT = 4\n", false},
        {"a long line is cut, the next one stands", longComment + "\nAPLIMIT = 300\n", true},
        {"a cut line keeps its first 1,023 characters", "APLIMIT = 3" + std::string(1012, ' ') + "00\n", false},
        {"CR LF lines", "APLIMIT = 300\r\n", true},
    };
    ASSERT_EQ(line("PROBELIST").substr(0, 9), "Index = 1");
    for (const Case &c : cases) {
        // Each case rewrites the same file and opens the same probe again without closing it. The
        // answers can differ only because the file is read at every open.
        folder_.write("case.cfg", c.content);
        const std::string file = (folder_.path() / "case.cfg").string();
        EXPECT_EQ(line("PROBEOPENBYINDEX 1 \"" + file + "\""),
                  std::string(c.refused ? "Invalid AP Limit - Forced to 256\n" : "") + "Probe Handle 1 Open\n")
            << c.name;
    }
}

} // namespace

namespace {

TEST_F(ProbeScriptTest, CoreAndWireCommandsAnswerTheirLines)
{
    ASSERT_EQ(line("PROBELIST").substr(0, 9), "Index = 1");
    ASSERT_EQ(line("PROBEOPENBYINDEX 1"), "Probe Handle 1 Open\n");
    ASSERT_EQ(line("WIRESWDCONNECT 1"), "DpID = 2BA01477\n");
    struct Case {
        const char *line;
        const char *answer;
    };
    // The order matters, because all the lines run in one session and see what earlier ones did.
    // WIREGETSPEED answers 1000000 because of the set before it, and the protocol is NONE after
    // the disconnect and JTAG after the connect.
    const Case cases[] = {
        {"COREREADID 1 0", "DpID = 2BA01477\n"},
        {"CORECONFIG 1", "Number of CORES/TAPs = 1, Fully recognized: True\n"},
        {"CORESCONFIGURED 1", "TRUE\n"},
        {"CORELIST 1", "TAP 0: 2BA01477 Core 0: M7  APID: 24770011 ROM Table: E00FF003\n\n"},
        {"APLIST 1 2", "TAP 0: 2BA01477 Core 0: M7  APID: 24770011 ROM Table: E00FF003\n"
                       "TAP 0: 2BA01477 AP   1:     APID: 001C0000 ROM Table: 00000000\n\n"},
        {"APLIMIT 1 0", "Invalid AP Limit - Forced to 256\n"},
        {"WIRESETSPEED 1 1000000", ""},
        {"WIREGETSPEED 1", "Wirespeed = 1000000 Hz\n"},
        {"WIREGETIDLECYCLES 1", "Error: Unsupported with current settings\n"},
        {"WIRESETIDLECYCLES 1 4", ""},
        {"PROBETIME 1", ""},
        {"PROBEVERSION 1", "Version: 2.1.0\n"},
        {"WIRETIMEDRESET", "Error: Unexpected token - expected an integer expression\n"
                           "Error: Syntax Error - Usage: WIRETIMEDRESET <ProbeIndex> <TimeIn_ms>\n"},
        {"WIREHOLDRESET 3 0", "Error: Invalid probe index\n"},
        {"PROBEFIRSTFOUND", ""},
        {"WIREDISCONNECT 1", ""},
        {"WIREISCONNECTED 1", "FALSE\n"},
        {"WIREGETPROTOCOL 1", "NONE\n"},
        {"WIREJTAGCONNECT THIS", ""},
        {"WIREGETPROTOCOL 1", "JTAG\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(line(c.line), c.answer) << c.line;
    // The reset lines answer their pin state.
    EXPECT_EQ(line("WIREHOLDRESET 1 0").rfind("Reset pin state: ", 0), 0u);
    // The state itself is left open, and the match covers just the start of the answer.
    EXPECT_EQ(line("WIRETIMEDRESET 1 5").rfind("Reset pin state: ", 0), 0u);
}

} // namespace
