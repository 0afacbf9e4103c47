// What a test tells the fake client library and what it records: one line
// per call ("ConnectProbeCore 1 0 0 32768"), and the statuses and values it
// answers with.
#pragma once

#include <deque>
#include <utility>
#include <map>
#include <string>
#include <vector>

struct FakeClientControl {
    std::vector<std::string> calls;
    // Statuses per entry point name, used in order; 0 once none is left.
    std::map<std::string, std::deque<unsigned>> statuses;
    unsigned server_pid = 4242;    // written when ConnectToServer answers 0xD0
    unsigned first_probe = 1;      // ProbeFindFirst
    unsigned serial_probe = 0;     // FindProbeIndexBySerial
    unsigned dp_id = 0x2BA01477;   // WireSWDConnect
    unsigned char wire = 2;        // GetWireProtocol
    unsigned core_id = 0x2BA01477; // TAPReadIDCode
    std::string description = "Probe Firmware: Sim (Maker)\nSerial Number:  S1\n\nUSB Path: sim\n";
    std::string script_output = "script ran";
    unsigned script_vars_out[4] = {11, 12, 13, 14};
    std::vector<unsigned char> info = {0x00, 0x01, 0x1D}; // DAP_Info: SWD, SWO UART, Manchester, atomic
    std::vector<unsigned char> diagnostics;
    unsigned baud_actual = 1000000;
    unsigned mailbox_answer = 0x5A;
    unsigned char boot_answer = 0x21;
    int opened = 1;
    // The transfer queue: reads queued since the last start, the values the
    // next starts deliver (0 when none is left), how many run (-1: all), the
    // CTRL/STAT pairs that clear-errors answers with, and repeat-read values.
    unsigned queued_reads = 0;
    std::deque<unsigned> read_values;
    int executed = -1;
    std::deque<std::pair<unsigned, unsigned>> clear_answers;
    unsigned repeat_value = 0xA5A50000;
    unsigned lock_depth = 0;
    unsigned locks = 0, unlocks = 0;

    void clear() { *this = FakeClientControl{}; }
    std::string joined() const
    {
        std::string all;
        for (const std::string &call : calls)
            all += call + "\n";
        return all;
    }
};

extern "C" FakeClientControl *fake_client_control();
