// Damaged description files: every reader ends in an error or a warning,
// never a crash, hang or overrun (these run under the sanitizers).
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "gdbserver/target/chip/xml_lookup_parse.h"
#include "gdbserver/target/chip/xml_reg_parse.h"
#include "tests/gdbserver/chip/chip_test_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

using chiptest::ScratchDir;

// A reader keeps what it parsed, so make supplies a new one for each file read.
struct Subject {
    const char *file;
    std::function<std::unique_ptr<XML_BaseParse>()> make;
};

// DeepNestingFailsInEveryReader picks its readers by index, so the order matters: lookup, part
// information, registers.
const Subject kSubjects[] = {
    {"Torvane_directory.xml", [] { return std::make_unique<XML_LookupParse>("Torvane"); }},
    {"torvane_simm7.xml", [] { return std::make_unique<XML_InfoListParse>("Torvane", "SIMM7", nullptr); }},
    {"torvane_simm7_periph.xml", [] { return std::make_unique<XML_RegParse>(); }},
};

std::string chipdata(const char *name)
{
    return chiptest::ReadFile(std::string(CHIPDATA_DIR) + "/" + name);
}

TEST(Mutations, EveryTruncationEndsInAnErrorOrAWarning)
{
    ScratchDir dir;
    for (const Subject &s : kSubjects) {
        const std::string text = chipdata(s.file);
        // The last "</" opens the root's closing tag. Cutting before it leaves the root unclosed
        // at each length tried, so a reader that accepts the text without a warning has missed the
        // damage.
        const std::size_t root_end = text.rfind("</");
        ASSERT_NE(root_end, std::string::npos);
        for (bool enciphered : {false, true}) {
            // Length 0 is included, which tests an empty file. Plain text is cut at each length,
            // enciphered text at 0, 7, 14 and so on.
            for (std::size_t length = 0; length < root_end; length += enciphered ? 7 : 1) {
                const std::string cut = text.substr(0, length);
                const std::string path = enciphered ? dir.Write("cut.xme", chiptest::EncipherXme(cut))
                                                    : dir.Write("cut.xml", cut);
                auto reader = s.make();
                const bool ok = reader->XmlInitParser(path.c_str());
                // A reader may still accept a cut file, but then it must carry a warning.
                EXPECT_TRUE(ok ? reader->HasWarning() : reader->HasError()) << s.file << " cut at " << length;
            }
        }
    }
}

TEST(Mutations, RandomBytesNeverBreakTheReaders)
{
    ScratchDir dir;
    // The fixed seed makes failures repeatable from the file and round in the message. The
    // generator runs on across subjects, so changing the rounds or the order of kSubjects changes
    // the later damage.
    std::mt19937 random(1234);
    for (const Subject &s : kSubjects) {
        const std::string text = chipdata(s.file);
        for (int round = 0; round < 300; ++round) {
            std::string damaged = text;
            const int changes = 1 + static_cast<int>(random() % 8);
            // A change may hit the same position twice or write the byte already there, so a round
            // can leave the text intact.
            for (int i = 0; i < changes; ++i)
                damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
            const bool enciphered = round % 3 == 0;
            // The damage is done before enciphering, so the cipher layer stays valid and the
            // damaged XML reaches the parser.
            const std::string path = enciphered ? dir.Write("r.xme", chiptest::EncipherXme(damaged))
                                                : dir.Write("r.xml", damaged);
            auto reader = s.make();
            const bool ok = reader->XmlInitParser(path.c_str());
            // Weaker than the truncation check: harmless changes may pass without a warning.
            EXPECT_TRUE(ok || reader->HasError()) << s.file << " round " << round;
            // ErrorText has to give some text after success as well.
            EXPECT_FALSE(reader->ErrorText().empty());
        }
    }
}

TEST(Mutations, RandomCipherTextIsRejected)
{
    ScratchDir dir;
    std::mt19937 random(99);
    for (int round = 0; round < 50; ++round) {
        // The size runs from 1 to 3000, so the file is never empty. The noise goes to disk as it
        // is, without EncipherXme, and has to be caught while deciphering or parsing.
        std::string noise(1 + random() % 3000, '\0');
        for (char &c : noise)
            c = static_cast<char>(random() % 256);
        const std::string path = dir.Write("noise.xme", noise);
        XML_RegParse reader;
        const bool ok = reader.XmlInitParser(path.c_str());
        EXPECT_TRUE(ok ? reader.HasWarning() : reader.HasError());
    }
}

