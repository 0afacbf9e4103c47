// The one-language image fixes its language once the root is installed and
// before exec: the root's completion then finds a language set and turns
// the tap cycle off.
#include "platform/board/board_image.h"
#include "runtime/core/application.h"

namespace {

void setLatvian(Oru::Application &application)
{
    (*application.settings())->setValue(Oru::Private::String("lv_LV"));
}

struct LatvianStartup {
    LatvianStartup() { Oru::Platform::imageBeforeExec = &setLatvian; }
};

__attribute__((init_priority(101))) LatvianStartup latvianStartup;

} // namespace
