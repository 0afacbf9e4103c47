// The Arm debug interface vocabulary shared by the probe interface, the MEM-AP
// layer and the processor model: register numbering, SELECT and bank words,
// SWD request headers and parity, acknowledges and identification constants.
#pragma once

#include "armdebug/debug_registers.h"

#include <cstdint>
#include <initializer_list>

// Which port a transfer addresses.
enum DP_AP : unsigned { kPortAp = 0, kPortDp = 1 };

// Register number within the port (address / 4 for the two-bit address field).
enum DPAP_REG : unsigned {
    kDpIdAbort = 0, // DPIDR (read) / ABORT (write)
    kDpCtrlStat = 1,
    kDpSelect = 2, // RESEND (read) / SELECT (write)
    kDpRdBuff = 3,
    kApCsw = 0, // offset 0x00 of the selected bank
    kApTar = 1, // 0x04
    kAp08 = 2,  // 0x08
    kApDrw = 3, // 0x0C; with bank 0xF selected, the AP IDR (0xFC)
    kApBd0 = 8, // banked data registers BD0-BD3 (0x10-0x1C)
    kApBd1 = 9,
    kApBd2 = 10,
    kApBd3 = 11,
};

// Access size code, as in the CSW Size field.
enum MEM_AP_ACC_SZ : unsigned { kAccSzByte = 0, kAccSzHalf = 1, kAccSzWord = 2, kAccSzInvalid = 0xFF };

// Kind of memory access port found by the AP scan.
enum MEM_AP_ID : unsigned { kMemApNone = 0, kMemApAhb = 1, kMemApApb = 2, kMemApAxi = 3, kMemApOther = 4 };

// Direction of a MEM-AP access.
enum MEM_AP_ACC_TYPE : unsigned { kAccRead = 0, kAccWrite = 1, kAccVerify = 2 };

// Wire clock settings of the JTAG timing operations.
enum EMUSPEED : unsigned { kSpeedAuto = 0, kSpeedFixed = 1, kSpeedAdaptive = 2 };

class DpAp_types
{
public:
    // true compares every bit of a DP ID; false ignores the revision nibble.
    explicit DpAp_types(bool compare_revision)
        : dp_id_mask_(compare_revision ? 0xFFFFFFFFu : ~armdebug::Dpidr::kRevisionMask)
    {
    }

    // SWD request headers (AP write, AP read, DP write, DP read) without address bits and parity.
    static constexpr std::uint8_t H_W_AP = 0xC1, H_R_AP = 0xE1, H_W_DP = 0x81, H_R_DP = 0xA1;
    // JTAG-to-SWD and SWD-to-JTAG switch sequences (old and current).
    static constexpr std::uint16_t J2S_V1 = 0xEDB6, J2S_V2 = 0xE79E;
    static constexpr std::uint16_t S2J_V1 = 0, S2J_V2 = 0xE73C;
    static constexpr std::uint32_t DP_CTRL_REQIN = armdebug::CtrlStat::kPowerUpRequests;
    static constexpr std::uint32_t DP_CTRL_IN = armdebug::CtrlStat::kPoweredUp;
    static constexpr std::uint32_t DPID_REVMASK = 0x7FFFFFFF;
    static constexpr std::uint32_t DPID_ARM = 0x477;
    static constexpr std::uint32_t DPID_SWDCM0 = 0x0BB11477, DPID_SWDCM0X = 0x0BC11477, DPID_JTAGCM0 = 0x0BA01477;
    static constexpr std::uint32_t DPID_SWDCM3 = 0x2BA01477, DPID_JTAGCM3 = 0x4BA00477;
    static constexpr std::uint32_t DPID_MIN_MASK = 0x10000;
    static constexpr std::uint32_t APID_MASK = armdebug::Idr::kRevisionIgnored;
    static constexpr std::uint32_t DESIGNERID_MASK = 0xFFF;
    static constexpr std::uint32_t CM_ITM_AFFT = armdebug::kItmBase, CM_DWT_ADDR = armdebug::DwtCtrl::kAddress,
                                   CM_FPB_ADDR = armdebug::FpCtrl::kAddress, CM_NVIC_ADDR = armdebug::kScsBase,
                                   CM_TPIU_ADDR = armdebug::kTpiuBase, CM_ROM_TABLE_ADDR = armdebug::kRomTableBase;
    static constexpr std::uint32_t CM0X_ROM_TABLE_ADDR = armdebug::kRomTableBaseCm0x,
                                   CMOXA_ROM_TABLE_ADDR = armdebug::kRomTableBaseCm0xa, CM_VECTOR_ADDR = 0;
    static constexpr std::uint32_t A7ID_MASK = 0x0FFFFFFF, A7ID_JTAG = 0x0F1F0F0F;
    static constexpr std::uint32_t A9ID_MASK = 0x00FFF00F, A9XX_MASK = 0x00F00F0F, A926ID_JTAG = 0x0092600F,
                                   A968ID_JTAG = 0x0096800B, A9ID_JTAG = 0x00900F0F;
    static constexpr std::uint32_t DPID_A9ETB = 0x1B900F0F, DPID_ADTAP = 0x1392E02B;
    static constexpr std::uint32_t DPID_STM32F1BNDSCANTAP0 = 0x06410041, DPID_STM32F1BNDSCANTAP1 = 0x16410041,
                                   DPID_STM32F1BNDSCANTAP2 = 0x06414041, DPID_STM32F1BNDSCANTAP3 = 0x06418041,
                                   DPID_STM32F1BNDSCANTAP4 = 0x06430041;
    static constexpr std::uint32_t DPID_STM32F2BNDSCANTAP0 = 0x06411041, DPID_STM32F4BNDSCANTAP0 = 0x06413041,
                                   DPID_STM32L1BNDSCANTAP0 = 0x06416041;
    // SWD acknowledges as read LSB first.
    static constexpr std::uint8_t ACK_OK = 4, ACK_WAIT = 2, ACK_FAULT = 1, ACK_ERROR = 7;
    static_assert(DP_CTRL_REQIN == 0x50000000 && DP_CTRL_IN == 0xF0000000);
    static constexpr unsigned DBGSPEED = 0, SYSSPEED_BIT = 1, WPTANDBKPT_BIT = 2;

