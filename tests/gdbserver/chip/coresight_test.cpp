/*
 * Checks the ROM table walk and its ID decoding helpers against memory that is either built by
 * hand or taken from the simulated target. A test lays out components and tables in FakeMemory,
 * then calls walk, which wires the three callbacks to a Recorder and captures what the walk
 * prints. The callbacks turn what they are given into text lines, so a test compares order,
 * numbering and content as plain strings. The request log kept by FakeMemory shows in addition how
 * memory was read. The line formats are therefore shared by the callbacks and the expectations,
 * and have to change together.
 */
#include "gdbserver/target/chip/coresight.h"

#include "tests/targetsim/target.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Target memory as a word map; unmapped words read 0, listed words fail.
class FakeMemory : public CoreSightMemory
{
public:
    // The request is logged before it is served, so failed requests appear in reads too. One word
    // in a failing block fails the whole request, though words ahead of it have already been
    // stored.
    bool CoreSightReadWords(std::uint32_t *words, std::uint32_t address, std::uint32_t count) override
    {
        reads.push_back({address, count});
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t a = address + 4 * i;
            // Clearing the low 12 bits gives the block's start: 0xE0002FBC becomes 0xE0002000, so
            // a test lists block starts in failing.
            if (failing.count(a & ~0xFFFu) != 0)
                return false;
            auto it = memory.find(a);
            words[i] = it == memory.end() ? 0 : it->second;
        }
        return true;
    }
    // One component's identification block (each ID byte in its own word).
    void Component(std::uint32_t base, std::uint32_t cid, std::uint64_t pid, std::uint32_t devarch = 0,
                   std::uint32_t devtype = 0)
    {
        memory[base + 0xFBC] = devarch;
        memory[base + 0xFCC] = devtype;
        // Bits 32 and up of pid go to the word at 0xFD0 and the low 32 bits to the four words from
        // 0xFE0: 0x04000BB4C4 gives 0x04 there and 0x000BB4C4 here, which is the value seen as
        // parent in the recorded lines.
        memory[base + 0xFD0] = static_cast<std::uint32_t>(pid >> 32) & 0xFF;
        for (int i = 0; i < 4; ++i) {
            memory[base + 0xFE0 + 4 * i] = static_cast<std::uint32_t>(pid >> (8 * i)) & 0xFF;
            memory[base + 0xFF0 + 4 * i] = (cid >> (8 * i)) & 0xFF;
        }
    }
    // Writes a class 1 table with its entries from offset 0. Unmapped words read 0 and so end a
    // table as well; a caller passing end_marker false must fill the words behind the entries
    // itself.
    void Rom(std::uint32_t base, const std::vector<std::uint32_t> &entries, bool end_marker = true)
    {
        Component(base, 0xB105100D, 0x04000BB4C4ull, 0, 1);
        for (std::size_t i = 0; i < entries.size(); ++i)
            memory[base + 4 * static_cast<std::uint32_t>(i)] = entries[i];
        if (end_marker)
            memory[base + 4 * static_cast<std::uint32_t>(entries.size())] = 0;
    }
    std::map<std::uint32_t, std::uint32_t> memory;
    std::set<std::uint32_t> failing; // 4 KB blocks
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;
};

// What the callbacks saw, one line each.
struct Recorder {
    std::vector<std::string> lines;
    bool descend = true;
};

// Relies on walk->user pointing to a live Recorder, which the helper walk below sets before the
// walk starts.
Recorder &rec(CoreSightWalk *walk)
{
    return *static_cast<Recorder *>(walk->user);
}

// The starting component has no entry leading to it, so entry is null there and -1, 0 and -1 stand
// in for its fields. The return value tells the walk whether to go into a table's entries.
bool on_component(CoreSightWalk *walk, int rom, std::uint32_t base, const CoreSightIds *ids, const char *type,
                  std::uint32_t parent_pid, std::uint32_t, const CoreSightEntryInfo *entry)
{
    char line[200];
    std::snprintf(line, sizeof line, "C rom=%d %08X cid=%08X %s parent=%08X entry=%d pd=%u fmt8=%d", rom, base,
                  ids->CID, type, parent_pid, entry ? entry->entry_index : -1, entry ? entry->power_domain : 0,
                  entry ? int(entry->format_8bit) : -1);
    rec(walk).lines.push_back(line);
    return rec(walk).descend;
}

