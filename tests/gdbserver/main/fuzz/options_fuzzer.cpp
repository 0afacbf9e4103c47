// libFuzzer entry for the stub's command line: the words are separated by
// NUL bytes; when the first byte is odd the first word is ZNQSTUB_OPTS
// instead. The words are assembled, parsed, echoed (with the descriptor
// mappings and regions) and their run methods applied, as the program does
// before it touches a file, socket or probe.
#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/session/main/option_echo.h"
#include "gdbserver/session/main/option_parser.h"
#include "gdbserver/session/main/run_methods.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace gdbstub;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<std::string> storage{"vyr_emu_cm_quiver"};
    std::string word;
    for (size_t i = 1; i <= size; ++i) {
        if (i == size || data[i] == '\0') {
            storage.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (data[0] & 1) {
        ::setenv("ZNQSTUB_OPTS", storage[1].c_str(), 1);
        storage.erase(storage.begin() + 1);
    } else {
        ::unsetenv("ZNQSTUB_OPTS");
    }
    std::vector<char *> argv;
    for (std::string &w : storage)
        argv.push_back(w.data());

    char *words_store[kMaxArgumentWords];
    int start = 0;
    int count = assemble_arguments(static_cast<int>(argv.size()), argv.data(), words_store, &start);
    if (count < 0)
        return 0;
    FlashOperation operation;
    StubOptions stub;
    SessionOptions session;
    Gdb_remote remote;
    auto regions = std::make_unique<RegionList>();
    operation.regions = regions.get();
    int message_port = 0;
    const char *server = nullptr;
    char **words = words_store;
    if (parse_options(operation, stub, session, remote, &message_port, &server, &count, &words, start)) {
        char echo[kEchoTextSize];
        echo_options(echo, sizeof echo, operation, stub, session, remote, message_port, count, words);
        echo_fd_mappings(echo, sizeof echo, stub);
        echo_regions(echo, sizeof echo, operation.regions);
        apply_run_methods(remote, stub);
    }
    delete remote.flash_directories;
    delete remote.part_directories;
    return 0;
}