    // SELECT value addressing the IDR of access port `ap`.
    static constexpr std::uint32_t ApID(unsigned ap) { return armdebug::Select::of<armdebug::Idr>(ap); }
    // SELECT value for access port `ap` and register bank `bank`.
    static constexpr std::uint32_t ApSel(unsigned ap, unsigned bank) { return armdebug::Select::value(ap, bank); }

    // Bank/register-set words: bits 31:24 the bank, bits 15:0 one bit per register.
    static constexpr std::uint32_t BSFormat(unsigned bank, int r1, int r2 = -1, int r3 = -1)
    {
        std::uint32_t word = bank << 24;
        for (int r : {r1, r2, r3})
            if (r >= 0 && r < 16)
                word |= 1u << r;
        return word;
    }
    static constexpr std::uint32_t BSFormatMask(unsigned bank, std::uint32_t mask) { return bank << 24 | mask; }
    static constexpr unsigned BSGetBank(std::uint32_t word) { return word >> 24; }
    static constexpr std::uint32_t BSGetRegisterMask(std::uint32_t word) { return word & 0xFFFF; }
    // The highest register bit set, or -1.
    static constexpr int BSGetRegister(std::uint32_t word)
    {
        for (int bit = 15; bit >= 0; --bit)
            if (word & (1u << bit))
                return bit;
        return -1;
    }

    // 1 -> byte, 2 -> halfword, 4 -> word; any other count is not an access size.
    static constexpr MEM_AP_ACC_SZ ConvertByteCntToAccSz(unsigned bytes)
    {
        return bytes == 1 ? kAccSzByte : bytes == 2 ? kAccSzHalf : bytes == 4 ? kAccSzWord : kAccSzInvalid;
    }

    // The instance's mask applies to `id` alone.
    bool DpID_equal(std::uint32_t id, std::uint32_t expected) const { return (id & dp_id_mask_) == expected; }
    std::uint32_t DpIdMask() const { return dp_id_mask_; }

    // 1 when the word holds an odd number of one bits.
    static constexpr unsigned EComputeSWDDataParity(std::uint32_t word)
    {
        word ^= word >> 16;
        word ^= word >> 8;
        word ^= word >> 4;
        word ^= word >> 2;
        word ^= word >> 1;
        return word & 1;
    }

    // The 8-bit SWD request header, MSB first: Start, APnDP, RnW, A2, A3, parity, Stop, Park.
    static constexpr std::uint8_t EComputeSWDHeader(bool is_dp, bool is_write, unsigned index)
    {
        const unsigned ap = is_dp ? 0 : 1, read = is_write ? 0 : 1, a2 = index & 1, a3 = index >> 1 & 1;
        return static_cast<std::uint8_t>(0x80 | ap << 6 | read << 5 | a2 << 4 | a3 << 3 | (ap ^ read ^ a2 ^ a3) << 2 |
                                         1);
    }

    // The request byte of a queued transfer (CMSIS-DAP layout): bit 0 APnDP,
    // bit 1 RnW, bits 3:2 the register number; AP 8-11 share 0-3's bytes.
    static constexpr std::uint8_t RequestByte(DP_AP port, DPAP_REG reg, bool read)
    {
        return armdebug::request::make(port == kPortAp ? armdebug::Port::Ap : armdebug::Port::Dp,
                                       read ? armdebug::Access::Read : armdebug::Access::Write, (reg & 3u) << 2);
    }

private:
    std::uint32_t dp_id_mask_;
};
