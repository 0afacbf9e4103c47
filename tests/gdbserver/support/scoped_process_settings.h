// Scoped settings of the stub's process-wide parts for tests: each sets its
// part when built and puts the default back when it goes, so a test that
// ends early (a failed ASSERT) leaves the next test the default.
#pragma once

#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/probe/emu_if_quiver.h"

namespace quiver::test {

// The output routine's mirror: every finished message text also goes to `mirror`.
class ScopedOutputMirror
{
public:
    ScopedOutputMirror(gdbstub::OutputRoutine::MirrorFn mirror, void *context)
    {
        gdbstub::stub_output().set_mirror(mirror, context);
    }
    ~ScopedOutputMirror() { gdbstub::stub_output().set_mirror(nullptr, nullptr); }
    ScopedOutputMirror(const ScopedOutputMirror &) = delete;
    ScopedOutputMirror &operator=(const ScopedOutputMirror &) = delete;
};

// The probe client library the next Emu_if_quiver loads (null: the default one).
class ScopedClientLibrary
{
public:
    explicit ScopedClientLibrary(const char *name = nullptr) { Emu_if_quiver::SetLibraryName(name); }
    ~ScopedClientLibrary() { Emu_if_quiver::SetLibraryName(nullptr); }
    ScopedClientLibrary(const ScopedClientLibrary &) = delete;
    ScopedClientLibrary &operator=(const ScopedClientLibrary &) = delete;
};

} // namespace quiver::test
