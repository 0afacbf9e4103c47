// A driver library that offers only OpenEx, Close and CreateDeviceInfoList:
// the loader must bind it and never call the functions it lacks.
#include "standins/d2xx/ftd2xx_api.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT FT_STATUS FT_OpenEx(void *, std::uint32_t, FT_HANDLE *handle)
{
    *handle = nullptr;
    return FT_DEVICE_NOT_FOUND;
}

EXPORT FT_STATUS FT_Close(FT_HANDLE)
{
    return FT_OK;
}

EXPORT FT_STATUS FT_CreateDeviceInfoList(std::uint32_t *count)
{
    *count = 3;
    return FT_OK;
}
