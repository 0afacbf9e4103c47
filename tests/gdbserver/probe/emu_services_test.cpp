// The probe services and monitor commands over the fake client library.
#include "tests/gdbserver/probe/fake_emu_fixture.h"

using namespace quiver::test;

namespace {

// Global because monitor() passes a null context, so collect() has nowhere else to store the text.
std::string g_output;

bool collect(void *, const char *text, unsigned length)
{
    g_output.append(text, length);
    return true;
}

// Each test builds an interface with make() and runs it over the fake library. calls() returns the
// library calls as text, one line each, which lets a test check arguments and order, and fail()
// makes a named call return a chosen status.
class ServicesTest : public FakeEmuTest
{
protected:
    // The monitor's answer, or "<not handled>".
    std::string monitor(Emu_if_quiver &emu, const std::string &command)
    {
        // Cleared per command, so that an answer never contains the text of an earlier one.
        g_output.clear();
        bool result = false;
        if (!emu.EmuMonitorCommand(command.c_str(), static_cast<unsigned>(command.size()), collect, nullptr, &result))
            return "<not handled>";
        // Must hold for error answers too: a command that prints "error - ..." still counts as
        // handled with a true result.
        EXPECT_TRUE(result);
        return g_output;
    }
};

TEST_F(ServicesTest, ProbeListPlainAndXml)
{
    auto emu = make();
    int count = 0;
    char text[512];
    EXPECT_EQ(emu->EmuFindAvailableEmu(&count, nullptr, text, false, false), nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(text, "!0. Quiver1\tQuiver (Quellwork)\n");
    // Set for the XML listing below, which expects is_connected to be false.
    fake->opened = 0;
    EXPECT_EQ(emu->EmuFindAvailableEmu(&count, nullptr, text, true, false), nullptr);
    EXPECT_STREQ(text,
                 " <emu index=\"0\" is_connected=\"false\" shortname=\"Quiver1\" manu=\"Quellwork\">Quiver</emu>\n");
    EXPECT_EQ(gdbstub::client_lib().probe_list_count(), 1) << "rebuilt, not appended";
    // An interface that is not initialised must answer with its own error and not list probes.
    emu->initialised = false;
    EXPECT_STREQ(emu->EmuFindAvailableEmu(&count, nullptr, text, false, false), "Ee(01). Not initialized properly.");
}

TEST_F(ServicesTest, CoreIndexNeedsAKnownBus)
{
    auto emu = make();
    EXPECT_STREQ(emu->EmuSetCoreIndex(static_cast<unsigned>(-1)), "Ee(43). Debug bus (AP) not known.");
    EXPECT_STREQ(emu->EmuSetCoreIndex(static_cast<unsigned>(-2)), "Ee(43). Debug bus (AP) not known.");
    // Two calls but one query: -1 is refused without asking the library, while -2 first asks for
    // the wire protocol and is refused because none is known.
    EXPECT_EQ(calls(), "GetWireProtocol 0\n");
    fake->wire = 1;
    EXPECT_EQ(emu->EmuSetCoreIndex(static_cast<unsigned>(-2)), nullptr);
    EXPECT_EQ(emu->EmuSetCoreIndex(3), nullptr);
    // Once the wire is known, -2 is passed on as the unsigned 4294967294. An ordinary index such
    // as 3 goes through without a query.
    EXPECT_EQ(calls(), "GetWireProtocol 0\nGetWireProtocol 0\nSetCoreIndex 4294967294\nSetCoreIndex 3\n");
    fail("GetWireProtocol", {130});
    // The fake still has wire 1 here, so the 0 comes from the failed query and not from the fake's
    // setting.
    EXPECT_EQ(emu->EmuGetWireType(), 0u) << "a failed query leaves the type unset";
}

TEST_F(ServicesTest, ResetLineOperations)
{
    auto emu = make();
    EXPECT_STREQ(emu->EmuSRSTAssert(100), "Ee(02). Not connected to emulator.");
    // Set by hand, since only the state matters to the reset calls and a real connect would add
    // lines to the call log.
    emu->connection_state = kStateConnected;
    EXPECT_EQ(emu->EmuSRSTAssert(static_cast<unsigned>(-1)), nullptr);
    EXPECT_STREQ(emu->EmuSRSTHigh(), "Ee(42). Not Supported");
    EXPECT_STREQ(emu->EmuSRSTLow(), "Ee(42). Not Supported");
    // The duration of -1 became the default of 50. The attempt made before the state was set left
    // no line, so it never reached the library.
    EXPECT_EQ(calls(), "WireTimedReset 0 50\nSetProperty 0 1 0\nSetProperty 0 1 1\n");
    fail("WireTimedReset", {132});
    // The number in the text is the status in hexadecimal: 132 is 0x84.
    EXPECT_STREQ(emu->EmuSRSTAssert(10), "Ee(84). Hardware Transfer Timeout");
}

TEST_F(ServicesTest, SmallWrappersAndTheirFailureTexts)
{
    // Handle and core are set before make(), and the wrappers without a probe argument take them
    // from here: EmuDwtRequest(3) is logged as "CMDwtRequest 2 1 3".
    remote.probe_handle = 2;
    remote.core_index = 1;
    auto emu = make();
    EXPECT_EQ(emu->EmuDwtRequest(3), 0);
    fail("CMDwtRelease", {177});
    // The DWT calls return the library's status unchanged, where most of the other wrappers here
    // turn it into a text.
    EXPECT_EQ(emu->EmuDwtRelease(3), 177);
    unsigned in = 4, out = 0;
    EXPECT_EQ(emu->EmuDebugMailboxRequest(2, 7, &in, &out), nullptr);
    EXPECT_EQ(out, 0x5Au);
    fail("DebugMailboxRequest", {2});
    // This failure has a fixed text in which the status 2 does not appear.
    EXPECT_STREQ(emu->EmuDebugMailboxRequest(2, 7, &in, &out), "EE(47): Debug Mailbox Request Failed.");
    unsigned char data = 0;
    EXPECT_EQ(emu->EmuWireBootConfigGet(2, &data), nullptr);
    EXPECT_EQ(data, 0x21);
    // In the log the second number is the operation: 0 get, 1 set, 2 read, 3 and 4 apply with true
    // and false. The third is the byte handed over: 0x33 is logged as 51, and the later 33 is the
    // 0x21 that the get left in data.
    EXPECT_EQ(emu->EmuWireBootConfigSet(2, 0x33), nullptr);
    EXPECT_EQ(emu->EmuWireBootConfigRead(2, &data), nullptr);
    EXPECT_EQ(emu->EmuWireBootConfigApply(2, true, &data), nullptr);
    EXPECT_EQ(emu->EmuWireBootConfigApply(2, false, &data), nullptr);
    fail("WireBootConfig", {240});
    EXPECT_STREQ(emu->EmuWireBootConfigGet(2, &data), "EE(48): Boot configuration request failed.");
    unsigned id = 0;
    EXPECT_EQ(emu->EmuReadCoreID(&id), nullptr);
    EXPECT_EQ(id, 0x2BA01477u);
    EXPECT_EQ(emu->EmuSetProbeIndex(), nullptr);
    unsigned probe = 0;
    fail("ProbeFindFirst", {160});
    // 160 is 0xA0, so this text carries the library's status. EmuProbeDescription below replaces
    // its status 163 with the interface's own code 39.
    EXPECT_STREQ(emu->EmuProbeFindFirst(&probe), "Ee(A0). Requested probe number was not found.");
    char description[Emu_if_quiver::kDescriptionSize];
    fail("ProbeDescription", {163});
    EXPECT_STREQ(emu->EmuProbeDescription(5, description), "Ee(39). No probe description available.");
    // Failed calls are in the log as well, once each, so no wrapper tries again after a failure.
    EXPECT_EQ(calls(), "CMDwtRequest 2 1 3\nCMDwtRelease 2 1 3\nDebugMailboxRequest 2 7 4\nDebugMailboxRequest 2 7 4\n"
                       "WireBootConfig 2 0 0\nWireBootConfig 2 1 51\nWireBootConfig 2 2 33\nWireBootConfig 2 3 33\n"
                       "WireBootConfig 2 4 33\nWireBootConfig 2 0 33\nTAPReadIDCode\nSetProbeIndex 2\nProbeFindFirst\n"
                       "ProbeDescription 5\n");
}

TEST_F(ServicesTest, DiagnosticsAndCapabilities)
{
    // Four counters of 8 bytes and two addresses of 4 bytes make up the 40.
    fake->diagnostics.assign(40, 0);
    // Writes the value with its lowest byte first: 0x20000010 at 32 becomes the bytes 10 00 00 20.
    auto put = [&](std::size_t at, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            fake->diagnostics[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    // The largest 64-bit value, which would print differently if the counter were cut to 32 bits
    // or treated as signed.
    put(0, 18446744073709551615ull, 8); // OK
    put(8, 2, 8);                       // WAIT
    put(16, 3, 8);                      // FAULT
    put(24, 4, 8);                      // protocol
    put(32, 0x20000010, 4);             // last address
    put(36, 0xE000ED00, 4);             // fault address
    auto emu = make();
    char text[Emu_if_quiver::kDiagnosticsTextSize];
    EXPECT_EQ(emu->EmuWireReadDiagnostics(1, text), 0);
    // The text has another order than the buffer, with FAULT before WAIT and the fault address
    // before the last one. All the values differ, so a swapped pair would show.
    EXPECT_STREQ(text, "ACK OK Response:     18446744073709551615\nACK FAULT Response:  3\nACK WAIT Response:   2\n"
                       "ACK Protocol Errors: 4\nFault Address:       E000ED00\nLast Address:        20000010\n");
    fail("ProbeReadDiagnostics", {240});
    EXPECT_EQ(emu->EmuWireReadDiagnostics(1, text), 240);

    ProbeCaps caps;
    // The second byte is the length and the third holds the flags. 0x7F sets seven bits, one for
    // each of the seven flags checked below.
    fake->info = {0x00, 0x01, 0x7F};
    EXPECT_EQ(emu->EmuProbeCapabilities(1, &caps), nullptr);
    EXPECT_TRUE(caps.swd && caps.jtag && caps.swo_uart && caps.swo_manchester && caps.atomic && caps.timer &&
                caps.swo_streaming);
    // Length 0 with the flag byte still at 0x7F. The same caps object is passed again with its
    // flags true from before, so the call has to reset them.
    fake->info = {0x00, 0x00, 0x7F};
    EXPECT_EQ(emu->EmuProbeCapabilities(1, &caps), nullptr);
    EXPECT_FALSE(caps.swd) << "a reply without length leaves every flag false";
    fail("ProbeInfo", {240});
    EXPECT_STREQ(emu->EmuProbeCapabilities(1, &caps), "Ee(F0). Quiver interface error 240.");
}

TEST_F(ServicesTest, MonitorCommandsMatchExactly)
{
    remote.probe_handle = 1;
    auto emu = make();
    EXPECT_EQ(monitor(*emu, "probetype"), "Ostrel\n");
    // One letter too many is enough for no match, so commands are not compared by their beginning.
    EXPECT_EQ(monitor(*emu, "probetypes"), "<not handled>");
    // Two blanks between the words are accepted.
    EXPECT_EQ(monitor(*emu, "swo  capabilities"),
              "probe SWO present manchester available\nprobe SWD accessible JTAG inaccessible\n"
              "probe ops atomic available\nprobe timer unavailable\n");
    EXPECT_EQ(monitor(*emu, "SWO"), "<not handled>");
    // "swo" and "SWO" are both accepted in front of a known subcommand, but the mixed spelling is
    // not.
    EXPECT_EQ(monitor(*emu, "Swo capabilities"), "<not handled>");
    EXPECT_EQ(monitor(*emu, "swo bogus"), "<not handled>");
    EXPECT_EQ(monitor(*emu, "reset"), "<not handled>");
}

TEST_F(ServicesTest, SwoEnableParsesBaudAndTransport)
{
    remote.probe_handle = 1;
    auto emu = make();
    // The answer gives the rate that the library reports back, not the 2000000 that was asked for.
    EXPECT_EQ(monitor(*emu, "SWO enable 2000000"), "CMSIS-DAP SWO trace enabled at baudrate: 1000000\n");
    // The order is mode, transport, baud rate. Without a transport in the command, 1 is used.
    EXPECT_NE(calls().find("SWV_Mode 1 1\nSWV_Transport 1 1\nSWV_Baudrate 1 2000000\n"), std::string::npos) << calls();
    fake->calls.clear();
    // The rate may be hexadecimal, 0x100 being 256, and the second number chooses the transport.
    EXPECT_EQ(monitor(*emu, "SWO enable  0x100 2"), "CMSIS-DAP SWO trace enabled at baudrate: 1000000\n");
    EXPECT_NE(calls().find("SWV_Transport 1 2\nSWV_Baudrate 1 256\n"), std::string::npos) << calls();
    EXPECT_EQ(monitor(*emu, "SWO enable abc"), "error - expected a numeric baud rate\n\n");
    // The whole word has to be a number, so "12x" is an error and is not read as 12.
    EXPECT_EQ(monitor(*emu, "SWO enable 12x"), "error - expected a numeric baud rate\n\n");
    EXPECT_EQ(monitor(*emu, "SWO enable 12 x"), "error - expected a numeric transport ID\n\n");
    fake->calls.clear();
    // Transport 0 turns the trace off: transport and mode are both set to 0, and the answer gives
    // a rate of 0 although 9600 was asked for.
    EXPECT_EQ(monitor(*emu, "SWO enable 9600 0"), "CMSIS-DAP SWO trace enabled at baudrate: 0\n");
    EXPECT_NE(calls().find("SWV_Transport 1 0\nSWV_Mode 1 0\n"), std::string::npos) << calls();

    // A failed baud rate undoes transport and mode and reports its own status.
    fake->calls.clear();
    fail("SWV_Baudrate", {65});
    EXPECT_EQ(monitor(*emu, "SWO enable 115200"), "error - Ee(41). Invalid Buffer Size\n");
    // The undo runs against the order of the setup, first the transport and then the mode. The
    // answer still shows the baud rate's status, 65 being 0x41.
    EXPECT_NE(calls().find("SWV_Baudrate 1 115200\nSWV_Transport 1 0\nSWV_Mode 1 0\n"), std::string::npos) << calls();
}

TEST_F(ServicesTest, SwoDisableStartStopAndDatasource)
{
    remote.probe_handle = 1;
    auto emu = make();
    EXPECT_EQ(monitor(*emu, "swo disable"), "CMSIS-DAP SWO trace disabled\n");
    EXPECT_EQ(monitor(*emu, "swo start"), "CMSIS-DAP SWO trace data collection started\n");
    EXPECT_EQ(monitor(*emu, "swo stop"), "CMSIS-DAP SWO trace data collection stopped\n");
    EXPECT_EQ(monitor(*emu, "swo datasource"), "cmsisdap1.1/usb\n");
    // The name of the data source follows from the flag byte: 0x44 gives cmsisdap2.0, and 0x01
    // below gives torvanehid.
    fake->info = {0x00, 0x01, 0x44};
    EXPECT_EQ(monitor(*emu, "swo datasource"), "cmsisdap2.0/usb\n");
    fake->info = {0x00, 0x01, 0x01};
    EXPECT_EQ(monitor(*emu, "swo datasource"), "torvanehid/usb\n");
    // The capabilities are known here and lack SWO, so the command is refused.
    EXPECT_EQ(monitor(*emu, "swo start"), "error - probe does not support CMSIS-DAP SWO operations\n");
    // A capability query that fails does not stop the request itself.
    fail("ProbeInfo", {240, 240});
    // The flag byte is still the 0x01 that made "swo start" fail above. The stop goes through
    // because the failed query leaves the capabilities unknown, and unknown does not count as
    // missing.
    EXPECT_EQ(monitor(*emu, "swo stop"), "CMSIS-DAP SWO trace data collection stopped\n");
    EXPECT_EQ(monitor(*emu, "swo datasource"), "unknown\n");
    // Flags with SWO again, so the start passes the capability check and the failure comes from
    // SWV_Control itself.
    fake->info = {0x00, 0x01, 0x1D};
    fail("SWV_Control", {240});
    EXPECT_EQ(monitor(*emu, "swo start"), "error - Ee(F0). Quiver interface error 240.\n");
}

TEST_F(ServicesTest, WithoutAProbeEverySwoCommandButDatasourceIsAnError)
{
    // No probe handle is set here, unlike in the other SWO tests.
    auto emu = make();
    for (const char *command : {"swo capabilities", "swo enable 100", "swo disable", "swo start", "swo stop"})
        EXPECT_EQ(monitor(*emu, command), "error - Ee(38). Invalid probe index.\n") << command;
    // Having no probe is not an error for this command, which gives the same answer as after a
    // failed capability query.
    EXPECT_EQ(monitor(*emu, "swo datasource"), "unknown\n");
    EXPECT_EQ(calls(), "") << "nothing is asked of the library";
}

} // namespace

namespace {

TEST_F(ServicesTest, EveryWrapperTracesItsCallWithTheClientBit)
{
    ::setenv("VYR_DEBUG_TRACE", "0x80000", 1);
    remote.probe_handle = 2;
    remote.core_index = 1;
    auto emu = make();
    // Without this EmuSRSTAssert would stop at its connection check and leave no trace line.
    emu->connection_state = kStateConnected;
    // Starts after make(), so what is printed during construction is not captured. The wrappers'
    // results are dropped, as only the trace lines count here.
    testing::internal::CaptureStderr();
    unsigned word = 0;
    unsigned char byte = 0;
    char text[Emu_if_quiver::kDescriptionSize];
    int count = 0;
    (void)emu->EmuProbeFindFirst(&word);
    (void)emu->EmuProbeFindSerial(&word, "S1");
    (void)emu->EmuProbeDescription(2, text);
    (void)emu->EmuReadCoreID(&word);
    (void)emu->EmuSetProbeIndex();
    (void)emu->EmuSetCoreIndex(1);
    (void)emu->EmuSRSTAssert(20);
    (void)emu->EmuSRSTHigh();
    (void)emu->EmuDwtRequest(4);
    (void)emu->EmuDwtRelease(4);
    (void)emu->EmuDebugMailboxRequest(2, 1, nullptr, &word);
    (void)emu->EmuWireBootConfigGet(2, &byte);
    (void)emu->EmuWireBootConfigSet(2, 1);
    (void)emu->EmuWireBootConfigRead(2, &byte);
    (void)emu->EmuWireBootConfigApply(2, true, &byte);
    (void)emu->EmuWireReadDiagnostics(2, nullptr);
    (void)emu->EmuSwvBaudrate(2, 9600, &word);
    (void)emu->EmuFindAvailableEmu(&count, nullptr, text, false, false);
    const std::string out = testing::internal::GetCapturedStderr();
    // Each line is searched for by itself, so the order of the traces is not checked. The newline
    // at the end rules out a longer last argument, such as 20 printed as 200.
    for (const char *line :
         {"Nc: emu ProbeFindFirst\n", "Nc: emu FindProbeIndexBySerial \"S1\"\n", "Nc: emu ProbeDescription 2\n",
          "Nc: emu TAPReadIDCode 2\n", "Nc: emu SetProbeIndex 2\n", "Nc: emu SetCoreIndex 1\n",
          "Nc: emu WireTimedReset 0 20\n", "Nc: emu SetProperty 0 1 0\n", "Nc: emu CMDwtRequest 2 1 0x4\n",
          "Nc: emu CMDwtRelease 2 1 0x4\n", "Nc: EmuDebugMailboxRequest for probe 2\n",
          "Nc: EmuWireBootConfigGet for probe 2\n", "Nc: EmuWireBootConfigSet for probe 2\n",
          "Nc: EmuWireBootConfigRead for probe 2\n", "Nc: EmuWireBootConfigApply for probe 2\n",
          "Nc: emu ProbeReadDiagnostics 2\n", "Nc: emu SWV_Baudrate 2 9600\n", "Nc: emu IsOpened\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
}

// The second argument of EmuConnect asks for the forced connect, which must succeed without
// choosing a core.
TEST_F(ServicesTest, ForcedConnectOpensWithoutACoreAndResetsTheWireOnAJoinedServer)
{
    auto emu = make();
    EXPECT_EQ(emu->EmuConnect(0, true, nullptr, nullptr, 256, nullptr, nullptr), nullptr);
    // No core is chosen. The same -1 appears in the log below as the unsigned 4294967295.
    EXPECT_EQ(emu->core_index, -1);
    // Searched as one piece, so the three calls must follow each other directly: open without a
    // core, find the probe, then connect the wire.
    EXPECT_NE(calls().find("ConnectProbeCore 0 4294967295 0 32768\nProbeFindFirst\nWireSWDConnect 1 1 0 0\n"),
              std::string::npos)
        << calls();
    EXPECT_EQ(emu->connection_state, kStateConnectedReset);
}

} // namespace
