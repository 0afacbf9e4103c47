// Debug-port and access-port definitions and the interface's small rules.
#include "gdbserver/target/probe/client_lib.h"
#include "gdbserver/target/probe/dpap_types.h"
#include "gdbserver/target/probe/emu_if.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two kinds of word are checked: select words for the debug port, and bank words that pack a bank
// number with a mask of registers.
TEST(DpApTypesTest, SelectAndBankWords)
{
    EXPECT_EQ(DpAp_types::ApID(0), 0xF0u);
    // The access port number goes into the top byte, so port 2 gives 0x02000000, and 0xF0 names
    // the bank that holds the identification register.
    EXPECT_EQ(DpAp_types::ApID(2), 0x020000F0u);
    // The bank goes into bits 4 to 7: port 1 and bank 1 give 0x01000000 + 0x10.
    EXPECT_EQ(DpAp_types::ApSel(1, 1), 0x01000010u);
    // The bank sits in the top byte and each register index sets one bit of the low half. Index 3
    // adds 8, index 0 adds 1 and -1 adds nothing, which makes 9.
    EXPECT_EQ(DpAp_types::BSFormat(0xF, 3, -1, 0), 0x0F000009u);
    EXPECT_EQ(DpAp_types::BSFormatMask(1, 0x00F0), 0x010000F0u);
    EXPECT_EQ(DpAp_types::BSGetBank(0x0F000009), 0xFu);
    // Only the low 16 bits count as the register mask; the 0x12 in bits 16 to 23 is dropped.
    EXPECT_EQ(DpAp_types::BSGetRegisterMask(0x0F120009), 0x0009u);
    // An empty mask gives -1, so a caller has to check the result before using it as an index.
    EXPECT_EQ(DpAp_types::BSGetRegister(0x0F000000), -1);
    EXPECT_EQ(DpAp_types::BSGetRegister(0x0000FFFF), 15);
    // With several bits set the highest one wins: mask 6 has bits 1 and 2, and the answer is 2.
    EXPECT_EQ(DpAp_types::BSGetRegister(0x01000006), 2);
}

TEST(DpApTypesTest, AccessSizes)
{
    EXPECT_EQ(DpAp_types::ConvertByteCntToAccSz(1), kAccSzByte);
    EXPECT_EQ(DpAp_types::ConvertByteCntToAccSz(2), kAccSzHalf);
    EXPECT_EQ(DpAp_types::ConvertByteCntToAccSz(4), kAccSzWord);
    // Three bytes match no single access, so such a length gets the invalid value and is not
    // rounded up or down.
    EXPECT_EQ(DpAp_types::ConvertByteCntToAccSz(3), kAccSzInvalid);
}

// The tolerant comparison clears the top four bits of the first argument, so 0x1BA01477 becomes
// 0x0BA01477 and matches. The second argument is compared as given, so swapping the two changes
// the answer.
TEST(DpApTypesTest, DpIdMaskAppliesToTheFirstArgumentOnly)
{
    const DpAp_types tolerant(false), exact(true);
    EXPECT_TRUE(tolerant.DpID_equal(0x1BA01477, 0x0BA01477));
    EXPECT_FALSE(exact.DpID_equal(0x1BA01477, 0x0BA01477));
    EXPECT_FALSE(tolerant.DpID_equal(0x0BA01477, 0x1BA01477)) << "the expected value is not masked";
}

// The data parity is 1 for an odd number of set bits, so 0 and all 32 bits both give 0. The header
// arguments are debug port, write and register index.
TEST(DpApTypesTest, SwdParityAndHeaders)
{
    EXPECT_EQ(DpAp_types::EComputeSWDDataParity(0), 0u);
    EXPECT_EQ(DpAp_types::EComputeSWDDataParity(0xFFFFFFFF), 0u);
    EXPECT_EQ(DpAp_types::EComputeSWDDataParity(1), 1u);
    EXPECT_EQ(DpAp_types::EComputeSWDDataParity(0x80000000), 1u);
    // From the top bit down the header holds start, access port, read, the two index bits with the
    // lower one first, parity, stop and park. A debug port read of index 0 has one set bit among
    // the four that parity covers, so parity is 1 and the byte is 0xA5.
    EXPECT_EQ(DpAp_types::EComputeSWDHeader(true, false, 0), 0xA5);
    // An access port read of index 3 sets all four covered bits, so parity is 0 and the byte is
    // 0xF9.
    EXPECT_EQ(DpAp_types::EComputeSWDHeader(false, false, 3), 0xF9);
    // Index 2 sets only the second index bit. A debug port write adds no other, so parity is 1:
    // 0x80 + 0x08 + 0x04 + 0x01 = 0x8D.
    EXPECT_EQ(DpAp_types::EComputeSWDHeader(true, true, 2), 0x8D);
    // The header constants are the layout with index 0 and the parity bit clear.
    EXPECT_EQ(DpAp_types::EComputeSWDHeader(false, true, 0) & ~0x04, DpAp_types::H_W_AP);
    // Here the access port and read bits cancel out in the parity, so the mask removes nothing and
    // the header is already 0xE1.
    EXPECT_EQ(DpAp_types::EComputeSWDHeader(false, false, 0) & ~0x04, DpAp_types::H_R_AP);
    EXPECT_EQ(DpAp_types::EComputeSWDHeader(true, true, 0) & ~0x04, DpAp_types::H_W_DP);
    EXPECT_EQ(DpAp_types::EComputeSWDHeader(true, false, 0) & ~0x04, DpAp_types::H_R_DP);
}