void on_end(CoreSightWalk *walk, int device, int rom, std::uint32_t base, int cls, const CoreSightIds *,
            const std::uint32_t *entries, int count)
{
    char line[120];
    // With a count of 0 the entries are not touched and first prints as 0.
    std::snprintf(line, sizeof line, "E dev=%d rom=%d %08X class=%d count=%d first=%08X", device, rom, base, cls, count,
                  count > 0 ? entries[0] : 0);
    rec(walk).lines.push_back(line);
}

void on_error(CoreSightWalk *walk, int device, int rom, std::uint32_t base, const CoreSightIds *, const char *message)
{
    char line[120];
    std::snprintf(line, sizeof line, "X dev=%d rom=%d %08X %s", device, rom, base, message);
    rec(walk).lines.push_back(line);
}

struct Walked {
    bool result;
    bool all_readable;
    std::vector<std::string> lines;
    std::string printed;
};

// Runs one walk with a fresh Recorder, so lines never carry over between calls on the same memory.
Walked walk(CoreSightMemory &memory, std::uint32_t base, bool descend = true)
{
    Recorder recorder;
    recorder.descend = descend;
    CoreSightWalk w;
    CoreSightWalkInit(&w, on_component, on_end, on_error);
    w.user = &recorder;
    char *text = nullptr;
    std::size_t size = 0;
    w.stream = open_memstream(&text, &size);
    const bool result = CoreSightRomWalk(memory, 0, base, 0, 0, nullptr, &w);
    // The stream has to be closed before text is used: open_memstream sets the pointer and size on
    // flush or close. The buffer is then owned here and freed after the copy.
    std::fclose(w.stream);
    Walked out{result, w.all_readable, recorder.lines, text ? text : ""};
    std::free(text);
    return out;
}

TEST(CoreSightNames, Architectures)
{
    // The low 16 bits select the architecture and bits 16 to 19 the revision: 0x00114A13 is 4A13
    // revision 1, hence v4.1. Sizes include the terminator, so "ETMr3" needs 6 bytes; with 5 the
    // revision is dropped, and with 1 an empty string remains. An unknown architecture gives null.
    struct Case {
        std::uint32_t devarch;
        std::size_t size;
        const char *name;
    } cases[] = {
        {0x00114A13, 32, "ETMv4.1"}, {0x00034A13, 32, "ETMr3"},   {0x47712A04, 32, "ARMv8-Mr1"},
        {0x47702A04, 32, "ARMv8-M"}, {0x00004A13, 32, "ETMv4.0"}, {0x00050AF7, 32, "ROMr5"},
        {0x00034A13, 6, "ETMr3"},    {0x00034A13, 5, "ETM"},      {0x00114A13, 4, "ETM"},
        {0x00114A13, 1, ""},         {0x00001234, 32, nullptr},
    };
    for (const Case &c : cases) {
        // The preset text makes the one-byte case meaningful: the empty name has to be written,
        // not found there by luck.
        char buffer[32] = "unchanged";
        const char *name = CoreSightArchName(buffer, c.size, c.devarch);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << std::hex << c.devarch;
        else
            EXPECT_STREQ(name, c.name) << std::hex << c.devarch << " size " << c.size;
    }
}

