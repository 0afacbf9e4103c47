// imagec against hostile input: outputs that cannot be written or must not be
// read whole, pictures that would decode to gigabytes, and paths and names
// that try to add code to the generated source.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct RunResult {
    // Stays -1 when the shell could not be started or did not exit normally, so it matches no
    // expected status.
    int status = -1;
    std::string output;
};

// The program through the shell; arguments are quoted by the caller.
RunResult imagec(const std::string &args)
{
    RunResult run;
    // Error output is joined to standard output, so messages are caught wherever they are printed.
    FILE *pipe = popen((std::string(IMAGEC_PROGRAM) + " " + args + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    std::size_t n = 0;
    // Reads to the end before pclose, so the program can write all its output without being cut
    // off by a closed pipe.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A file that cannot be opened reads as an empty string.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Appends one PNG chunk: length, type, data and checksum, with both numbers in big-endian order. A
// 13-byte header, for example, gets the length bytes 00 00 00 0D.
void putChunk(std::string &png, const char *type, const std::string &data)
{
    // The length counts the data alone, while the checksum below covers the type as well.
    const std::uint32_t length = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        png += static_cast<char>(length >> shift);
    const std::string body = std::string(type, 4) + data;
    png += body;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        png += static_cast<char>(crc >> shift);
}

// A small PNG whose header declares a picture of width x height RGBA pixels.
std::string pngDeclaring(std::uint32_t width, std::uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += static_cast<char>(v >> shift);
    // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter
    // methods and no interlacing. The length 5 is given because the bytes include NULs.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    putChunk(png, "IHDR", header);
    // Only 16 bytes of pixel data are packed, whatever size the header declares, so the file stays
    // tiny and suits tests that expect a refusal by size.
    const std::string zeros(16, '\0');
    std::vector<Bytef> packed(64);
    // Holds the room in the buffer before the call and the packed length after it.
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, reinterpret_cast<const Bytef *>(zeros.data()), zeros.size());
    putChunk(png, "IDAT", std::string(reinterpret_cast<const char *>(packed.data()), packedSize));
    putChunk(png, "IEND", "");
    return png;
}

// Gives each test a new folder under /tmp, with huge.png already in it, and removes the folder
// afterwards.
class ImagecHostileInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/imagec_hostile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::ofstream(dir + "/huge.png", std::ios::binary) << pngDeclaring(32767, 32767);
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    std::string dir;
    // The messages below show this picture as 11 x 5 pixels.
    const std::string good = std::string(IMAGEC_TEST_DATA) + "/opaque.png";
};

TEST_F(ImagecHostileInput, EachCaseHasItsMessageAndStatus)
{
    // Ends in a space so that further options can be appended directly.
    const std::string out = "-o " + dir + "/out.cpp ";
    const std::string tooBig = " pixels decode to ";
    // Sizes are width x height x 4 bytes: 32767 x 32767 gives 4294705156, and 11 x 5 gives 220. A
    // limit of 219 therefore refuses the small picture and 220 accepts it, so the limit itself is
    // still allowed.
    const struct {
        std::string args;
        // 0 for success, 1 when a file cannot be written or a picture is too large, 2 when an
        // option is wrong.
        int status;
        std::string message;
    } cases[] = {
        // Outputs that are no regular file are written, never read first.
        {"-o /dev/full --image a=" + good, 1, "imagec: /dev/full: cannot write: No space left on device\n"},
        {out + "--header /dev/full --image a=" + good, 1, "imagec: /dev/full: cannot write: No space left on device\n"},
        // Decoded sizes are checked before anything is allocated.
        {out + "--image a=" + dir + "/huge.png", 1,
         "imagec: " + dir + "/huge.png: 32767 x 32767" + tooBig +
             "4294705156 bytes, more than the limit of 67108864 bytes (--max-image-bytes raises it)\n"},
        {out + "--max-image-bytes 219 --image a=" + good, 1,
         "imagec: " + good + ": 11 x 5" + tooBig +
             "220 bytes, more than the limit of 219 bytes (--max-image-bytes raises it)\n"},
        {out + "--max-image-bytes 220 --image a=" + good, 0, ""},
        {out + "--max-image-bytes 0", 2,
         "imagec: --max-image-bytes takes a number of bytes from 1 to 2^48 - 1: \"0\"\n"},
        {out + "--max-image-bytes -5", 2,
         "imagec: --max-image-bytes takes a number of bytes from 1 to 2^48 - 1: \"-5\"\n"},
        {out + "--max-image-bytes 99999999999999999999", 2,
         "imagec: --max-image-bytes takes a number of bytes from 1 to 2^48 - 1: \"99999999999999999999\"\n"},
        // Namespaces are C++ names only.
        {out + "--namespace 'x { int injected; } namespace y'", 2,
         "imagec: a namespace is C++ identifiers joined by \"::\": \"x { int injected; } namespace y\"\n"},
        {out + "--namespace 'a\nb'", 2, "imagec: a namespace is C++ identifiers joined by \"::\": \"a\\012b\"\n"},
        {out + "--namespace a::", 2, "imagec: a namespace is C++ identifiers joined by \"::\": \"a::\"\n"},
        {out + "--namespace ::a", 2, "imagec: a namespace is C++ identifiers joined by \"::\": \"::a\"\n"},
        {out + "--namespace 1a", 2, "imagec: a namespace is C++ identifiers joined by \"::\": \"1a\"\n"},
        {out + "--namespace demo::images_2 --image a=" + good, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult run = imagec(c.args);
        EXPECT_EQ(run.status, c.status);
        // Option errors are followed by the usage text.
        EXPECT_EQ(run.output.substr(0, c.message.size()), c.message);
        // Apart from option errors the output must be the message and nothing more, so a
        // successful run prints nothing.
        if (c.status != 2) {
            EXPECT_EQ(run.output.size(), c.message.size()) << run.output;
        }
    }
}

// Paths reach the source only escaped: a newline cannot start a line of
// code, and a backslash at the end of a comment cannot swallow the next line.
TEST_F(ImagecHostileInput, PathsCannotAddCodeToTheGeneratedFiles)
{
    const std::string source = dir + "/out.cpp";
    const std::string header = dir + "/out.h";
    // Single quotes let the newlines, the backslash and the double quote pass through the shell
    // unchanged.
    const RunResult run = imagec("-o " + source + " --header " + header + " --image 'a\nint injected_by_path;\n//=" +
                                 good + "' --image 'b\\=" + good + "' --image 'c\"=" + good + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const std::string &file : {source, header}) {
        SCOPED_TRACE(file);
        std::istringstream lines(readAll(file));
        std::string line;
        int externs = 0;
        while (std::getline(lines, line)) {
            EXPECT_NE(line, "int injected_by_path;");
            // A backslash at the end of a line would join the following line to it.
            EXPECT_FALSE(!line.empty() && line.back() == '\\') << line;
            for (char ch : line)
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << line;
            // Adds one for each line that begins with this text; rfind with position 0 looks only
            // at the start.
            externs += line.rfind("extern Oru::Private::RasterBuffer oru_rasterBuffer_", 0) == 0;
        }
        if (file == header) {
            // One declaration for each of the three images, so odd names neither drop nor add any.
            EXPECT_EQ(externs, 3);
        }
    }
    const std::string text = readAll(source);
    // The same path is escaped by where it stands: in a literal a newline is \012 and a backslash
    // is doubled, in a comment a backslash is \134.
    EXPECT_NE(text.find("\"a\\012int injected_by_path;\\012//\""), std::string::npos);
    EXPECT_NE(text.find("// b\\134\n"), std::string::npos);
    EXPECT_NE(text.find("\"b\\\\\""), std::string::npos);
    EXPECT_NE(text.find("\"c\\\"\""), std::string::npos);
}

// An output that already holds the text is left alone; a changed one is
// replaced whole, keeping its permissions.
TEST_F(ImagecHostileInput, RegularOutputsAreComparedAndReplacedWhole)
{
    const std::string source = dir + "/out.cpp";
    ASSERT_EQ(imagec("-o " + source + " --image a=" + good).status, 0);
    // Sets a mode of the test's own choosing, so that the last check can tell kept permissions
    // from default ones.
    ASSERT_EQ(chmod(source.c_str(), 0640), 0);
    struct stat first {
    };
    ASSERT_EQ(stat(source.c_str(), &first), 0);
    ASSERT_EQ(imagec("-o " + source + " --image a=" + good).status, 0);
    struct stat again {
    };
    ASSERT_EQ(stat(source.c_str(), &again), 0);
    // A file replaced by a new one would normally have another inode number.
    EXPECT_EQ(again.st_ino, first.st_ino) << "unchanged output is not rewritten";

    // A new image name changes the generated text, so this run has to replace the file.
    ASSERT_EQ(imagec("-o " + source + " --image b=" + good).status, 0);
    struct stat changed {
    };
    ASSERT_EQ(stat(source.c_str(), &changed), 0);
    EXPECT_NE(readAll(source).find("// b\n"), std::string::npos);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(changed.st_mode & 07777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::system(("test $(ls " + dir + " | wc -l) -eq 2").c_str()), 0);
}

} // namespace
