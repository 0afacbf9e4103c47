/*
 * Loads a D2XX-style shared library at run time, binds its entry points into a table of function
 * pointers, and turns its device list into probe entries. A load first clears what an earlier load
 * left, including open handles and the device list. Enumeration lists the devices once, then
 * filters that stored list on later calls, so a new listing needs a new load. The entries it hands
 * out are counted as references, and releasing the last one destroys the library object, whose
 * destructor closes the handles and unloads the module.
 */
#include "probeserver/drivers/driver_library.h"

#include "probeserver/common/probe_status.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <unistd.h>

namespace quiver::drivers {

namespace {

// One admitted vendor and product pair. The lookup takes the first match, so a pair should appear
// only once.
struct ProbeName {
    std::uint16_t vendorId;
    std::uint16_t productId;
    const char16_t *name;
    std::int32_t interfaceNumber; // kKeep: the node decides
};
// Distinct from -1, which is itself a table value: a row with -1 forces that number, while this
// one leaves the choice to the chip type and serial suffix.
constexpr std::int32_t kKeep = -2;

// FTDI-based probes we admit. The last seven are our own probes and boards.
constexpr ProbeName kProbeNames[] = {
    {0x0403, 0x6010, u"NGX ARM USB JTAG", kKeep},
    {0x0403, 0x6014, u"FTDI - C232HM-DDHSL-0 JTAG", kKeep},
    {0x0403, 0xBCD8, u"Luminary Micro Development Board", kKeep},
    {0x0403, 0xBCDB, u"Luminary Micro Development Board", kKeep},
    {0x0403, 0xBCD9, u"Luminary Micro Evaluation Board", kKeep},
    {0x0403, 0xBCDA, u"Luminary Micro ICDI", kKeep},
    {0x0403, 0x8A98, u"Quiver Link FT2232H", kKeep},
    {0x0403, 0x8A99, u"Quiver Link FT232H", kKeep},
    {0x0403, 0x8A9A, u"Quiver Evaluation Board", kKeep},
    {0x1209, 0xDA50, u"Quiver Link Pro", kKeep},
    {0x1209, 0xDA51, u"Quiver Link Mini", kKeep},
    {0x1209, 0xDA52, u"Quiver Board A", 0},
    {0x1209, 0xDA53, u"Quiver Board B", -1},
};

// The position of each name is its index in `entries` in driver_library_load, so a name added or
// moved here must be matched there. The first two are the ones a load can't do without.
constexpr const char *kFunctionNames[] = {
    "OpenEx",
    "Close",
    "Read",
    "Write",
    "ResetDevice",
    "Purge",
    "SetTimeouts",
    "GetQueueStatus",
    "GetStatus",
    "CreateDeviceInfoList",
    "GetDeviceInfoList",
    "SetLatencyTimer",
    "SetBitMode",
    "GetBitMode",
    "SetUSBParameters",
};

bool sameIgnoringCase(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    // The loop stops at the end of the shorter string, so both must have ended here: "ab" against
    // "abc" compares NUL with 'c' and fails.
    return *a == *b;
}

const char *loadError(const char *name)
{
    if (sameIgnoringCase(name, libraryFileName(LibraryType::Ftdi)))
        return "E(xx). FTDI driver load/install error: libftd2xx.so";
    if (sameIgnoringCase(name, libraryFileName(LibraryType::Hid)))
        return "E(xx). HID driver load/install error: libvyr_hid_probe.so";
    if (sameIgnoringCase(name, libraryFileName(LibraryType::WinUsb)))
        return "E(xx). WinUSB driver load/install error: libvyr_usb_probe.so";
    return "E(xx). Emulator driver load/install error: ??";
}

std::filesystem::path programFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty path tells the loader to skip the look beside the program.
    return error ? std::filesystem::path() : self.parent_path();
}

// A node text (a fixed field, maybe unterminated) widened to its first NUL.
std::u16string widened(const char *field, std::size_t size)
{
    std::u16string text;
    // The cast keeps bytes above 0x7F from being sign-extended: 0xE9 becomes U+00E9, not U+FFE9.
    for (std::size_t i = 0; i < size && field[i]; ++i)
        text.push_back(static_cast<unsigned char>(field[i]));
    return text;
}

// Handles are closed before dlclose because `fn.close` points into the module, and the table is
// cleared so that no pointer into unmapped code remains. The reference count, type and folder are
// left alone. It can run on a library that was never loaded, as the first load does.
void unload(DriverLibrary &library)
{
    for (DeviceSlot &slot : library.slots) {
        if (slot.handle && library.fn.close)
            (void)library.fn.close(slot.handle); // unloading: nothing left to tell
        slot.handle = nullptr;
    }
    if (library.module)
        ::dlclose(library.module);
    library.module = nullptr;
    library.loaded = false;
    library.fn = {};
    library.nodes.clear();
    library.listed = false;
}

} // namespace

