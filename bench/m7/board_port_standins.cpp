// The board port and font kit entry points the runtime calls, as empty
// stand-ins for the application size link (never run): the board's heap,
// its configuration record and the font kit's Unicode properties are not the
// application's code and are not counted.
#include "runtime/platforminterface/orumalloc.h"
#include "runtime/platforminterface/platformconfig.h"
#include "standins/fontkit/msunicode.h"

// Normally from the C runtime's start files, which the link leaves out.
extern "C" {
void *__dso_handle = &__dso_handle;
}

void *oru_malloc(std::size_t)
{
    return nullptr;
}

void oru_free(void *) {}

Oru::Platform::PlatformConfig Oru::Platform::oruPlatformConfig()
{
    return {};
}

extern "C" int32_t MsUnicode_bidiClass(uint32_t)
{
    return 0;
}

extern "C" int32_t MsUnicode_markBoundaries(const MsUnicodeSlots *)
{
    return MS_UNICODE_OK;
}