// Bit 0 of the request byte marks the access port, bit 1 a read, and bits 2 and 3 carry the
// register's number within its bank.
TEST(DpApTypesTest, RequestBytes)
{
    struct Case {
        DP_AP port;
        DPAP_REG reg;
        bool read;
        std::uint8_t byte;
    };
    // A read of kDpRdBuff is 0x0C + 0x02 = 0x0E. The byte has no room for the bank: reading kApBd0
    // gives the same 0x03 as reading kApCsw, so the right bank must have been selected beforehand.
    const Case cases[] = {
        {kPortDp, kDpIdAbort, true, 0x02}, {kPortDp, kDpCtrlStat, true, 0x06}, {kPortDp, kDpCtrlStat, false, 0x04},
        {kPortDp, kDpSelect, false, 0x08}, {kPortDp, kDpRdBuff, true, 0x0E},   {kPortAp, kApCsw, false, 0x01},
        {kPortAp, kApCsw, true, 0x03},     {kPortAp, kApTar, false, 0x05},     {kPortAp, kApDrw, false, 0x0D},
        {kPortAp, kApDrw, true, 0x0F},     {kPortAp, kApBd0, true, 0x03},      {kPortAp, kApBd3, false, 0x0D},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DpAp_types::RequestByte(c.port, c.reg, c.read), c.byte) << c.port << " " << c.reg << " " << c.read;
}

TEST(StatusTextTest, ListedUnlistedAndSuccess)
{
    // Success has no text, so null doubles as the sign that nothing went wrong.
    EXPECT_EQ(Client_lib::StatusText(0), nullptr);
    // A status without a text of its own gets a general one, with the number in two hexadecimal
    // digits and again in decimal.
    EXPECT_STREQ(Client_lib::StatusText(8), "Ee(08). Quiver interface error 8.");
    EXPECT_STREQ(Client_lib::StatusText(255), "Ee(FF). Quiver interface error 255.");
    EXPECT_STREQ(Client_lib::StatusText(66), "Ee(42). Not Supported");
    EXPECT_STREQ(Client_lib::StatusText(173), "Ee(AD). Probe disconnected - Check connection and power");
    EXPECT_NE(std::string(Client_lib::StatusText(5)).find("(05)"), std::string::npos);
    // Status 7 shares the code 05 with status 5, so the number in a text does not always lead back
    // to the status.
    EXPECT_NE(std::string(Client_lib::StatusText(7)).find("(05)"), std::string::npos);
}

// Callers keep the returned pointer as their error text, so a later unlisted status must not
// overwrite an earlier one. One buffer shared by all of them would turn the remembered text for 9
// into the text for 200.
TEST(StatusTextTest, AnUnlistedTextStaysWhatItWas)
{
    const char *remembered = Client_lib::StatusText(9);
    EXPECT_STREQ(Client_lib::StatusText(200), "Ee(C8). Quiver interface error 200.");
    EXPECT_STREQ(remembered, "Ee(09). Quiver interface error 9.");
    // Both sides are plain pointers, so this compares addresses: the same status gives the same
    // storage again.
    EXPECT_EQ(Client_lib::StatusText(9), remembered);
}

