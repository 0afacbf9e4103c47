/*
 * Keeps a list of flash areas that do not overlap, each tied to a driver, and tracks which driver
 * is running on the chip. Lookups by address or name walk the list in registration order and take
 * the first match. Opening a driver first ends the one that was open; a closed driver stays noted
 * as loaded, so a reopen can tell it that it is still resident. Registered drivers belong to the
 * cache, which deletes them when the areas go.
 */
#include "gdbserver/target/flash/prog_mem_cache.h"

#include "gdbserver/common/output_routine.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

// Null matches nothing, not even another null, so areas without a name are not refused as
// duplicates of each other.
bool same_name(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

bool given(const char *text)
{
    return text != nullptr && text[0] != '\0';
}

// Ends in 64 bits: a range reaching the top of the address space does not wrap.
uint64_t end_of(uint32_t base, uint32_t length)
{
    return uint64_t{base} + (length == 0 ? 1 : length);
}

// Ranges that only touch do not overlap: for 0x1000 bytes at 0x0 and at 0x1000, lo and the smaller
// end are both 0x1000, which gives false. A zero length counts as one byte.
bool overlaps(uint32_t base1, uint32_t length1, uint32_t base2, uint32_t length2)
{
    const uint64_t lo = base1 > base2 ? base1 : base2;
    const uint64_t e1 = end_of(base1, length1);
    const uint64_t e2 = end_of(base2, length2);
    return lo < (e1 < e2 ? e1 : e2);
}

} // namespace

// The open driver has to be ended first, because PMC_UnregisterAll deletes it.
ProgMem_cache::~ProgMem_cache()
{
    // Going away: no one to tell of a failed close.
    if (open_ != nullptr && owner_ != nullptr)
        (void)PMC_CloseAll(owner_);
    PMC_UnregisterAll();
}

// Names are kept as pointers, so the strings must outlive the area. A null driver, a repeated name
// or an overlap adds no area and returns false; on success the cache owns the driver.
bool ProgMem_cache::PMC_Register(Flash_program *driver, const char *area_name, uint32_t base, uint32_t size,
                                 const char *driver_name)
{
    if (driver == nullptr)
        return false;
    if (given(driver_name)) {
        // Both hold when a lookup through default_area() settled on the first area while the name
        // from PMC_SetDefaultDriver was still provisional.
        if (default_area_ != nullptr && default_provisional_) {
            // The area is still registered below: the registration succeeds.
            WrapperFprintf(stderr, "Wc: flash cache - should have ignored default driver before '%s' defined\n",
                           area_name ? area_name : "");
        }
        // The first driver name given becomes the default; a later one replaces it only while it
        // is provisional. Clearing the area lets this registration claim it below.
        if (default_driver_name_ == nullptr || default_provisional_) {
            default_driver_name_ = driver_name;
            default_area_ = nullptr;
            default_provisional_ = false;
        }
    } else {
        driver_name = default_driver_name_;
    }
    for (ProgMemArea *a = areas_; a != nullptr; a = a->next) {
        if (same_name(a->area_name, area_name)) {
            WrapperFprintf(stderr, "Wc: flash cache - duplicate definition of flash area '%s' ignored\n",
                           area_name ? area_name : "");
            return false;
        }
    }
    for (ProgMemArea *a = areas_; a != nullptr; a = a->next) {
        if (overlaps(base, size, a->base, a->size)) {
            WrapperFprintf(stderr,
                           "Wc: flash cache - new flash area '%s' overlaps existing flash area '%s' - ignored\n",
                           area_name ? area_name : "", a->area_name ? a->area_name : "");
            return false;
        }
    }
    ProgMemArea *area = new ProgMemArea;
    area->driver = driver;
    area->area_name = area_name;
    area->driver_name = driver_name;
    area->base = base;
    area->size = size;
    *tail_ = area;
    // tail_ holds the address of the last next pointer, so appending needs no walk and keeps
    // registration order.
    tail_ = &area->next;
    if (default_area_ == nullptr && given(driver_name) && same_name(driver_name, default_driver_name_)) {
        default_area_ = area;
        default_provisional_ = false;
    }
    return true;
}

void ProgMem_cache::PMC_SetDefaultDriver(const char *name)
{
    default_driver_name_ = given(name) ? name : nullptr;
    default_provisional_ = true;
    default_area_ = nullptr;
}

ProgMemArea *ProgMem_cache::default_area()
{
    // The fallback is stored, so the first area stays the default for later calls too.
    if (default_area_ == nullptr)
        default_area_ = areas_;
    return default_area_;
}

// Overlap by a single byte is enough here, whereas PMC_Find also checks where the range ends.
Flash_program *ProgMem_cache::PMC_Covered(uint32_t base, uint32_t length, uint32_t *area_base, uint32_t *area_size,
                                          const char **area_name)
{
    for (ProgMemArea *a = areas_; a != nullptr; a = a->next) {
        if (!overlaps(base, length, a->base, a->size))
            continue;
        if (area_base)
            *area_base = a->base;
        if (area_size)
            *area_size = a->size;
        if (area_name)
            *area_name = a->area_name;
        return a->driver;
    }
    return nullptr;
}

Flash_program *ProgMem_cache::PMC_Find(uint32_t address, uint32_t length)
{
    // This address asks for the default area's driver, whatever the length.
    if (address == 0xFFFFFFFFu) {
        ProgMemArea *a = default_area();
        return a ? a->driver : nullptr;
    }
    for (ProgMemArea *a = areas_; a != nullptr; a = a->next) {
        if (!overlaps(address, length, a->base, a->size))
            continue;
        // Only the first area met is judged: with 0x10000 bytes at 0x0, a request for 8 bytes at
        // 0xFFFC ends at 0x10004 and gives null, even if another area follows directly.
        return end_of(a->base, a->size) >= end_of(address, length) ? a->driver : nullptr;
    }
    return nullptr;
}