TEST(CoreSightNames, DeviceTypesAndClasses)
{
    // The low digit is the major type and the high digit the sub type, so 0x65 is major 5, sub 6.
    // Unlike architecture names, these are not shortened: "Trace Source - Core" has 19 characters
    // and gets null unless 20 bytes are given.
    struct Case {
        std::uint32_t devtype;
        std::size_t size;
        const char *name;
    } cases[] = {
        {0x13, 64, "Trace Source - Core"},
        {0x55, 64, "Debug Logic - Memory, e.g. BIST"},
        {0x65, 64, "Debug Logic - sub 6"},
        {0x57, 64, "maj 7 - sub 5"},
        {0x40, 64, "Misc - Validation component"},
        {0x13, 20, "Trace Source - Core"},
        {0x13, 19, nullptr},
    };
    for (const Case &c : cases) {
        char buffer[64];
        const char *name = CoreSightTypeName(buffer, c.size, c.devtype);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_STREQ(name, c.name) << std::hex << c.devtype;
    }
    char buffer[16];
    CoreSightIds ids{};
    // The class sits in bits 12 to 15 of CID: 0xB105100D is class 1 and 0xB105900D class 9.
    ids.CID = 0xB105100D;
    EXPECT_STREQ(CoreSightClassName(buffer, 4, &ids), "ROM");
    EXPECT_EQ(CoreSightClassName(buffer, 3, &ids), nullptr);
    EXPECT_TRUE(CoreSightIsRomTable(&ids));
    ids.CID = 0xB105900D;
    EXPECT_STREQ(CoreSightClassName(buffer, 16, &ids), "CSt");
    EXPECT_FALSE(CoreSightIsRomTable(&ids));
    // A class 9 component counts as a ROM table once the low half of DEVARCH is 0x0AF7.
    ids.DEVARCH = 0x47700AF7;
    EXPECT_TRUE(CoreSightIsRomTable(&ids));
    ids.CID = 0xB105300D;
    EXPECT_STREQ(CoreSightClassName(buffer, 9, &ids), "Class 3");
    EXPECT_EQ(CoreSightClassName(buffer, 8, &ids), nullptr);
    ids.CID = 0xB105F00D;
    EXPECT_EQ(CoreSightClass(&ids), 15);
    EXPECT_STREQ(CoreSightClassName(buffer, 16, &ids), "Sys");
}

TEST(CoreSightIds, ReadInOneRequest)
{
    FakeMemory m;
    m.Component(0xE0001000, 0xB105900D, 0x04001BB9A1ull, 0x47701A02, 0x43);
    CoreSightIds ids{};
    ASSERT_TRUE(CoreSightReadIds(&ids, m, 0xE0001000));
    ASSERT_EQ(m.reads.size(), 1u);
    // From 0xFBC to 0xFFC there are 0x40 / 4 + 1 = 17 words, so a single request covers the whole
    // identification block.
    EXPECT_EQ(m.reads[0], std::make_pair(0xE0001FBCu, 17u));
    EXPECT_EQ(ids.CID, 0xB105900Du);
    EXPECT_EQ(ids.PID, 0x001BB9A1u);
    EXPECT_EQ(ids.PIDR4, 0x04u);
    EXPECT_EQ(ids.DEVARCH, 0x47701A02u);
    EXPECT_EQ(ids.DEVTYPE, 0x43u);
    m.failing.insert(0xE0002000);
    EXPECT_FALSE(CoreSightReadIds(&ids, m, 0xE0002000));
}

