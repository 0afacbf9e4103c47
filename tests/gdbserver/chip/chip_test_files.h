// Test helpers: a scratch directory of description files, enciphered copies
// made with the build's .xme key, and a message sink that records.
#pragma once

#include "gdbserver/target/chip/chip_messages.h"

#include <string>
#include <utility>
#include <vector>

namespace chiptest {

class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    // Writes name (may contain sub-directories that exist) and returns its full path.
    std::string Write(const std::string &name, const std::string &bytes) const;
    std::string Mkdir(const std::string &name) const;

private:
    std::string path_;
};

// Enciphers text for a .xme file. Whole blocks when the text length is a
// multiple of 8; otherwise the text is padded with trailing white space to
// 7 bytes past a block and the file keeps 7 bytes of its last block, chosen
// so that the reader's zero padding deciphers it back. plain receives the
// text the cipher holds (for the .xml twin).
std::string EncipherXme(const std::string &text, std::string *plain = nullptr);

std::string ReadFile(const std::string &path);

struct RecordedMessages {
    std::vector<std::pair<std::string, int>> lines; // text, level
    ChipMessageSink sink();
    bool Has(const std::string &text) const;
    std::string All() const;
};

} // namespace chiptest