DriverLibrary::~DriverLibrary()
{
    unload(*this);
}

const char *libraryFileName(LibraryType type)
{
    switch (type) {
    case LibraryType::Hid:
        return "libvyr_hid_probe.so";
    case LibraryType::WinUsb:
        return "libvyr_usb_probe.so";
    default:
        return "libftd2xx.so";
    }
}

const char *d2xxStatusName(FT_STATUS status)
{
    // Indexed by the status value, so the order is fixed: 2 gives "FT_DEVICE_NOT_FOUND", and 20 or
    // more falls outside the table.
    static constexpr const char *kNames[] = {
        "FT_OK",
        "FT_INVALID_HANDLE",
        "FT_DEVICE_NOT_FOUND",
        "FT_DEVICE_NOT_OPENED",
        "FT_IO_ERROR",
        "FT_INSUFFICIENT_RESOURCES",
        "FT_INVALID_PARAMETER",
        "FT_INVALID_BAUD_RATE",
        "FT_DEVICE_NOT_OPENED_FOR_ERASE",
        "FT_DEVICE_NOT_OPENED_FOR_WRITE",
        "FT_FAILED_TO_WRITE_DEVICE",
        "FT_EEPROM_READ_FAILED",
        "FT_EEPROM_WRITE_FAILED",
        "FT_EEPROM_ERASE_FAILED",
        "FT_EEPROM_NOT_PRESENT",
        "FT_EEPROM_NOT_PROGRAMMED",
        "FT_INVALID_ARGS",
        "FT_NOT_SUPPORTED",
        "FT_OTHER_ERROR",
        "FT_DEVICE_LIST_NOT_READY",
    };
    return status < std::size(kNames) ? kNames[status] : "FT_UNKNOWN_ERROR";
}

