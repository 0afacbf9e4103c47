// Debian's gdb-multiarch drives vyr_emu_cm_quiver over a pipe; the stub reaches
// the simulated target through libquiverclient and the quiverserv it starts.
#include "tests/gdbserver/processor/chain_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

using namespace quiver::test;

namespace {

std::string image(const char* name) { return std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name; }

TEST_F(ChainTest, GdbReadsRegistersAndMemoryAndWritesAVariable) {
  if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdb-multiarch not installed";
  ::unsetenv("VYR_DEBUG_TRACE");
  start_chain(image("counter.bin"));
  const std::filesystem::path bin = folder.path() / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
  std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
  const std::string commands = (folder.path() / "commands.gdb").string();
  // The stub connects to the target before it reads GDB's first packet:
  // under load that takes longer than GDB's default 2 s.
  std::ofstream(commands) << "set pagination off\n"
                          << "set remotetimeout 60\n"
                          << "file " << image("counter.elf") << "\n"
                          << "target extended-remote | " << (bin / "vyr_emu_cm_quiver").string() << " --quiver-port "
                          << port << "\n"
                          << "info registers pc\n"
                          << "p/x $xpsr\n"
                          << "x/2wx &counter\n"
                          << "set var counter = 1234\n"
                          << "p counter\n"
                          << "detach\n";
  const std::string out_file = (folder.path() / "gdb.out").string();
  const std::string command = "timeout 60 gdb-multiarch -nx -batch -x " + commands + " > " + out_file + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(out_file);
  const std::string out((std::istreambuf_iterator<char>(in)), {});
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("Nc: debug interface type      = CoreSight DP (DAP DP ID 2BA01477) over SWD TAP 0"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<main+"), std::string::npos) << "pc is inside main: " << out;
  EXPECT_NE(out.find("= 0x1000000"), std::string::npos) << "xpsr with the Thumb bit: " << out;
  EXPECT_NE(out.find("<counter>:"), std::string::npos) << out;
  EXPECT_NE(out.find("$2 = 1234"), std::string::npos) << out;
  EXPECT_NE(out.find("detached"), std::string::npos) << out;
}

}  // namespace
