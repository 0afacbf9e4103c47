// Image lookup tables built in a test from (path, raster buffer) pairs, laid
// out as the asset compiler lays them out.
#pragma once

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/images/imagelookup.h"
#include "runtime/images/texture.h"

namespace Oru::Testing {

// The finished tables are raw pointers into the vectors and path strings of this object, so it
// can't be copied and must outlive each use of tables(). The raster buffers are borrowed from the
// caller and never freed here.
class LookupTables
{
public:
    struct Image {
        std::string path;
        const Private::RasterBuffer *buffer;
    };

    explicit LookupTables(std::vector<Image> images) : m_images(std::move(images))
    {
        // Paths sort by length, then hash, then text, so "b.png" (5 characters) comes before
        // "aa.png" (6). The text only decides when two paths of one length share a hash.
        auto key = [](const Image &i) {
            return std::make_tuple(i.path.size(), Private::imagePathHash(i.path.data(), unsigned(i.path.size())),
                                   i.path);
        };
        std::sort(m_images.begin(), m_images.end(), [&](const Image &a, const Image &b) { return key(a) < key(b); });
        for (std::size_t i = 0; i < m_images.size(); ++i) {
            const std::string &path = m_images[i].path;
            // A new length opens an entry, and each further path of that length extends its
            // inclusive index range. Lengths 5, 5, 7 give {5, 0, 1} and {7, 2, 2}.
            if (m_sizes.empty() || m_sizes.back().key != path.size())
                m_sizes.push_back({std::uint16_t(path.size()), std::uint16_t(i), std::uint16_t(i)});
            m_sizes.back().second = std::uint16_t(i);
            m_hashes.push_back({Private::imagePathHash(path.data(), unsigned(path.size())), std::uint16_t(i), 0xFFFF});
            m_direct.push_back(m_images[i].buffer);
            m_names.push_back(m_images[i].path.c_str());
        }
        // Pointers are taken only after the loop, because a growing vector may move its elements.
        m_tables = {m_sizes.data(),  unsigned(m_sizes.size()), m_hashes.data(),          unsigned(m_hashes.size()),
                    m_direct.data(), m_names.data(),           unsigned(m_direct.size())};
    }
    LookupTables(const LookupTables &) = delete;

    const Private::ImageLookupTables &tables() const { return m_tables; }
    // Makes these the program's tables while the object lives.
    void install() { Private::oxrImageLookup = &m_tables; }
    // Clears the global pointer only if it still names these tables, so tables installed later by
    // another object stay in place.
    ~LookupTables()
    {
        if (Private::oxrImageLookup == &m_tables)
            Private::oxrImageLookup = nullptr;
    }

private:
    std::vector<Image> m_images;
    std::vector<Private::ImageAssetLookupEntry> m_sizes;
    std::vector<Private::ImageAssetLookupEntry> m_hashes;
    std::vector<const Private::RasterBuffer *> m_direct;
    std::vector<const char *> m_names;
    Private::ImageLookupTables m_tables{};
};

// The regular expression of a fatal error report of a core code.
inline std::string fatalReport(int code, int line)
{
    return "Orvia error: Core::" + std::to_string(code) + ", line: " + std::to_string(line) + ",";
}

} // namespace Oru::Testing
