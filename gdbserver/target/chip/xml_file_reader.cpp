// XML_BaseParse::XmlInitParser: chunked reading, .xme deciphering and the one
// level of "xi:include" elements spliced into the parse.
#include "gdbserver/target/chip/blowfish.h"
#include "gdbserver/target/chip/xme_key.h"
#include "gdbserver/target/chip/xml_base_parse.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The comparison is exact in case and includes the trailing space, which keeps longer element
// names that merely begin the same way from matching.
constexpr char kInclude[] = "<xi:include ";
// Without the terminating NUL this is 12, the number of characters compared in the search and the
// place where the attribute scan starts.
constexpr std::size_t kIncludeLength = sizeof kInclude - 1;
// Room for a whole chunk, the zero padding of a partial cipher block and a NUL.
constexpr std::size_t kBufferSize = XML_BaseParse::kChunkSize + 8 + 1;

// Only the last four characters decide, in any case, so "part.XME" counts. The length test keeps
// the pointer from moving before the start of a shorter path.
bool is_xme_path(const char *path)
{
    const std::size_t length = std::strlen(path);
    return length >= 4 && strcasecmp(path + length - 4, ".xme") == 0;
}

} // namespace

// One open file read as plain text from a given offset. Enciphered files are
// read in whole 8-byte blocks counted from the start of the file, so reading
// can resume anywhere (after an include) and still decipher correctly.
class XML_BaseParse::Source
{
public:
    // Takes ownership of the file and closes it in the destructor; a null file is allowed as long
    // as nothing is read. The cipher is only borrowed and has to outlive the object.
    Source(std::FILE *file, const Blowfish *cipher) : file_(file), cipher_(cipher) {}
    ~Source()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    // Reads up to kChunkSize bytes at the current offset into buffer.
    std::size_t Read(char *buffer)
    {
        if (cipher_ == nullptr) {
            const std::size_t n = std::fread(buffer, 1, kChunkSize, file_);
            offset_ += static_cast<long>(n);
            return n;
        }
        // After a seek the file stands at a block start while offset_ may lie inside the block.
        // With offset_ at 21 the file is at 16, so 5 deciphered bytes have to be dropped from the
        // front.
        const std::size_t skip = static_cast<std::size_t>(offset_ & 7);
        const std::size_t raw = std::fread(buffer, 1, kChunkSize, file_);
        // Rounds up to whole blocks, as 13 bytes become 16 with three zeros behind them. The
        // buffer has 8 spare bytes for this, and the padding is not counted in the result.
        std::size_t padded = (raw + 7) & ~std::size_t(7);
        std::memset(buffer + raw, 0, padded - raw);
        cipher_->DecipherBuffer(reinterpret_cast<std::uint8_t *>(buffer), padded);
        // Nothing lies beyond the bytes to be dropped, so this is the end of the data; the test
        // also keeps the unsigned subtraction below from wrapping.
        if (raw <= skip)
            return 0;
        const std::size_t n = raw - skip;
        std::memmove(buffer, buffer + skip, n);
        offset_ += static_cast<long>(n);
        return n;
    }

    // offset_ keeps the exact position while an enciphered file is moved back to its block start;
    // Read makes up the difference. The seek also clears the end-of-file mark, which at_end
    // depends on after an include.
    bool SeekTo(long offset)
    {
        offset_ = offset;
        return std::fseek(file_, cipher_ != nullptr ? offset & ~7L : offset, SEEK_SET) == 0;
    }

    long offset() const { return offset_; }
    bool at_end() const { return std::feof(file_) != 0 || std::ferror(file_) != 0; }

private:
    static constexpr std::size_t kChunkSize = XML_BaseParse::kChunkSize;
    std::FILE *file_;
    const Blowfish *cipher_;
    long offset_ = 0;
};

// Returns false so that a failing step can return the call directly. The line comes from the
// parser, which counts through all text fed to it, spliced files included.
bool XML_BaseParse::RecordFeedError(const std::string &path)
{
    XSetError(parser_ ? gdbstub::g_xml_expat.GetCurrentLineNumber(parser_) : 0, "Error in XML format of data in %s",
              path.c_str());
    return false;
}