TEST(CoreSightWalk, FollowsEntriesWithWrapAroundAndReportsEachKind)
{
    FakeMemory m;
    // Offsets are the entry without its low 12 bits, added modulo 2^32: 0xE00FF000 + 0xFFF0F000
    // wraps to 0xE000E000. Bit 0 marks an entry present, so 0xFFF01002 is skipped; 0x037 in
    // 0xFFF02037 has bit 2 set and 3 in the power domain bits from 4 up. The last entry has offset
    // 0 and points back to the table.
    m.Rom(0xE00FF000, {0xFFF0F003, 0x00001003, 0xFFF01002, 0xFFF02037, 0xFFF03001, 0x00000003});
    m.Component(0xE000E000, 0xB105E00D, 0x04000BB00Cull); // - 0xF1000
    m.Rom(0xE0100000, {0x00001001});                      // + 0x1000, nested table
    m.Component(0xE0101000, 0xB105900D, 0x04000BB9A1ull, 0, 0x13);
    m.Component(0xE0001000, 0xB105900D, 0x04000BB002ull, 0x47701A02, 0); // power domain 3
    m.failing.insert(0xE0002000);                                        // does not answer
    const Walked w = walk(m, 0xE00FF000);
    EXPECT_TRUE(w.result);
    EXPECT_FALSE(w.all_readable);
    // Devices are numbered as they are met, and rom is the number of the table holding the entry,
    // 0 at the start. The nested table is device 3, so its child shows rom=3, and its end line
    // follows that child. The count of 6 includes the entry that is not present.
    const std::vector<std::string> expected = {
        "C rom=0 E00FF000 cid=B105100D (type 0x1) parent=00000000 entry=-1 pd=0 fmt8=-1",
        "C rom=1 E000E000 cid=B105E00D (type 0x0) parent=000BB4C4 entry=0 pd=0 fmt8=0",
        "C rom=1 E0100000 cid=B105100D (type 0x1) parent=000BB4C4 entry=1 pd=0 fmt8=0",
        "C rom=3 E0101000 cid=B105900D type 0x13 Trace Source - Core parent=000BB4C4 entry=0 pd=0 fmt8=1",
        "E dev=3 rom=1 E0100000 class=1 count=1 first=00001001",
        "C rom=1 E0001000 cid=B105900D type 0x0 Misc - Undefined parent=000BB4C4 entry=3 pd=3 fmt8=0",
        "X dev=6 rom=1 E0002000 couldn't read device/ROM content",
        "E dev=1 rom=0 E00FF000 class=1 count=6 first=FFF0F003",
    };
    EXPECT_EQ(w.lines, expected);
    // The table refers to itself: reported once, no loop.
    EXPECT_EQ(w.printed, "ROM 1 E00FF000: device 1 (already displayed)\n");
}

TEST(CoreSightWalk, CountsEntriesByGrowingReads)
{
    // Requests restart at the table's base and double until a zero word is seen, capped at 960
    // words, which is 0xF00 bytes. With 31 entries the marker is word 32 and one request is
    // enough; 40 entries need a second.
    struct Case {
        int entries;
        bool end_marker;
        std::vector<std::uint32_t> reads;
        int count;
    } cases[] = {
        {0, true, {32}, 0},
        {31, true, {32}, 31},
        {40, true, {32, 64}, 40},
        {600, true, {32, 64, 128, 256, 512, 960}, 600},
        {960, false, {32, 64, 128, 256, 512, 960}, 960},
    };
    for (const Case &c : cases) {
        FakeMemory m;
        // Entries that are present but lead to nothing readable would flood the
        // walk: mark them not present.
        m.Rom(0x10000, std::vector<std::uint32_t>(static_cast<std::size_t>(c.entries), 0x2), c.end_marker);
        // Fills the rest of the block with nonzero words, so the count of 960 comes from the cap
        // and not from a zero behind the entries. emplace leaves the existing entries and ID words
        // as they are.
        if (!c.end_marker)
            for (std::uint32_t i = 0; i < 1024; ++i)
                m.memory.emplace(0x10000 + 4 * i, 2);
        const Walked w = walk(m, 0x10000);
        std::vector<std::uint32_t> sizes;
        for (const auto &r : m.reads)
            if (r.first == 0x10000)
                sizes.push_back(r.second);
        EXPECT_EQ(sizes, c.reads) << c.entries;
        ASSERT_FALSE(w.lines.empty());
        // The trailing space keeps a count of 60 from matching 600.
        EXPECT_NE(w.lines.back().find("count=" + std::to_string(c.count) + " "), std::string::npos) << w.lines.back();
    }
}

