/*
 * Wraps one libgcrypt Blowfish handle in ECB mode and works in place on whole 8-byte blocks. The
 * block calls pack two words big-endian and the buffer calls reverse the bytes of each stored
 * word, and both then go through Run. SetKey must succeed first; until then every call leaves its
 * data with the values it had.
 */
#include "gdbserver/target/chip/blowfish.h"

#include <gcrypt.h>

#include <mutex>
#include <utility>

namespace {

// libgcrypt wants its version check before first use; secure memory is not
// needed for a file-format key.
void init_library()
{
    static std::once_flag once;
    // The order counts: the version check initialises the library, and secure memory must be
    // switched off before initialisation is declared finished.
    std::call_once(once, [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

void store_be(std::uint8_t *p, std::uint32_t v)
{
    // The high byte goes first: 0x11223344 becomes 11 22 33 44.
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

std::uint32_t load_be(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// The file format stores each half little-endian; the cipher reads big-endian.
void swap_halves(std::uint8_t *block)
{
    // A word stored as 44 33 22 11 becomes 11 22 33 44. Doing it twice restores the original.
    std::swap(block[0], block[3]);
    std::swap(block[1], block[2]);
    std::swap(block[4], block[7]);
    std::swap(block[5], block[6]);
}

} // namespace

Blowfish::Blowfish()
{
    init_library();
    // A failed open is kept as a null handle, which makes every later SetKey return false.
    if (gcry_cipher_open(&handle_, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0) != 0)
        handle_ = nullptr;
}

Blowfish::~Blowfish()
{
    if (handle_ != nullptr)
        gcry_cipher_close(handle_);
}

// The source is left without handle or key, so its destructor closes nothing and the handle has
// one owner.
Blowfish::Blowfish(Blowfish &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), keyed_(std::exchange(other.keyed_, false))
{
}

Blowfish &Blowfish::operator=(Blowfish &&other) noexcept
{
    // Without this test, assigning an object to itself would close the handle it is about to take
    // over.
    if (this != &other) {
        if (handle_ != nullptr)
            gcry_cipher_close(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        keyed_ = std::exchange(other.keyed_, false);
    }
    return *this;
}

bool Blowfish::SetKey(const std::uint8_t *key, std::size_t length)
{
    // Cleared first, so that after a refused key the object does not go on working with the
    // previous one.
    keyed_ = false;
    if (handle_ == nullptr || key == nullptr || length == 0)
        return false;
    const gcry_error_t rc = gcry_cipher_setkey(handle_, key, length);
    // A weak key is still installed; the format's key is what it is.
    keyed_ = rc == 0 || gcry_err_code(rc) == GPG_ERR_WEAK_KEY;
    return keyed_;
}

void Blowfish::Run(std::uint8_t *data, std::size_t length, bool encipher) const
{
    if (!keyed_)
        return;
    // Rounds down to a multiple of 8: a length of 20 gives 16, and the last 4 bytes are not
    // touched.
    const std::size_t whole = length & ~std::size_t(7);
    if (whole == 0)
        return;
    // ECB on whole blocks with no output buffer cannot fail once keyed.
    if (encipher)
        (void)gcry_cipher_encrypt(handle_, data, whole, nullptr, 0);
    else
        (void)gcry_cipher_decrypt(handle_, data, whole, nullptr, 0);
}

void Blowfish::EncipherBlock(std::uint32_t &left, std::uint32_t &right) const
{
    std::uint8_t block[8];
    store_be(block, left);
    store_be(block + 4, right);
    Run(block, 8, true);
    left = load_be(block);
    right = load_be(block + 4);
}

void Blowfish::DecipherBlock(std::uint32_t &left, std::uint32_t &right) const
{
    std::uint8_t block[8];
    store_be(block, left);
    store_be(block + 4, right);
    Run(block, 8, false);
    left = load_be(block);
    right = load_be(block + 4);
}

void Blowfish::EncipherBuffer(std::uint8_t *data, std::size_t length) const
{
    // The swaps must cover exactly the bytes that Run processes, otherwise a partial tail would
    // come out reordered.
    const std::size_t whole = length & ~std::size_t(7);
    for (std::size_t i = 0; i < whole; i += 8)
        swap_halves(data + i);
    Run(data, whole, true);
    for (std::size_t i = 0; i < whole; i += 8)
        swap_halves(data + i);
}

void Blowfish::DecipherBuffer(std::uint8_t *data, std::size_t length) const
{
    const std::size_t whole = length & ~std::size_t(7);
    for (std::size_t i = 0; i < whole; i += 8)
        swap_halves(data + i);
    // The same swaps surround both directions, so with the same key this exactly undoes
    // EncipherBuffer.
    Run(data, whole, false);
    for (std::size_t i = 0; i < whole; i += 8)
        swap_halves(data + i);
}