bool XML_BaseParse::XmlInitParser(const char *path)
{
    // The call is virtual, so the records a subclass kept from an earlier load go too; pointers to
    // them are invalid from here on.
    XmlFreeData();
    Blowfish cipher;
    const bool enciphered = path != nullptr && is_xme_path(path);
    if (enciphered)
        cipher.SetKey(gdbstub::XmeKey(), kXmeKeyLength);

    std::FILE *file = nullptr;
    if (path != nullptr) {
        file = std::fopen(path, "rb");
        if (file == nullptr) {
            XSetError(-1, enciphered ? "Cannot open XME file for reading." : "Cannot open XML file for reading.",
                      nullptr);
            return false;
        }
    }
    // From here the file is closed on every return path. It is declared after the cipher, so it is
    // destroyed first and its borrowed pointer stays valid.
    Source source(file, enciphered ? &cipher : nullptr);

    parser_ = gdbstub::g_xml_expat.ParserCreate();
    if (parser_ == nullptr) {
        XSetError(0, "Cannot create parser - not enough memory.", nullptr);
        return false;
    }
    // The callbacks cast this pointer straight to their own class, which relies on XML_BaseParse
    // lying at the start of the derived object.
    gdbstub::g_xml_expat.SetUserData(parser_, this);
    // Comes after the parser exists because the subclass installs its callbacks here, and before
    // any data is fed so that no element is missed.
    if (!XSetupForParse()) {
        XSetError(0, enciphered ? "No handlers to install for XME parsing." : "No handlers to install for XML parsing.",
                  nullptr);
        return false;
    }
    // With a null path only the set-up is done: parser_ stays open with its handlers installed,
    // and no buffer is allocated.
    if (path == nullptr)
        return !error_;

    data_ = std::malloc(kBufferSize);
    owns_data_ = data_ != nullptr;
    if (data_ == nullptr) {
        XSetError(0, "Cannot create parser - not enough memory.", nullptr);
        return false;
    }
    // Lent to FeedInclude for the time of the feed and cleared right after, since it points to a
    // local object.
    cipher_ = enciphered ? &cipher : nullptr;
    const bool fed = FeedFile(source, path, false, static_cast<char *>(data_));
    cipher_ = nullptr;
    if (!fed)
        return false;

    // End of the main file. A file that ends inside an element is accepted; say so.
    if (gdbstub::g_xml_expat.Parse(parser_, "", 0, true) == XML_STATUS_ERROR && !error_)
        XSetWarning("File ends inside an element%s", "");
    gdbstub::g_xml_expat.ParserFree(parser_);
    parser_ = nullptr;
    return !error_;
}

// Each round reads one chunk and feeds it up to the first include, then splices that file and
// moves the source just past the element. For a chunk read at offset 1000 with a 30-character
// include at index 40, it feeds 40 bytes, splices, and seeks to 1070. The loop ends when a read
// gives nothing.
bool XML_BaseParse::FeedFile(Source &source, const std::string &path, bool included, char *buffer)
{
    for (;;) {
        const long start = source.offset();
        const std::size_t n = source.Read(buffer);
        if (n == 0)
            return !error_;
        buffer[n] = '\0';
        const bool last = source.at_end();
        std::size_t p = 0;

        if (included) {
            // An included file's declaration and leading white space are not content.
            for (;;) {
                while (p < n && std::isspace(static_cast<unsigned char>(buffer[p])))
                    ++p;
                // Expat accepts an XML declaration only at the very start of a document, and this
                // text lands in the middle of one, so it is stepped over.
                if (p + 1 < n && buffer[p] == '<' && buffer[p + 1] == '?') {
                    const char *close = static_cast<const char *>(std::memchr(buffer + p + 2, '>', n - p - 2));
                    if (close == nullptr)
                        break;
                    p = static_cast<std::size_t>(close - buffer) + 1;
                    continue;
                }
                break;
            }
        }

        const char *found = nullptr;
        for (const char *q = buffer + p;
             (q = static_cast<const char *>(std::memchr(q, '<', n - (q - buffer)))) != nullptr; ++q) {
            const std::size_t left = n - static_cast<std::size_t>(q - buffer);
            // A tail shorter than the 12 characters, such as "xi:in" after its bracket, counts as
            // a possible include unless the file ends here; otherwise half an element would go to
            // the parser before the rest is seen.
            if (left >= kIncludeLength ? std::memcmp(q, kInclude, kIncludeLength) == 0
                                       : (!last && std::memcmp(q, kInclude, left) == 0)) {
                found = q;
                break;
            }
        }

        if (found == nullptr) {
            if (!XmlFeedParser(buffer + p, static_cast<int>(n - p)))
                return RecordFeedError(path);
            continue;
        }

        const std::size_t at = static_cast<std::size_t>(found - buffer);
        // Text before the include goes first, so the parser sees the elements in document order.
        if (at > p && !XmlFeedParser(buffer + p, static_cast<int>(at - p)))
            return RecordFeedError(path);
        if (included) {
            XmlFailInCB("Attempt to Xinclude within Xinclude %s.", path.c_str());
            return false;
        }
        const char *close = static_cast<const char *>(std::memchr(found, '>', n - at));
        if (close == nullptr) {
            // The include element runs past this chunk: read it again from its start.
            if (!last && at > 0) {
                if (!source.SeekTo(start + static_cast<long>(at)))
                    return RecordFeedError(path);
                continue;
            }
            // Reached when the file ends inside the element, or when the element already begins
            // the chunk and still has no end. Reading again would then return the same bytes
            // without end.
            return RecordFeedError(path);
        }
        const std::size_t after = static_cast<std::size_t>(close - buffer) + 1;
        // The nested read overwrites the buffer, so found and close are of no use after this call;
        // only the numbers start and after carry over.
        if (!FeedInclude(found, after - at, path, buffer))
            return false;
        if (!source.SeekTo(start + static_cast<long>(after)))
            return RecordFeedError(path);
    }
}