TEST(CoreSightWalk, TableReadFailureCountsNoEntries)
{
    class Flaky : public FakeMemory
    {
    public:
        bool CoreSightReadWords(std::uint32_t *words, std::uint32_t address, std::uint32_t count) override
        {
            // The first 32 words arrive without an end marker, then the larger request fails. The
            // entries already read are dropped, giving a count of 0; the 17-word ID request is
            // unaffected.
            if (count == 64)
                return false;
            return FakeMemory::CoreSightReadWords(words, address, count);
        }
    } m;
    m.Rom(0x10000, std::vector<std::uint32_t>(40, 0x2));
    const Walked w = walk(m, 0x10000);
    EXPECT_EQ(w.lines.back(), "E dev=1 rom=0 00010000 class=1 count=0 first=00000000");
}

TEST(CoreSightWalk, InvalidComponentsAndDeclinedDescent)
{
    FakeMemory m;
    m.Component(0x20000, 0x12345678, 0);
    Walked w = walk(m, 0x20000);
    EXPECT_TRUE(w.result); // read, but no CoreSight component
    EXPECT_FALSE(w.all_readable);
    EXPECT_EQ(w.lines, std::vector<std::string>{"X dev=1 rom=0 00020000 no valid device here"});

    m.failing.insert(0x30000);
    w = walk(m, 0x30000);
    EXPECT_FALSE(w.result);

    m.Rom(0x10000, {0x10003});
    w = walk(m, 0x10000, false);
    EXPECT_EQ(w.lines.size(), 1u); // the component callback declined: no entries read
    // The last request is the ID block, so neither the entries nor the component at 0x20000 were
    // read.
    EXPECT_EQ(m.reads.back(), std::make_pair(0x10FBCu, 17u));
}

TEST(CoreSightWalk, StopsDescendingWhenTheVisitedTableIsFull)
{
    FakeMemory m;
    std::vector<std::uint32_t> entries;
    for (std::uint32_t i = 1; i <= 100; ++i) {
        entries.push_back((i << 12) | 3);
        m.Component(0x100000 + (i << 12), 0xB105900D, 0);
    }
    m.Rom(0x100000, entries);
    const Walked w = walk(m, 0x100000);
    int components = 0, refused = 0;
    for (const std::string &line : w.lines) {
        if (line[0] == 'C')
            ++components;
        if (line.find("too many components - not walked further") != std::string::npos)
            ++refused;
    }
    EXPECT_EQ(components, CoreSightWalk::kVisitedSlots);
    // The table takes a slot too, so 101 components compete for kVisitedSlots, and those left over
    // are refused with an error line.
    EXPECT_EQ(refused, 100 + 1 - CoreSightWalk::kVisitedSlots);
}

class SimMemory : public CoreSightMemory
{
public:
    explicit SimMemory(TargetSim::Target &target) : target_(target) {}
    bool CoreSightReadWords(std::uint32_t *words, std::uint32_t address, std::uint32_t count) override
    {
        for (std::uint32_t i = 0; i < count; ++i)
            if (!target_.memory().read(address + 4 * i, 4, words[i]))
                return false;
        return true;
    }

private:
    TargetSim::Target &target_;
};

TEST(CoreSightWalk, WalksTheSimulatedTargetsRomTable)
{
    TargetSim::Target target;
    SimMemory memory(target);
    // The low two bits of the base register are flags, not address bits.
    const Walked w = walk(memory, target.config().memAp.base & ~3u);
    EXPECT_TRUE(w.result);
    std::string bases;
    for (const std::string &line : w.lines)
        bases += line.substr(0, line.find(" cid")) + "\n";
    EXPECT_EQ(bases, "C rom=0 E00FF000\n"
                     "C rom=1 E000E000\n"
                     "C rom=1 E0001000\n"
                     "C rom=1 E0002000\n"
                     "C rom=1 E0000000\n"
                     "C rom=1 E0040000\n"
                     "E dev=1 rom=0 E00FF000 class=1 count=6 first=FFF0F003\n");
    EXPECT_TRUE(w.all_readable);
    EXPECT_EQ(w.printed, "");
}

} // namespace