TEST(Mutations, DeepNestingFailsInEveryReader)
{
    ScratchDir dir;
    // The opening text is repeated as a whole, so depth grows by its number of tags: 5001 copies
    // nest 5001 deep for the first case, 15003 for the second and 20004 for the third.
    struct Case {
        std::string open, close;
        std::function<std::unique_ptr<XML_BaseParse>()> make;
    } cases[] = {
        {"<directory>", "</directory>", kSubjects[0].make},
        {"<infoList vendor=\"Torvane\"><info name=\"SIMM7\"><chip>", "", kSubjects[1].make},
        {"<system><peripheral id=\"P\"><group id=\"G\"><register id=\"R\">", "", kSubjects[2].make},
    };
    for (const Case &c : cases) {
        std::string text = c.open;
        for (int i = 0; i < 5000; ++i)
            text += c.open;
        const std::string path = dir.Write("deep.xml", text);
        auto reader = c.make();
        const bool ok = reader->XmlInitParser(path.c_str());
        EXPECT_TRUE(ok ? reader->HasWarning() : reader->HasError()) << c.open;
    }
}

} // namespace

namespace {

// A digest of what a reader kept, to compare a file with its enciphered twin.
std::string digest(const XML_BaseParse &base)
{
    // Lists are followed in their stored order, so a different order gives a different digest. The
    // strings must not be null, as they go straight into std::string. A reader of another type
    // yields an empty digest.
    std::string d;
    if (auto *lookup = dynamic_cast<const XML_LookupParse *>(&base)) {
        for (auto *c = lookup->chips(); c; c = c->next)
            d += std::string(c->name) + "=" + c->xml_file + ";";
        for (auto *b = lookup->boards(); b; b = b->next)
            d += std::string(b->name) + "=" + b->xml_file + ";";
    } else if (auto *info = dynamic_cast<const XML_InfoListParse *>(&base)) {
        for (auto *i = info->infos(); i; i = i->next) {
            d += std::string(i->name) + "/" + i->version + "/" + i->family + "/" + i->peripheral_file + ":";
            for (auto *m = i->memory_instances; m; m = m->next)
                d += std::string(m->id) + "@" + std::to_string(m->location) + ";";
        }
    } else if (auto *regs = dynamic_cast<const XML_RegParse *>(&base)) {
        // Registers count by id and offset; a difference in their other fields would not show.
        for (auto *p = regs->peripherals(); p; p = p->next) {
            d += std::string(p->id) + ":";
            for (auto *g = p->groups; g; g = g->next)
                for (auto *r = g->registers; r; r = r->next)
                    d += std::string(r->id) + "+" + std::to_string(r->offset) + ",";
            for (auto *i = p->instances; i; i = i->next)
                d += std::string("[") + i->id + "]";
        }
    }
    return d;
}

TEST(Enciphered, TheSimulatedTargetsFilesReadTheSameEnciphered)
{
    ScratchDir dir;
    for (const Subject &s : kSubjects) {
        std::string plain;
        const std::string cipher = chiptest::EncipherXme(chipdata(s.file), &plain);
        // The plain twin is written from the text EncipherXme hands back, so both files are sure
        // to hold the same content.
        const std::string xml = dir.Write("f.xml", plain);
        const std::string xme = dir.Write("f.xme", cipher);
        auto a = s.make();
        auto b = s.make();
        ASSERT_TRUE(a->XmlInitParser(xml.c_str())) << a->ErrorText();
        ASSERT_TRUE(b->XmlInitParser(xme.c_str())) << b->ErrorText();
        EXPECT_FALSE(b->HasWarning()) << b->WarningText();
        // Two readers that kept nothing would compare equal, so an empty digest has to fail first.
        EXPECT_FALSE(digest(*a).empty());
        EXPECT_EQ(digest(*a), digest(*b)) << s.file;
    }
}

} // namespace
