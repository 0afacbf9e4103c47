// Finding a chip's description files: the lookup file, the chip's entry in it
// (or in directory part files), the part-information file and the peripheral
// file it links to.
#pragma once

#include "gdbserver/target/chip/chip_messages.h"

#include <cstddef>
#include <string>

class DirPath_Impl;
class XML_InfoListParse;
class XML_RegParse;
struct XML_Info;

inline constexpr std::size_t kXmlPathBufferSize = 1024;

namespace gdbstub {

// The chip's own file ("<chip>.xml"), else "<vendor>_directory.xml", else
// "vyr_directory.xml", searched on the part-information path (which gets "."
// when empty). Returns the full name found, or an empty text.
std::string XmlFindLookupFile(DirPath_Impl &part_dirs, const char *chip, const char *vendor,
                              const ChipMessageSink &messages);

// Resolves the chip in the lookup file (or, when lookup_file is empty, in the
// "*dir_part*.xml" files of the part-information directories). Returns the
// part-information file name, empty when none. Without a chip name the
// default chip's name is stored into chip.
std::string XmlResolveChip(DirPath_Impl &part_dirs, const std::string &lookup_file, const char *vendor,
                           std::string &chip, const ChipMessageSink &messages);

// Finds the part-information file on the path and reads it with reader.
bool XmlReadPartInfo(DirPath_Impl &part_dirs, const char *part_file, XML_InfoListParse &reader,
                     const ChipMessageSink &messages);

// Finds the peripheral file that info links to, reads it with reader and
// connects the part information's peripheral instances to its peripherals
// (they move to the reader; those that connect get an empty derived_from).
// part_dirs null: no path to search.
bool XmlReadPeripheralFile(DirPath_Impl *part_dirs, XML_Info &info, XML_RegParse &reader,
                           const ChipMessageSink &messages);

} // namespace gdbstub