// The element still lies in the buffer that the nested read will overwrite, so the value is copied
// into a string before anything is read.
bool XML_BaseParse::FeedInclude(const char *element, std::size_t length, const std::string &including, char *buffer)
{
    // href="value" (any case), the value up to the closing quote.
    std::string value;
    bool have_href = false;
    for (std::size_t i = kIncludeLength; i + 5 <= length; ++i) {
        if (strncasecmp(element + i, "href=", 5) != 0)
            continue;
        std::size_t v = i + 5;
        if (v < length && element[v] == '"') {
            const char *quote = static_cast<const char *>(std::memchr(element + v + 1, '"', length - v - 1));
            // An unclosed quote leaves have_href false and ends in the same error as a missing
            // attribute.
            if (quote == nullptr)
                break;
            value.assign(element + v + 1, quote);
        } else {
            std::size_t e = v;
            // An unquoted value ends at white space or the closing bracket, so a.xml/ before the
            // bracket gives a.xml once the slash is taken off.
            while (e < length && !std::isspace(static_cast<unsigned char>(element[e])) && element[e] != '>')
                ++e;
            if (e < length && element[e] == '>' && e > v && element[e - 1] == '/')
                --e; // "/>" ends the element
            value.assign(element + v, element + e);
        }
        have_href = true;
        break;
    }
    if (!have_href) {
        XmlFailInCB("Missing href in Xinclude", nullptr);
        return false;
    }

    bool optional = false;
    std::string target;
    if (!value.empty() && value[0] == '?') {
        optional = true; // "file:" is not recognised after the '?'
        value.erase(0, 1);
    }
    if (!optional && gdbstub::XmlStartsWithNoCase(value.c_str(), "file:")) {
        target = value.substr(5);
    } else if ((!value.empty() && (value[0] == '/' || value[0] == '\\')) || (value.size() > 1 && value[1] == ':')) {
        target = value;
    } else {
        // Relative to the directory of the including file.
        std::size_t cut = including.rfind('/');
        if (cut == std::string::npos)
            cut = including.rfind('\\');
        // From "parts/a.xml" the value "b.xml" gives "parts/b.xml", the separator being kept by
        // cut + 1. An including path without a directory leaves the value as it is.
        target = (cut == std::string::npos ? std::string() : including.substr(0, cut + 1)) + value;
    }

    std::FILE *file = std::fopen(target.c_str(), "rb");
    if (file == nullptr) {
        // A value written as "?b.xml" may name a file that does not exist: the element then adds
        // nothing and the parse goes on.
        if (optional)
            return true;
        XmlFailInCB("Cannot open Xinclude file %s", target.c_str());
        return false;
    }
    // Whether an included file is deciphered follows the main file, not the extension of its own
    // name.
    Source source(file, cipher_);
    // The included file reads through the same buffer; the including file is
    // read again from just after the include element.
    return FeedFile(source, target, true, buffer);
}
