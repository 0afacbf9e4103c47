/*
 * Tests the registry that maps flash address ranges to driver objects and keeps track of which
 * driver is open and which is still resident on the target. Areas are added with PMC_Register and
 * then looked up by address, generic name or driver name. PMC_Open, PMC_CloseAll and PMC_UnloadAll
 * call the drivers' start and end functions, which the mock writes to a log, so the tests can
 * compare the exact order. A driver belongs to the cache once it is registered; a refused one
 * stays with the caller.
 */
#include "gdbserver/target/flash/prog_mem_cache.h"

#include "gdbserver/common/output_routine.h"
#include "tests/gdbserver/flash/mock_flash_driver.h"
#include "tests/gdbserver/support/scoped_process_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Output mirror that appends to the string passed as context. It uses the given length and does
// not rely on a terminator.
void collect(const char *text, std::size_t length, void *context)
{
    static_cast<std::string *>(context)->append(text, length);
}

class ProgMemCacheTest : public ::testing::Test
{
protected:
    // Returns a bare pointer because a successful PMC_Register takes it over. After a refusal the
    // test must delete it or register it elsewhere.
    MockFlashDriver *driver(const char *label) { return new MockFlashDriver(label, &log, &deleted); }

    // Declared before the mirror that writes to it, so it is built earlier and destroyed later.
    std::string messages;
    quiver::test::ScopedOutputMirror mirror_{collect, &messages};
    // Fixture members outlive a cache local to a test body, so drivers deleted by the cache's
    // destructor can still write here and count in deleted.
    std::vector<std::string> log;
    int deleted = 0;
    NullFlashChip chip;
};

TEST_F(ProgMemCacheTest, DuplicateNamesAndOverlapsAreRefused)
{
    ProgMem_cache cache;
    ASSERT_TRUE(cache.PMC_Register(driver("a"), "flash_a", 0x0, 0x10000, nullptr));
    auto *dup = driver("dup");
    // The address range is free, so only the name can be the reason, and it matches although the
    // case differs.
    EXPECT_FALSE(cache.PMC_Register(dup, "FLASH_A", 0x80000, 0x1000, nullptr));
    EXPECT_EQ(messages, "Wc: flash cache - duplicate definition of flash area 'FLASH_A' ignored\n");
    delete dup;

    messages.clear();
    ASSERT_TRUE(cache.PMC_Register(driver("z"), "zero", 0x10000, 0x0, nullptr));
    auto *over = driver("over");
    // A size-0 area counts as one byte at its base.
    EXPECT_FALSE(cache.PMC_Register(over, "over", 0x10000, 0x4, nullptr));
    EXPECT_EQ(messages, "Wc: flash cache - new flash area 'over' overlaps existing flash area 'zero' - ignored\n");
    // One byte further on no longer touches 'zero'. The driver refused above is reused and now
    // belongs to the cache, so it isn't deleted here.
    EXPECT_TRUE(cache.PMC_Register(over, "after", 0x10001, 0x4, nullptr));
}

TEST_F(ProgMemCacheTest, OverlapAtTheTopOfTheAddressSpaceDoesNotWrap)
{
    ProgMem_cache cache;
    // The end of this area, 0xFFFF0000 + 0x10000, is 0 in 32 bits. A plain comparison of ends
    // would misjudge both the area at 0 and the one inside the top.
    ASSERT_TRUE(cache.PMC_Register(driver("top"), "top", 0xFFFF0000u, 0x10000, nullptr));
    auto *low = driver("low");
    EXPECT_TRUE(cache.PMC_Register(low, "low", 0x0, 0x1000, nullptr));
    auto *high = driver("high");
    EXPECT_FALSE(cache.PMC_Register(high, "high", 0xFFFFFF00u, 0x100, nullptr));
    delete high;
    // Ends exactly at the top of the address space, which is still inside the area; the next range
    // runs 0x10 bytes past it and must not be found.
    EXPECT_NE(cache.PMC_Find(0xFFFFFF00u, 0x100), nullptr);
    EXPECT_EQ(cache.PMC_Find(0xFFFFFFF0u, 0x20), nullptr);
}

