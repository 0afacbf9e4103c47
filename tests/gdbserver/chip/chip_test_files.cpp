/*
 * Gives the chip tests their files and their message recorder. ScratchDir creates a temporary
 * directory and removes it with its contents on destruction, EncipherXme turns text into a
 * Blowfish-enciphered form under the build's key, and RecordedMessages stores what the code under
 * test reports. EncipherXme searches for a padding that lets the last block lose a byte and still
 * be deciphered.
 */
#include "tests/gdbserver/chip/chip_test_files.h"

#include "gdbserver/target/chip/blowfish.h"
#include "gdbserver/target/chip/xme_key.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace chiptest {

ScratchDir::ScratchDir()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/chiptest-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

ScratchDir::~ScratchDir()
{
    // The error_code form keeps remove_all from throwing on a file system error inside the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string &name, const std::string &bytes) const
{
    const std::string full = path_ + "/" + name;
    std::ofstream out(full, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}

std::string ScratchDir::Mkdir(const std::string &name) const
{
    const std::string full = path_ + "/" + name;
    mkdir(full.c_str(), 0700);
    return full;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

Blowfish keyed()
{
    Blowfish cipher;
    cipher.SetKey(gdbstub::XmeKey(), kXmeKeyLength);
    return cipher;
}

} // namespace

std::string EncipherXme(const std::string &text, std::string *plain)
{
    const Blowfish cipher = keyed();
    std::string padded = text;
    // Whole blocks need no padding, and an empty text passes through here as an empty result.
    if (padded.size() % 8 == 0) {
        std::string out = padded;
        cipher.EncipherBuffer(reinterpret_cast<std::uint8_t *>(out.data()), out.size());
        if (plain != nullptr)
            *plain = padded;
        return out;
    }
    // Two blanks are added first so that the last two bytes are free to change. A text of 10 bytes
    // grows to 12 and then 15, which puts tail at 8.
    padded += "  ";
    while (padded.size() % 8 != 7)
        padded += ' ';
    const std::size_t tail = padded.size() - 7;
    static const char kWhite[] = {' ', '\t', '\n', '\r'};
    for (char a : kWhite) {
        for (char b : kWhite) {
            for (int hidden = 0; hidden < 256; ++hidden) {
                unsigned char block[8];
                for (int i = 0; i < 5; ++i)
                    block[i] = static_cast<unsigned char>(padded[tail + i]);
                block[5] = static_cast<unsigned char>(a);
                block[6] = static_cast<unsigned char>(b);
                block[7] = static_cast<unsigned char>(hidden);
                cipher.EncipherBuffer(block, 8);
                // The reader supplies a zero for the missing eighth byte, so only a block whose
                // last cipher byte is zero can be cut. There are 16 blank pairs times 256 hidden
                // bytes to try, 4096 in all, with about one hit in 256 expected.
                if (block[7] != 0)
                    continue;
                padded[tail + 5] = a;
                padded[tail + 6] = b;
                std::string out = padded.substr(0, tail);
                // The last block was enciphered alone, which is right only as long as a block's
                // result does not depend on the blocks before it.
                cipher.EncipherBuffer(reinterpret_cast<std::uint8_t *>(out.data()), out.size());
                out.append(reinterpret_cast<const char *>(block), 7);
                if (plain != nullptr)
                    *plain = padded;
                return out;
            }
        }
    }
    throw std::runtime_error("no partial block found");
}

ChipMessageSink RecordedMessages::sink()
{
    ChipMessageSink s;
    // The sink keeps the address of this object, so the recorder must stay in place while the sink
    // is in use.
    s.user = this;
    s.callback = [](void *user, const char *text, int level) {
        static_cast<RecordedMessages *>(user)->lines.emplace_back(text, level);
    };
    return s;
}

bool RecordedMessages::Has(const std::string &text) const
{
    for (const auto &line : lines)
        if (line.first == text)
            return true;
    return false;
}

std::string RecordedMessages::All() const
{
    std::string all;
    for (const auto &line : lines)
        all += std::to_string(line.second) + ": " + line.first + "\n";
    return all;
}

} // namespace chiptest
