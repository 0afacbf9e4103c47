// Languages and string descriptors of the bulk transport.
#include "probeserver/transports/winusb.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace quiver::transports {

namespace {

struct LocaleLanguage {
    std::string_view locale;
    std::uint16_t language;
};

// The keys are lower case without encoding or modifier, the form languageForLocale compares. A
// language without a country, such as "de", isn't found.
constexpr std::array<LocaleLanguage, 24> kLanguages = {{
    {"en_us", 0x0409}, {"en_gb", 0x0809}, {"en_au", 0x0C09}, {"en_ca", 0x1009}, {"de_de", 0x0407}, {"de_at", 0x0C07},
    {"de_ch", 0x0807}, {"fr_fr", 0x040C}, {"fr_ca", 0x0C0C}, {"fr_be", 0x080C}, {"it_it", 0x0410}, {"es_es", 0x0C0A},
    {"es_mx", 0x080A}, {"pt_br", 0x0416}, {"pt_pt", 0x0816}, {"nl_nl", 0x0413}, {"sv_se", 0x041D}, {"fi_fi", 0x040B},
    {"da_dk", 0x0406}, {"pl_pl", 0x0415}, {"ru_ru", 0x0419}, {"ja_jp", 0x0411}, {"zh_cn", 0x0804}, {"ko_kr", 0x0412},
}};

constexpr std::uint8_t kStringDescriptorType = 3;

} // namespace

std::uint16_t languageForLocale(const char *locale)
{
    if (locale == nullptr)
        return 0;
    std::string code(locale);
    // Cuts the encoding and then the modifier; when neither is there, find gives npos and the
    // whole text stays. "de_DE.UTF-8" and "de_DE@euro" both end up as "de_de", language 0x0407.
    code = code.substr(0, code.find('.'));
    code = code.substr(0, code.find('@'));
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const LocaleLanguage &entry : kLanguages)
        if (entry.locale == code)
            return entry.language;
    return 0;
}

std::uint16_t environmentLanguage()
{
    // The locale the C library would take from the environment, read
    // without setlocale: that would change it for every thread.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        // The first variable that isn't empty decides, even when its locale is not in the table:
        // LC_ALL=C gives 0 although LANG may be en_US.
        if (value != nullptr && *value != '\0')
            return languageForLocale(value);
    }
    return 0;
}

int decodeStringDescriptor(const std::uint8_t *bytes, int received, std::u16string &text)
{
    text.clear();
    if (bytes == nullptr || received < 2)
        return -1;
    const int length = bytes[0];
    // An odd length would split a code unit. A bare two-byte header passes and gives an empty
    // text.
    if (length < 2 || length > received || length % 2 != 0 || bytes[1] != kStringDescriptorType)
        return -1;
    for (int i = 2; i + 1 < length; i += 2) {
        // Little-endian: 41 00 becomes 'A', while E9 00 is 0x00E9 and becomes '?'.
        const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        text.push_back(unit >= 0x80 ? u'?' : unit);
    }
    return 0;
}

} // namespace quiver::transports