const char *driver_library_load(DriverLibrary &library, const char *name)
{
    const char *file = name ? name : libraryFileName(LibraryType::Ftdi);
    // The prefix is joined to each function name, so the same table serves both families:
    // "FT_OpenEx" for the D2XX library, "KX_OpenEx" for the others.
    const char *prefix = sameIgnoringCase(file, libraryFileName(LibraryType::Ftdi)) ? "FT_" : "KX_";
    unload(library);
    library.debugTrace = std::getenv("VYR_DEBUG_TRACE") != nullptr;

    // Beside the program first, then where the system looks.
    const std::filesystem::path folder = library.folder.empty() ? programFolder() : library.folder;
    const std::filesystem::path beside = folder / file;
    std::error_code error;
    // The overload taking an error code reports a failed lookup as false instead of throwing, and
    // the system search below then gets its turn.
    if (!folder.empty() && std::filesystem::exists(beside, error))
        library.module = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Only a bare file name is searched for by the system; dlopen takes a name with a slash as a
    // path.
    if (!library.module && std::strchr(file, '/') == nullptr)
        library.module = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library.module)
        return loadError(file);

    void *entries[std::size(kFunctionNames)] = {};
    for (std::size_t i = 0; i < std::size(kFunctionNames); ++i)
        entries[i] = ::dlsym(library.module, (std::string(prefix) + kFunctionNames[i]).c_str());
    // Without open and close the library is given up. Other missing functions stay null in the
    // table, so their callers must test before calling, as listDevices does.
    if (!entries[0] || !entries[1]) {
        unload(library);
        return loadError(file);
    }
    DriverFunctions &fn = library.fn;
    fn.openEx = reinterpret_cast<FT_OpenEx_fn>(entries[0]);
    fn.close = reinterpret_cast<FT_Close_fn>(entries[1]);
    fn.read = reinterpret_cast<FT_Read_fn>(entries[2]);
    fn.write = reinterpret_cast<FT_Write_fn>(entries[3]);
    fn.resetDevice = reinterpret_cast<FT_ResetDevice_fn>(entries[4]);
    fn.purge = reinterpret_cast<FT_Purge_fn>(entries[5]);
    fn.setTimeouts = reinterpret_cast<FT_SetTimeouts_fn>(entries[6]);
    fn.getQueueStatus = reinterpret_cast<FT_GetQueueStatus_fn>(entries[7]);
    fn.getStatus = reinterpret_cast<FT_GetStatus_fn>(entries[8]);
    fn.createDeviceInfoList = reinterpret_cast<FT_CreateDeviceInfoList_fn>(entries[9]);
    fn.getDeviceInfoList = reinterpret_cast<FT_GetDeviceInfoList_fn>(entries[10]);
    fn.setLatencyTimer = reinterpret_cast<FT_SetLatencyTimer_fn>(entries[11]);
    fn.setBitMode = reinterpret_cast<FT_SetBitMode_fn>(entries[12]);
    fn.getBitMode = reinterpret_cast<FT_GetBitMode_fn>(entries[13]);
    fn.setUsbParameters = reinterpret_cast<FT_SetUSBParameters_fn>(entries[14]);
    library.loaded = true;
    return nullptr;
}

namespace {

// Fills the library's device list; a D2XX status.
FT_STATUS listDevices(DriverLibrary &library, std::uint16_t vid, std::uint16_t pid)
{
    library.nodes.clear();
    library.listed = true;
    std::uint32_t count = 0;
    if (!library.fn.createDeviceInfoList || !library.fn.getDeviceInfoList)
        return FT_DEVICE_NOT_FOUND;
    if (library.fn.createDeviceInfoList(&count) != FT_OK || count == 0)
        return FT_DEVICE_NOT_FOUND;
    // Room for every node the library counted; the first 16 are used.
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes;
    // The count comes from the library, so a failed allocation is turned into a status instead of
    // an exception.
    try {
        nodes.resize(count);
    } catch (const std::bad_alloc &) {
        return probe::status::kOutOfMemory;
    }
    std::uint32_t filled = count;
    if (const FT_STATUS status = library.fn.getDeviceInfoList(nodes.data(), &filled); status != FT_OK) {
        std::fprintf(stderr, "Ws: quiver FTDI - error getting info list for %04X:%04X probe - %s (rc %d)\n", vid, pid,
                     d2xxStatusName(status), static_cast<int>(status));
        return status;
    }
    std::uint32_t again = 0;
    if (library.fn.createDeviceInfoList(&again) != FT_OK)
        again = 0;
    // The smallest count wins, so no entry beyond what was filled is kept. With 4 counted, 4
    // filled and 3 on the second count, 3 nodes stay; a failed second count leaves none.
    const std::size_t used = std::min<std::size_t>({again, filled, count, kMaxListNodes});
    nodes.resize(used);
    for (FT_DEVICE_LIST_INFO_NODE &node : nodes) {
        // A text that fills its whole field may lack a NUL, so the last byte is given up to
        // guarantee one.
        node.SerialNumber[sizeof node.SerialNumber - 1] = '\0';
        node.Description[sizeof node.Description - 1] = '\0';
    }
    library.nodes = std::move(nodes);
    return FT_OK;
}

} // namespace