TEST_F(ProgMemCacheTest, FindNeedsTheWholeRangeInsideOneArea)
{
    ProgMem_cache cache;
    auto *d = driver("d");
    ASSERT_TRUE(cache.PMC_Register(d, "flash", 0x0, 0x20000, nullptr));
    // 0x1FFF0 + 0x20 = 0x20010 passes the end at 0x20000, while a length of 0x10 ends right on it.
    // With length 0 the address itself must lie inside.
    EXPECT_EQ(cache.PMC_Find(0x1FFF0, 0x20), nullptr);
    EXPECT_EQ(cache.PMC_Find(0x1FFF0, 0x10), d);
    EXPECT_EQ(cache.PMC_Find(0x1FFFF, 0), d);
    EXPECT_EQ(cache.PMC_Find(0x20000, 0), nullptr);
    // This address lies outside the area, yet with length 0 it is answered with the only
    // registered driver.
    EXPECT_EQ(cache.PMC_Find(0xFFFFFFFFu, 0), d);

    uint32_t base = 1, size = 1;
    const char *name = nullptr;
    // Unlike PMC_Find, PMC_Covered accepts a range that runs past the area, as long as it starts
    // inside. The outputs describe the whole area, not the overlap.
    EXPECT_EQ(cache.PMC_Covered(0x1FFF0, 0x100, &base, &size, &name), d);
    EXPECT_EQ(base, 0u);
    EXPECT_EQ(size, 0x20000u);
    EXPECT_STREQ(name, "flash");
    EXPECT_EQ(cache.PMC_Covered(0x20000, 0, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(ProgMemCacheTest, GenericNamesCountTheDefaultAreaFirst)
{
    ProgMem_cache cache;
    ASSERT_TRUE(cache.PMC_Register(driver("A"), "A", 0x0, 0x1000, nullptr));
    ASSERT_TRUE(cache.PMC_Register(driver("B"), "B", 0x1000, 0x1000, nullptr));
    ASSERT_TRUE(cache.PMC_Register(driver("C"), "C", 0x2000, 0x1000, nullptr));
    const char *name = nullptr;
    // No default area chosen yet: "flash" has no answer, and asking leaves it so.
    EXPECT_FALSE(cache.PMC_FindGenericName(&name, "flash"));
    EXPECT_FALSE(cache.PMC_FindGenericName(&name, "default"));

    Flash_program *d = nullptr;
    // This call picks the default area as a side effect, here the first one registered. The
    // generic names resolve only after it.
    ASSERT_TRUE(cache.PMC_DefaultProgMem(&d, nullptr, nullptr, &name));
    EXPECT_STREQ(name, "A");
    // The default area is plain "flash" and numbering goes on from 2, so "flash1" and "flash0"
    // name nothing and "flash4" is past the third area. The suffix must be digits alone, while
    // letter case is ignored.
    struct Case {
        const char *generic;
        const char *area;
    } cases[] = {{"flash", "A"},       {"DEFAULT", "A"},    {"flash2", "B"},     {"flash3", "C"},
                 {"flash4", nullptr},  {"flash1", nullptr}, {"flash0", nullptr}, {"flash2x", nullptr},
                 {"flash+2", nullptr}, {"rom", nullptr}};
    for (const Case &c : cases) {
        // Cleared each time, so a name left over from the previous case can't pass the check.
        name = nullptr;
        EXPECT_EQ(cache.PMC_FindGenericName(&name, c.generic), c.area != nullptr) << c.generic;
        if (c.area) {
            EXPECT_STREQ(name, c.area) << c.generic;
        }
    }
}

TEST_F(ProgMemCacheTest, DefaultDriverNameChoosesTheDefaultArea)
{
    ProgMem_cache cache;
    cache.PMC_SetDefaultDriver("");
    EXPECT_EQ(cache.default_driver_name(), nullptr);
    cache.PMC_SetDefaultDriver("boot.elf");
    EXPECT_TRUE(cache.default_is_provisional());
    // An area with its own driver name replaces the provisional default name.
    auto *x = driver("x");
    ASSERT_TRUE(cache.PMC_Register(x, "X", 0x0, 0x1000, "main.elf"));
    EXPECT_FALSE(cache.default_is_provisional());
    EXPECT_STREQ(cache.default_driver_name(), "main.elf");
    // An area without a driver name takes the default driver name; a later
    // driver name does not replace a default that is no longer provisional.
    auto *y = driver("y");
    ASSERT_TRUE(cache.PMC_Register(y, "Y", 0x1000, 0x1000, nullptr));
    auto *z = driver("z");
    ASSERT_TRUE(cache.PMC_Register(z, "Z", 0x2000, 0x1000, "other.elf"));
    EXPECT_STREQ(cache.default_driver_name(), "main.elf");
    Flash_program *found = nullptr;
    const char *area = nullptr;
    ASSERT_TRUE(cache.PMC_DefaultProgMem(&found, nullptr, nullptr, &area));
    // X is the first area whose driver name equals the default name; Y shares that name but comes
    // later.
    EXPECT_EQ(found, x);
    EXPECT_STREQ(area, "X");

    found = nullptr;
    // Driver names are compared without regard to case. A null name asks for the default driver.
    EXPECT_TRUE(cache.PMC_FindHandler(&found, "OTHER.ELF"));
    EXPECT_EQ(found, z);
    EXPECT_TRUE(cache.PMC_FindHandler(&found, nullptr));
    EXPECT_EQ(found, x);
    EXPECT_FALSE(cache.PMC_FindHandler(&found, "none.elf"));

    std::vector<std::string> seen;
    EXPECT_TRUE(cache.PMC_ProgMemEnum(
        [](Flash_program *, const char *name, uint32_t, uint32_t, const char *driver_name, bool is_default,
           void *user) {
            static_cast<std::vector<std::string> *>(user)->push_back(std::string(name) + ":" + driver_name +
                                                                     (is_default ? ":default" : ""));
            return true;
        },
        &seen));
    // Areas come in the order they were registered. Y shows the name it took from the default, and
    // only X is flagged although both share it.
    EXPECT_EQ(seen, (std::vector<std::string>{"X:main.elf:default", "Y:main.elf", "Z:other.elf"}));
    int calls = 0;
    // Returns false on its second call, which ends the enumeration before Z and becomes the result
    // of the whole call.
    EXPECT_FALSE(cache.PMC_ProgMemEnum([](Flash_program *, const char *, uint32_t, uint32_t, const char *, bool,
                                          void *user) { return ++*static_cast<int *>(user) < 2; },
                                       &calls));
    EXPECT_EQ(calls, 2);
}

TEST_F(ProgMemCacheTest, LateDriverNameAfterProvisionalDefaultWarnsButRegisters)
{
    ProgMem_cache cache;
    ASSERT_TRUE(cache.PMC_Register(driver("x"), "X", 0x0, 0x1000, nullptr));
    cache.PMC_SetDefaultDriver(nullptr);
    // Passes null for each output: the call matters here only because it fixes the default area
    // before a driver name is known.
    ASSERT_TRUE(cache.PMC_DefaultProgMem(nullptr, nullptr, nullptr, nullptr)); // chooses X, still provisional
    auto *y = driver("y");
    // The warning does not refuse the area. The late name takes over as default, so the default
    // area moves from X to Y.
    EXPECT_TRUE(cache.PMC_Register(y, "Y", 0x1000, 0x1000, "main.elf"));
    EXPECT_EQ(messages, "Wc: flash cache - should have ignored default driver before 'Y' defined\n");
    EXPECT_EQ(cache.PMC_Find(0x1000, 4), y);
    // Y's driver name became the default and chose Y.
    Flash_program *found = nullptr;
    ASSERT_TRUE(cache.PMC_DefaultProgMem(&found, nullptr, nullptr, nullptr));
    EXPECT_EQ(found, y);
}

TEST_F(ProgMemCacheTest, OpenCloseAndUnloadTrackTheResidentDriver)
{
    ProgMem_cache cache;
    auto *d = driver("D");
    auto *e = driver("E");
    ASSERT_TRUE(cache.PMC_Register(d, "one", 0x0, 0x1000, nullptr));
    ASSERT_TRUE(cache.PMC_Register(e, "two", 0x1000, 0x1000, nullptr));

    EXPECT_EQ(cache.PMC_Open(&chip, d), nullptr);
    EXPECT_EQ(cache.PMC_Open(&chip, d), nullptr); // already open: nothing
    EXPECT_TRUE(cache.PMC_IsOpen(0x10));
    EXPECT_FALSE(cache.PMC_IsOpen(0x1010));
    EXPECT_EQ(cache.PMC_CloseAll(&chip), nullptr);
    EXPECT_FALSE(cache.PMC_SomeOpen());
    // Closing ends the driver but leaves it resident, so the next open logs "resident" and no new
    // download.
    EXPECT_EQ(cache.PMC_LoadedHandler(), d);
    EXPECT_EQ(cache.PMC_Open(&chip, d), nullptr);
    // Ends the open driver and also forgets that it is resident, which is why the open after it
    // downloads again.
    EXPECT_EQ(cache.PMC_UnloadAll(&chip), nullptr);
    EXPECT_EQ(cache.PMC_LoadedHandler(), nullptr);
    EXPECT_EQ(cache.PMC_Open(&chip, d), nullptr);
    // Opening another driver closes the first.
    EXPECT_EQ(cache.PMC_Open(&chip, e), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"start D download", "end D", "start D resident", "end D",
                                             "start D download", "end D", "start E download"}));

    // A failing close keeps the driver open and returns its text.
    log.clear();
    // E is open at this point, and opening D must close it first. The error therefore comes from
    // E, and D is not started.
    e->end_error = "Ef: close failed";
    EXPECT_STREQ(cache.PMC_Open(&chip, d), "Ef: close failed");
    EXPECT_EQ(cache.PMC_OpenHandler(), e);
    e->end_error = nullptr;
    // A failing start forgets the loaded driver.
    d->start_error = "Ef: start failed";
    // E now closes normally before D's start fails, so nothing is open and nothing counts as
    // resident.
    EXPECT_STREQ(cache.PMC_Open(&chip, d), "Ef: start failed");
    EXPECT_FALSE(cache.PMC_SomeOpen());
    EXPECT_EQ(cache.PMC_LoadedHandler(), nullptr);

    // Without a processor nothing starts or stops; unload still forgets.
    d->start_error = nullptr;
    ASSERT_EQ(cache.PMC_Open(&chip, d), nullptr);
    log.clear();
    // A null chip means there is no target to talk to, so the cache updates its own state without
    // calling the driver.
    EXPECT_EQ(cache.PMC_CloseAll(nullptr), nullptr);
    EXPECT_EQ(cache.PMC_UnloadAll(nullptr), nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(cache.PMC_LoadedHandler(), nullptr);
}

TEST_F(ProgMemCacheTest, UnregisterAllDeletesSharedDriversOnceAndForgetsThem)
{
    {
        ProgMem_cache cache;
        auto *shared = driver("S");
        ASSERT_TRUE(cache.PMC_Register(shared, "one", 0x0, 0x1000, nullptr));
        // The same driver serves two areas. Deleting it once per area would free it twice.
        ASSERT_TRUE(cache.PMC_Register(shared, "two", 0x2000, 0x1000, nullptr));
        ASSERT_TRUE(cache.PMC_Register(driver("T"), "three", 0x4000, 0x1000, nullptr));
        ASSERT_EQ(cache.PMC_Open(&chip, shared), nullptr);
        // Leaves the driver closed but resident, the state that PMC_UnregisterAll has to forget.
        ASSERT_EQ(cache.PMC_CloseAll(&chip), nullptr);
        cache.PMC_UnregisterAll();
        // Three areas but two driver objects, S and T.
        EXPECT_EQ(deleted, 2);
        EXPECT_FALSE(cache.PMC_SomeRegistered());
        // The resident record went with the driver: a new driver is downloaded
        // even when it was allocated where the old one lived.
        EXPECT_EQ(cache.PMC_LoadedHandler(), nullptr);
        auto *fresh = driver("F");
        ASSERT_TRUE(cache.PMC_Register(fresh, "one", 0x0, 0x1000, nullptr));
        log.clear();
        ASSERT_EQ(cache.PMC_Open(&chip, fresh), nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"start F download"}));
        log.clear();
        // The destructor takes no chip argument, so the cache needs one set beforehand to end the
        // driver that is still open.
        cache.SetOwner(&chip);
    }
    // The destructor closed the open driver before deleting it.
    EXPECT_EQ(log, (std::vector<std::string>{"end F"}));
    // The two from before plus F, deleted when the cache went out of scope.
    EXPECT_EQ(deleted, 3);
}

} // namespace
