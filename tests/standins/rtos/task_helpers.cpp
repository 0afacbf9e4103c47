#include "tests/standins/rtos/task_helpers.h"

#include <memory>

namespace RtosTest {

namespace {

// Bodies outlive their tasks: a run may end a task in the middle of its body.
std::vector<std::unique_ptr<std::function<void()>>> bodies;

void runBody(void *parameter)
{
    (*static_cast<std::function<void()> *>(parameter))();
}

} // namespace

TaskHandle_t spawn(const char *name, UBaseType_t priority, std::function<void()> body, std::uint32_t depth)
{
    bodies.push_back(std::make_unique<std::function<void()>>(std::move(body)));
    TaskHandle_t handle = nullptr;
    if (xTaskCreate(runBody, name, depth, bodies.back().get(), priority, &handle) != pdPASS)
        return nullptr;
    return handle;
}

void forgetBodies()
{
    bodies.clear();
}

std::vector<std::string> notes()
{
    std::vector<std::string> result;
    for (const std::string &line : RtosSim::trace()) {
        const auto at = line.find("] note ");
        if (at != std::string::npos)
            result.push_back(line.substr(at + 7));
    }
    return result;
}

} // namespace RtosTest