// A bare interface to reach the members of the abstract class.
class BareEmu : public Emu_if
{
public:
    using Emu_if::Emu_if;
    bool EmuMonitorCommand(const char *, unsigned, MonitorOutput, void *, bool *) override { return false; }
    bool EmuHasJtagScan() override { return false; }
    // Null stands for no error in the functions that return text, so these overrides report
    // success without doing anything.
    const char *EmuSetFixedDelays(int, int) override { return nullptr; }
    const char *EmuSetWireSpeed(EMUSPEED) override { return nullptr; }
    const char *EmuGetWireSpeed(EMUSPEED *, unsigned *, WIRE_TYPE *) override { return nullptr; }
    const char *EmuSetDelays(int, int) override { return nullptr; }
    const char *EmuAdjustSpeed(bool) override { return nullptr; }
    const char *EmuCalcWireFreq(EMUSPEED *, unsigned) override { return nullptr; }
    const char *EmuQueryScanChain(bool, char *) override { return nullptr; }
    const char *EmuGetDelays(bool *, int *, int *) override { return nullptr; }
    const char *EmuFindAvailableEmu(int *, const char *, char *, bool, bool) override { return nullptr; }
    const char *EmuConnect(int, bool, const char *, const char *, unsigned, AfterScript, void *) override
    {
        return nullptr;
    }
    const char *EmuDisconnect(bool) override { return nullptr; }
    const char *EmuTerminateServer() override { return nullptr; }
    int EmuResetScript(const char *, AfterScript, void *, unsigned *, unsigned *, unsigned *, unsigned *) override
    {
        return 0;
    }
    const char *EmuResetWire(bool, bool, bool, unsigned *, unsigned char *) override { return nullptr; }
    const char *EmuDebugMailboxRequest(unsigned, unsigned, unsigned *, unsigned *) override { return nullptr; }
    const char *EmuReadCoreID(unsigned *) override { return nullptr; }
    const char *EmuWriteDPorAP(DP_AP, DPAP_REG, unsigned, unsigned) override { return nullptr; }
    const char *EmuReadDPorAP(DP_AP, DPAP_REG, unsigned *, unsigned char *, bool, unsigned) override { return nullptr; }
    const char *EmuReadCoprocessor(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned *) override
    {
        return nullptr;
    }
    const char *EmuWriteCoprocessor(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned) override
    {
        return nullptr;
    }
    bool EmuAnyToSend() override { return false; }
    const char *EmuSendNow(bool) override { return nullptr; }
    const char *EmuGetClearStickyWait(unsigned char *) override { return nullptr; }
    int EmuDwtRequest(unsigned) override { return 0; }
    int EmuDwtRelease(unsigned) override { return 0; }
    const char *EmuWriteMultipleAPData(int, unsigned *) override { return nullptr; }
    const char *EmuReadMultipleAPData(int, unsigned *, unsigned) override { return nullptr; }
    const char *EmuSetClrVerify(bool, unsigned char, bool) override { return nullptr; }
    const char *EmuGetClearStickyAPData(unsigned, bool) override { return nullptr; }
    const char *EmuCheckForResults(bool) override { return nullptr; }
    const char *EmuSRSTHigh() override { return nullptr; }
    const char *EmuSRSTLow() override { return nullptr; }
    const char *EmuSRSTAssert(unsigned) override { return nullptr; }
    unsigned EmuGetWireType() override { return 0; }
    const char *EmuSetWireType(WIRE_TYPE) override { return nullptr; }
    unsigned char EmuWireReadDiagnostics(unsigned, char *) override { return 0; }
    const char *EmuWireBootConfigSet(unsigned, unsigned char) override { return nullptr; }
    const char *EmuWireBootConfigGet(unsigned, unsigned char *) override { return nullptr; }
    const char *EmuWireBootConfigRead(unsigned, unsigned char *) override { return nullptr; }
    const char *EmuWireBootConfigApply(unsigned, bool, unsigned char *) override { return nullptr; }
    const char *EIdleLine(int) override { return nullptr; }
    const char *EReadWriteDPWait(WorR, DPAP_REG, unsigned char *, unsigned *, bool) override { return nullptr; }
    const char *EmuSetProbeIndex() override { return nullptr; }
    const char *EmuSetCoreIndex(unsigned) override { return nullptr; }
    const char *EmuReadDPorAPPrivate(DP_AP, DPAP_REG, unsigned *, unsigned char *, bool, unsigned) override
    {
        return nullptr;
    }
    // Does nothing here, so a call to it binds no client library.
    void EInitPrivate() override {}
};

// The registered handler captures nothing, so it counts in a global, which each case sets back to
// zero.
int g_handler_calls = 0;

