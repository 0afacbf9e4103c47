#pragma once

// A targetsim daemon with simulated FTDI chips, named to the D2XX stand-in
// of this process through QUIVER_SIM_SOCKET.
#include "tests/probeserver/server_process.h"
#include "tests/probeserver/sim_daemon.h"
#include "tests/targetsim/sim_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace quiver::test {

class FtdiSimTest : public ::testing::Test
{
protected:
    void serve(const std::vector<std::string> &devices)
    {
        daemon_.startWith(devices, {});
        ::setenv("QUIVER_SIM_SOCKET", daemon_.socket().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("QUIVER_SIM_SOCKET"); }

    std::string control(const std::string &line)
    {
        TargetSim::SimClient client;
        if (!client.connect(daemon_.socket()))
            return "no daemon";
        return client.control(line).value_or("no answer");
    }

    static std::filesystem::path libraryFolder() { return D2XX_LIBRARY_DIR; }

    SimDaemon daemon_;
};

} // namespace quiver::test
