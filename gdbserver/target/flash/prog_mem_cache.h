// The registry of the target's flash areas: address ranges with a name, a
// driver name and the driver object that programs them. It owns the driver
// objects and remembers which driver is open (running on the target) and
// which one is still resident in target RAM.
#pragma once

#include "gdbserver/target/flash/flash_program.h"

#include <cstdint>

struct ProgMemArea {
    Flash_program *driver = nullptr;
    const char *area_name = nullptr;   // borrowed
    const char *driver_name = nullptr; // borrowed; the default driver name when the area gave none
    uint32_t base = 0;
    uint32_t size = 0;
    ProgMemArea *next = nullptr;
};

// (driver, area name, base, size, driver name, is default, user) -> go on
using ProgMemEnumFn = bool (*)(Flash_program *driver, const char *area_name, uint32_t base, uint32_t size,
                               const char *driver_name, bool is_default, void *user);

class ProgMem_cache
{
public:
    ProgMem_cache() = default;
    // Closes a driver that is still open (through the owner, when one is set),
    // then unregisters everything.
    ~ProgMem_cache();
    ProgMem_cache(const ProgMem_cache &) = delete;
    ProgMem_cache &operator=(const ProgMem_cache &) = delete;

    // The processor object that owns the registry: used to close an open
    // driver on destruction.
    void SetOwner(FlashChip *owner) { owner_ = owner; }

    // Takes ownership of the driver when it returns true.
    bool PMC_Register(Flash_program *driver, const char *area_name, uint32_t base, uint32_t size,
                      const char *driver_name);
    void PMC_SetDefaultDriver(const char *name);
    Flash_program *PMC_Covered(uint32_t base, uint32_t length, uint32_t *area_base, uint32_t *area_size,
                               const char **area_name);
    Flash_program *PMC_Find(uint32_t address, uint32_t length);
    bool PMC_FindNamed(uint32_t *base, uint32_t *size, const char *area_name);
    bool PMC_FindGenericName(const char **area_name, const char *generic);
    bool PMC_FindHandler(Flash_program **driver, const char *driver_name);
    bool PMC_DefaultProgMem(Flash_program **driver, uint32_t *base, uint32_t *size, const char **area_name);
    bool PMC_ProgMemEnum(ProgMemEnumFn callback, void *user);
    const char *PMC_Open(FlashChip *chip, Flash_program *driver);
    const char *PMC_CloseAll(FlashChip *chip);
    const char *PMC_UnloadAll(FlashChip *chip);
    bool PMC_IsOpen(uint32_t address);
    Flash_program *PMC_LoadedHandler() const { return loaded_; }
    Flash_program *PMC_OpenHandler() const { return open_; }
    bool PMC_SomeOpen() const { return open_ != nullptr; }
    bool PMC_SomeRegistered() const { return areas_ != nullptr; }
    void PMC_UnregisterAll();
    // Forgets a driver that is going away without being registered.
    void PMC_Forget(const Flash_program *driver)
    {
        if (open_ == driver)
            open_ = nullptr;
        if (loaded_ == driver)
            loaded_ = nullptr;
    }

    const char *default_driver_name() const { return default_driver_name_; }
    bool default_is_provisional() const { return default_provisional_; }

private:
    ProgMemArea *default_area(); // the chosen one, else the first registered

    Flash_program *open_ = nullptr;
    Flash_program *loaded_ = nullptr;
    bool default_provisional_ = false;
    const char *default_driver_name_ = nullptr;
    ProgMemArea *default_area_ = nullptr;
    ProgMemArea *areas_ = nullptr;
    ProgMemArea **tail_ = &areas_;
    FlashChip *owner_ = nullptr;
};