bool ProgMem_cache::PMC_FindNamed(uint32_t *base, uint32_t *size, const char *area_name)
{
    for (ProgMemArea *a = areas_; a != nullptr; a = a->next) {
        if (!same_name(a->area_name, area_name))
            continue;
        if (base)
            *base = a->base;
        if (size)
            *size = a->size;
        return true;
    }
    return false;
}

// "flash2" and up number the areas other than the default in registration order: with A as
// default, then B and C, "flash2" is B and "flash3" is C.
bool ProgMem_cache::PMC_FindGenericName(const char **area_name, const char *generic)
{
    if (generic == nullptr)
        return false;
    const ProgMemArea *found = nullptr;
    if (strcasecmp(generic, "default") == 0 || strcasecmp(generic, "flash") == 0) {
        found = default_area_;
    } else if (strncasecmp(generic, "flash", 5) == 0) {
        const char *digits = generic + 5;
        if (*digits < '0' || *digits > '9')
            return false;
        char *end = nullptr;
        const unsigned long n = std::strtoul(digits, &end, 10);
        if (*end != '\0' || n < 2)
            return false;
        unsigned long number = 1;
        for (ProgMemArea *a = areas_; a != nullptr && found == nullptr; a = a->next) {
            if (a == default_area_)
                continue;
            if (++number == n)
                found = a;
        }
    }
    if (found == nullptr || found->area_name == nullptr)
        return false;
    if (area_name)
        *area_name = found->area_name;
    return true;
}

bool ProgMem_cache::PMC_FindHandler(Flash_program **driver, const char *driver_name)
{
    const char *name = given(driver_name) ? driver_name : default_driver_name_;
    if (name == nullptr)
        return false;
    for (ProgMemArea *a = areas_; a != nullptr; a = a->next) {
        if (!same_name(a->driver_name, name))
            continue;
        if (driver)
            *driver = a->driver;
        return true;
    }
    return false;
}

bool ProgMem_cache::PMC_DefaultProgMem(Flash_program **driver, uint32_t *base, uint32_t *size, const char **area_name)
{
    ProgMemArea *a = default_area();
    if (a == nullptr)
        return false;
    if (driver)
        *driver = a->driver;
    if (base)
        *base = a->base;
    if (size)
        *size = a->size;
    if (area_name)
        *area_name = a->area_name;
    return true;
}

bool ProgMem_cache::PMC_ProgMemEnum(ProgMemEnumFn callback, void *user)
{
    // Picks the same area as default_area() but does not store the choice.
    const ProgMemArea *chosen = default_area_ != nullptr ? default_area_ : areas_;
    // The next pointer is read after the callback returns, so the callback must not unregister
    // areas.
    for (ProgMemArea *a = areas_; a != nullptr; a = a->next) {
        if (!callback(a->driver, a->area_name, a->base, a->size, a->driver_name, a == chosen, user))
            return false;
    }
    return true;
}

const char *ProgMem_cache::PMC_Open(FlashChip *chip, Flash_program *driver)
{
    if (chip == nullptr || driver == nullptr)
        return nullptr;
    if (driver == open_)
        return nullptr;
    if (open_ != nullptr) {
        // If the old driver cannot be ended, it stays open and the new one is not started.
        if (const char *error = open_->FlashEnd(chip))
            return error;
        open_ = nullptr;
    }
    // The second argument is true when this driver was the last one started and nothing has
    // cleared loaded_ since.
    if (const char *error = driver->FlashStart(chip, driver == loaded_)) {
        // After a failed start nothing counts as resident, so the next open passes false.
        loaded_ = nullptr;
        return error;
    }
    open_ = loaded_ = driver;
    return nullptr;
}

const char *ProgMem_cache::PMC_CloseAll(FlashChip *chip)
{
    if (chip == nullptr || open_ == nullptr)
        return nullptr;
    if (const char *error = open_->FlashEnd(chip))
        return error;
    // loaded_ is left alone, which is what lets a reopen skip the resident check's false case.
    open_ = nullptr;
    return nullptr;
}

const char *ProgMem_cache::PMC_UnloadAll(FlashChip *chip)
{
    const char *error = PMC_CloseAll(chip);
    // Cleared even when the close failed, so the next start is told that nothing is resident.
    loaded_ = nullptr;
    return error;
}

bool ProgMem_cache::PMC_IsOpen(uint32_t address)
{
    return open_ != nullptr && PMC_Find(address, 0) == open_;
}

void ProgMem_cache::PMC_UnregisterAll()
{
    // A driver may serve several areas but must be deleted once, so each is collected in a list
    // threaded through registry_link.
    Flash_program *distinct = nullptr;
    while (areas_ != nullptr) {
        ProgMemArea *a = areas_;
        areas_ = a->next;
        bool seen = false;
        for (Flash_program *d = distinct; d != nullptr && !seen; d = d->registry_link)
            seen = d == a->driver;
        if (!seen) {
            a->driver->registry_link = distinct;
            distinct = a->driver;
        }
        delete a;
    }
    // The old tail_ pointed into an area that is now deleted.
    tail_ = &areas_;
    default_area_ = nullptr;
    default_provisional_ = false;
    // The drivers go away: a driver created later at the same address is
    // neither open nor resident.
    open_ = nullptr;
    loaded_ = nullptr;
    while (distinct != nullptr) {
        // The link lives inside the driver, so it is read before the delete.
        Flash_program *next = distinct->registry_link;
        delete distinct;
        distinct = next;
    }
}
