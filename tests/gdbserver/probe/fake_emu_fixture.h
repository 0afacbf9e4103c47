// An Emu_if_quiver over the fake client library, with pauses recorded
// instead of slept and the warning callback's texts collected.
#pragma once

#include "gdbserver/target/probe/emu_if_quiver.h"
#include "tests/gdbserver/probe/fake_client/fake_client_control.h"
#include "tests/gdbserver/support/scoped_process_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quiver::test {

inline std::vector<unsigned> g_sleeps;
inline std::vector<std::pair<std::string, int>> g_warnings;

class FakeEmuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv("VYR_DEBUG_TRACE");
        fake = fake_client_control();
        fake->clear();
        g_sleeps.clear();
        g_warnings.clear();
    }
    void TearDown() override { ::unsetenv("VYR_DEBUG_TRACE"); }

    // A fresh interface; the calls its construction made are forgotten.
    std::unique_ptr<Emu_if_quiver> make()
    {
        auto emu = std::make_unique<Emu_if_quiver>(&remote);
        emu->SetSleep([](unsigned ms) { g_sleeps.push_back(ms); });
        emu->EmuRegisterWarningCB([](const char *text, warn_type_t kind) { g_warnings.emplace_back(text, kind); });
        fake->calls.clear();
        return emu;
    }
    void fail(const char *entry, std::initializer_list<unsigned> statuses)
    {
        fake->statuses[entry].insert(fake->statuses[entry].end(), statuses);
    }
    std::string calls() const { return fake->joined(); }

    ScopedClientLibrary library_; // the default one, whatever a test chose before
    Gdb_remote remote;
    FakeClientControl *fake = nullptr;
};

} // namespace quiver::test