// Recording an error stores its text and code, moves the state to InError, remembers the state
// before it and calls the handler. A later error leaves the first text and the remembered state
// alone.
TEST(EmuIfTest, RecordedErrorsKeepTheFirstAndTheirCodes)
{
    struct Case {
        const char *text;
        unsigned code;
    };
    // The code is the hexadecimal number in the brackets: EE(47) gives 0x47, while Ee(D0) gives
    // 0xD0 with 0x100 added. Text without such a number, or with a question mark in its place,
    // gives all bits set.
    const Case cases[] = {
        {"EE(47): Debug Mailbox Request Failed.", 0x47},
        {"Ee(D0). Could not connect to server", 0x1D0},
        {"Ec: read coprocessor unimplemented   through Ostrel", static_cast<unsigned>(-1)},
        {"Ee(?). EmuReadDPorAPPrivate is not supported for CM3.", static_cast<unsigned>(-1)},
    };
    for (const Case &c : cases) {
        BareEmu emu(nullptr);
        g_handler_calls = 0;
        emu.EmuRegisterErrorHandler([](Emu_if *, EH_ERROR) { ++g_handler_calls; });
        emu.connection_state = kStateConnectedReset;
        // This compares pointers, so the caller gets back the very text it passed in and can
        // return it directly.
        EXPECT_EQ(emu.EReturnEmuError(c.text), c.text);
        EXPECT_EQ(emu.last_error_code, c.code) << c.text;
        EXPECT_EQ(emu.connection_state, kStateInError);
        EXPECT_EQ(emu.previous_state, kStateConnectedReset);
        EXPECT_EQ(g_handler_calls, 1);
        EXPECT_EQ(emu.EReturnEmuError("Ee(02). Not connected to emulator."),
                  std::string("Ee(02). Not connected to emulator."));
        EXPECT_EQ(emu.last_error_text, c.text) << "the first error is kept";
        // Storing the state again on the second error would put InError here and lose the state
        // that the first failure interrupted.
        EXPECT_EQ(emu.previous_state, kStateConnectedReset);
        EXPECT_EQ(emu.EReturnEmuError(nullptr), nullptr);
    }
}

// The first argument is a debug port status word. Comparing the cases for 0xA0 and 0x32 shows how
// bits move: bit 5 becomes 0x02, bit 7 becomes 0x08 and bit 4 becomes 0x04.
TEST(EmuIfTest, StickySummary)
{
    EXPECT_EQ(Emu_if::EComputeSticky(0x20000002, 4), 0x11);
    EXPECT_EQ(Emu_if::EComputeSticky(0x000000A0, 0), 0x0A);
    EXPECT_EQ(Emu_if::EComputeSticky(0, 4), 0);
    // 0x32 has bits 1, 4 and 5 set. Bits 4 and 5 give 0x04 + 0x02, and the overrun in bit 1 is
    // left out because they are there.
    EXPECT_EQ(Emu_if::EComputeSticky(0x32, 4), 0x06) << "overrun only counts when nothing else is set";
    // The status word is zero here, so the second argument alone brings about 0x88.
    EXPECT_EQ(Emu_if::EComputeSticky(0, 2), 0x88);
    EXPECT_STREQ(gdbstub::EmuStickyBitName(kStickyProtocol), "PROTCOL ");
    EXPECT_STREQ(gdbstub::EmuStateName(3), "Connected&Reset");
    EXPECT_STREQ(gdbstub::EmuStateName(1), "InError");
}

TEST(EmuIfTest, WireOptions)
{
    struct Case {
        const char *option;
        const char *selection;
        WIRE_TYPE type;
        unsigned given;
    };
    // The word jtag is found anywhere in the option and in any case; other text counts as SWD. In
    // the last row jtag starts behind 40 digits, is lost in the cut and leaves SWD. Without an
    // option the selection is also :SWD, but the type stays unset and nothing is marked as given.
    const Case cases[] = {
        {"jtag", ":JTAG", kWireJtag, 5},
        {"Swd", ":SWD", kWireSwd, 5},
        {nullptr, ":SWD", kWireUnset, 0},
        {"xx-JtAg", ":JTAG", kWireJtag, 5},
        {"0123456789012345678901234567890123456789jtag", ":SWD", kWireSwd, 5}, // cut to 31 characters
    };
    for (const Case &c : cases) {
        Gdb_remote remote;
        // The option has to be set before the interface is built, because the constructor is what
        // evaluates it.
        remote.wire = c.option;
        BareEmu emu(&remote);
        EXPECT_STREQ(emu.wire_selection, c.selection) << (c.option ? c.option : "none");
        EXPECT_EQ(emu.wire_type, c.type);
        EXPECT_EQ(emu.wire_option_given, c.given);
    }
}

// The counts are compared for difference: 2 pending and 0 delivered means data is coming, 2 and 2
// means it is not. The last two checks cover values that construction alone sets.
TEST(EmuIfTest, DataComesWhilePendingAndDeliveredDiffer)
{
    BareEmu emu(nullptr);
    EXPECT_FALSE(emu.EIsDataComing());
    emu.pending_read_count = 2;
    EXPECT_TRUE(emu.EIsDataComing());
    emu.reads_delivered = 2;
    EXPECT_FALSE(emu.EIsDataComing());
    EXPECT_EQ(emu.sticky_summary, 255);
    EXPECT_EQ(emu.reset_pulse_default, 50u);
}

} // namespace