probe::ProbeResult driver_library_enumerate(DriverLibrary &library, std::uint16_t vid, std::uint16_t pid,
                                            std::uint32_t selector, std::vector<LibraryEntry> &entries)
{
    if (!library.listed) {
        if (const FT_STATUS status = listDevices(library, vid, pid); status != FT_OK)
            return static_cast<probe::Status>(status);
    }
    // The vendor id takes the high half, as in the nodes' ID: 0x1209 and 0xDA50 give 0x1209DA50.
    const std::uint32_t id = static_cast<std::uint32_t>(vid) << 16 | pid;
    std::uint32_t added = 0;
    for (std::size_t n = 0; n < library.nodes.size(); ++n) {
        FT_DEVICE_LIST_INFO_NODE &node = library.nodes[n];
        if (node.Type != FT_DEVICE_2232C && node.Type != FT_DEVICE_2232H && node.Type != FT_DEVICE_232H)
            continue;
        const std::size_t length = strnlen(node.SerialNumber, sizeof node.SerialNumber);
        const char last = length ? node.SerialNumber[length - 1] : '\0';
        // Only the opposite letter is turned away, so a serial that ends in neither A nor B, or is
        // empty, passes for every selector.
        if (selector == 0 ? last == 'B' : last == 'A')
            continue;
        if (node.ID != id)
            continue;
        const auto known = std::find_if(std::begin(kProbeNames), std::end(kProbeNames),
                                        [&](const ProbeName &p) { return p.vendorId == vid && p.productId == pid; });
        if (known == std::end(kProbeNames)) {
            // This changes the stored node, so later calls for the same pair already stop at the
            // ID comparison above.
            node.ID = 0; // not a probe
            continue;
        }
        LibraryEntry entry;
        entry.vendorId = vid;
        entry.productId = pid;
        entry.probeName = known->name;
        entry.serial = widened(node.SerialNumber, sizeof node.SerialNumber);
        entry.description = widened(node.Description, sizeof node.Description);
        // The index into the stored list, counting the nodes skipped here, not the position in
        // `entries`.
        entry.node = static_cast<std::uint32_t>(n);
        entry.location = node.LocId;
        // A table number wins over the channel letter. Otherwise a two-channel chip with a serial
        // ending in 'B' gets 'B' - 'A' = 1, and a 232H or a serial without the letter keeps the
        // default of -1.
        if (known->interfaceNumber != kKeep)
            entry.interfaceNumber = known->interfaceNumber;
        else if (node.Type != FT_DEVICE_232H && (last == 'A' || last == 'B'))
            entry.interfaceNumber = last - 'A';
        entries.push_back(std::move(entry));
        ++added;
    }
    // One reference per entry, so each entry needs its own driver_library_release.
    library.referenceCount += added;
    return probe::status::kOk;
}

bool driver_library_release(std::unique_ptr<DriverLibrary> &library)
{
    if (!library)
        return false;
    // Counts of 0 and 1 both destroy the library. From 3, two calls answer false and leave 1, and
    // the third destroys it and answers true; the pointer is then null, so a further call answers
    // false.
    if (library->referenceCount < 2) {
        library.reset();
        return true;
    }
    --library->referenceCount;
    return false;
}

void device_slot_exchange(DriverLibrary &library, std::size_t a, std::size_t b)
{
    if (a >= kDeviceSlots || b >= kDeviceSlots || a == b)
        return;
    DeviceSlot &x = library.slots[a];
    DeviceSlot &y = library.slots[b];
    // Members are swapped one by one so that `records` stays with its slot. A member added to
    // DeviceSlot that belongs to the probe needs its own swap here.
    std::swap(x.handle, y.handle);
    std::swap(x.node, y.node);
    std::swap(x.nodeType, y.nodeType);
    std::swap(x.mpsse, y.mpsse);
}

} // namespace quiver::drivers
