// Running test code in a forked child (one application per process, as on
// the board) that hands its findings back through a plain struct in
// anonymous memory shared with the test process.
#pragma once

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace Quiver::Testing {

// Forks a child that runs body(Result &) on a value-initialised Result in
// shared memory and exits with status 0 when body returns (body may end the
// child itself: std::_Exit with another status on a failed step, std::exit
// to run the destructors, or an abort). The parent waits for the child and
// calls inspect(const Result &, int waitStatus) while the memory is still
// mapped. Returns what kept the child from running, or an empty string.
template <typename Result, typename Body, typename Inspect>
std::string runInChildAndInspect(Body &&body, Inspect &&inspect)
{
    static_assert(std::is_trivially_copyable_v<Result> && std::is_trivially_destructible_v<Result>,
                  "the child's findings are plain data");
    void *memory = mmap(nullptr, sizeof(Result), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return "no shared memory";
    auto *result = new (memory) Result{};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        body(*result);
        std::_Exit(0);
    }
    std::string error;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        error = "cannot run the child";
    else
        inspect(static_cast<const Result &>(*result), status);
    munmap(memory, sizeof(Result));
    return error;
}

// The child's Result; a test failure when the child could not run or did
// not exit with status 0 (the Result then holds what the child got to).
template <typename Result, typename Body>
Result runInChild(Body &&body)
{
    Result copy{};
    int status = 0;
    const std::string error = runInChildAndInspect<Result>(std::forward<Body>(body), [&](const Result &r, int s) {
        copy = r;
        status = s;
    });
    EXPECT_EQ(error, "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    return copy;
}

} // namespace Quiver::Testing
