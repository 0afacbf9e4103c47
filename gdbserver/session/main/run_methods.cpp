/*
 * Fills in the scripts and the reset and run methods of the connection record from the command
 * line, with a fallback for methods that were not given. The flash driver method can also depend
 * on the package name, so remote.package has to be set before apply_run_methods is called.
 */
#include "gdbserver/session/main/run_methods.h"

#include <cstring>

namespace gdbstub {

bool is_house_chip(const char *package)
{
    static const char *const kPrefixes[] = {"TVK", "TVL", "TVM", "TVN", "TVR", "TVS", "TVX"};
    if (package == nullptr)
        return false;
    for (const char *prefix : kPrefixes) {
        if (std::strncmp(package, prefix, std::strlen(prefix)) == 0)
            return true;
    }
    return false;
}

void apply_run_methods(Gdb_remote &remote, const StubOptions &stub)
{
    if (stub.reset_hard) {
        remote.flash_run_method = "hard";
        remote.ram_run_method = "hard";
        return;
    }
    const RunMethods &given = stub.methods;
    remote.preconnect_script = stub.preconnect_script;
    remote.connect_script = stub.connect_script;
    remote.reset_script = stub.reset_script;
    // Copied as given, without a default, unlike the three methods below.
    remote.flash_run_method = given.flash_run;
    remote.ram_run_method = given.ram_run ? given.ram_run : "soft";
    // With no connect reset given, the flash run method is used: flash_run "core" gives "core"
    // here, and if both are absent the result is "system".
    remote.connect_reset_method = given.connect_reset ? given.connect_reset
                                  : given.flash_run   ? given.flash_run
                                                      : "system";
    if (given.flash_driver_run) {
        remote.flash_driver_run_method = given.flash_driver_run;
    } else if (is_house_chip(remote.package)) {
        remote.flash_driver_run_method = given.flash_run ? given.flash_run : "system";
    } else {
        remote.flash_driver_run_method = "core";
    }
}

} // namespace gdbstub
