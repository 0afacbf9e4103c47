#include "runtime/images/findimage.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/formattednumber.h"
#include "runtime/images/imageprovider.h"
#include "tests/runtime/images/lookuptables.h"
#include "tests/runtime/support/testheap.h"
#include "tests/runtime/support/testplatform.h"

namespace Oru::Private {
namespace {

using Testing::LookupTables;

class FindImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::TestPlatform::instance().reset();
        tables.install();
    }

    RasterBuffer a{0xFFFFFFFF, 1, 1, 0, nullptr};
    RasterBuffer b{0xFFFFFFFF, 2, 2, 0, nullptr};
    RasterBuffer colliding1{0xFFFFFFFF, 3, 3, 0, nullptr};
    RasterBuffer colliding2{0xFFFFFFFF, 4, 4, 0, nullptr};
    // Its path is as long as the two colliding ones, so the tables hold three images of length 15.
    RasterBuffer sameLength{0xFFFFFFFF, 5, 5, 0, nullptr};
    // images/azsm.png and images/bbda.png share their length and 16-bit hash.
    LookupTables tables{{{"images/a.png", &a},
                         {"images/bb.png", &b},
                         {"images/azsm.png", &colliding1},
                         {"images/bbda.png", &colliding2},
                         {"images/cccc.png", &sameLength},
                         {std::string(300, 'x'), &b}}};
};

TEST(ImagePathHash, CollidingPathsOfTheTestTablesReallyCollide)
{
    EXPECT_EQ(imagePathHash("images/azsm.png", 15), imagePathHash("images/bbda.png", 15));
    EXPECT_EQ(imagePathHash("", 0), 5381);
    // (5381 * 33) ^ 'a' in 16 bits.
    EXPECT_EQ(imagePathHash("a", 1), ((5381u * 33u) ^ 'a') & 0xFFFFu);
}

TEST_F(FindImage, EverySpellingOfAPathResolvesToTheSameImage)
{
    for (const char *source :
         {"images/a.png", "oxr:///images/a.png", "oxr:/images/a.png", "oxr:images/a.png", "/images/a.png"}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(findImageForString(String(source)).rasterBuffer(), &a);
    }
}

TEST_F(FindImage, UnknownPathsGiveNoImage)
{
    // "images/b.png" has the length of an existing path but not its text, "images/a.pn" is a mere
    // prefix, and the capital letter shows that case counts. "oxr:" leaves an empty path once the
    // scheme is removed.
    for (const char *source : {"images/b.png", "images/zz.png", "", "oxr:", "images/a.pn", "Images/a.png"}) {
        SCOPED_TRACE(source);
        EXPECT_TRUE(findImageForString(String(source)).isNull());
    }
}

TEST_F(FindImage, PathsSharingLengthAndHashResolveToTheirOwnImages)
{
    EXPECT_EQ(findImageForString(String("images/azsm.png")).rasterBuffer(), &colliding1);
    EXPECT_EQ(findImageForString(String("images/bbda.png")).rasterBuffer(), &colliding2);
}

TEST_F(FindImage, ATextOnlyInHashAndLengthIsNotAnImage)
{
    // Built from the colliding hash: same length, same hash, no such path.
    LookupTables onlyOne{{{"images/azsm.png", &colliding1}}};
    EXPECT_TRUE(lookupImagePath(onlyOne.tables(), "images/bbda.png", 15) == nullptr);
    // The hash lookup sees only length and hash, so it answers with the other path's image; the
    // path lookup compares the text as well and rejects it.
    EXPECT_EQ(lookupImageHash(onlyOne.tables(), 15, imagePathHash("images/bbda.png", 15)), &colliding1);
}

TEST_F(FindImage, TextsThatAreNotUtf8AreReencodedBeforeTheLookup)
{
    EXPECT_EQ(findImageForString(String::fromLatin1("images/a.png", 12)).rasterBuffer(), &a);
    // A concatenation has no contiguous text. Its parts must be joined before the scheme can be
    // stripped and the path hashed.
    EXPECT_EQ(findImageForString(String(String("oxr:/images/"), String("a.png"))).rasterBuffer(), &a);
}

TEST_F(FindImage, NumbersAndColoursAreNeverImages)
{
    EXPECT_TRUE(findImageForString(String::fromColor(PlatformInterface::Rgba32(0xFF112233))).isNull());
    EXPECT_TRUE(findImageForString(String::fromNamedColor("red", 3, PlatformInterface::Rgba32(0xFFFF0000))).isNull());
}

TEST_F(FindImage, ImageSourceLiteralsCarryTheirImage)
{
    // The text is in no table, so the answer can only come from the pointer in the string. An
    // empty text gives no image even with a pointer.
    EXPECT_EQ(findImageForString(String::fromImageSource("whatever", 8, &b)).rasterBuffer(), &b);
    EXPECT_TRUE(findImageForString(String::fromImageSource("", 0, &b)).isNull());
    const SharedImage handle = findImageForString(String::fromImageHandle("h", 1, 0x1000));
    EXPECT_TRUE(handle.isHandle());
    // The word is the handle with its lowest bit set, 0x1000 | 1, which is what tells it from a
    // buffer pointer.
    EXPECT_EQ(handle.word(), 0x1001u);
    EXPECT_EQ(handle.rasterBuffer(), nullptr);
}

TEST_F(FindImage, NoTablesMeansNoImages)
{
    oxrImageLookup = nullptr;
    EXPECT_TRUE(findImageForString(String("images/a.png")).isNull());
}

TEST_F(FindImage, APathOfACompiledLengthBeyond263BytesIsFatal)
{
    const std::string path(300, 'x');
    // The limit is reached only because the tables hold an image of length 300. A text of 301
    // bytes is turned away by its length before the limit matters.
    EXPECT_DEATH(findImageForString(String(path.c_str())), Testing::fatalReport(126, 198));
    // A length no image has is simply not found.
    const std::string other(301, 'x');
    EXPECT_TRUE(findImageForString(String(other.c_str())).isNull());
}

TEST_F(FindImage, ReencodingALongTextWithoutHeapIsFatal)
{
    const std::string path(270, 'y');
    // With a working heap the same text is simply not found, so the abort below comes from the
    // failed allocation and not from the path.
    EXPECT_TRUE(findImageForString(String::fromLatin1(path.c_str(), unsigned(path.size()))).isNull());
    EXPECT_DEATH(
        {
            Testing::setHeapFailing(true);
            findImageForString(String::fromLatin1(path.c_str(), unsigned(path.size())));
        },
        Testing::fatalReport(125, 154));
}

class RecordingProvider : public ImageProvider
{
public:
    explicit RecordingProvider(SharedImage answer) : m_answer(answer) {}
    SharedImage requestImage(const char *id, unsigned length) override
    {
        // The id comes with a length and may be a slice of a longer source, so it isn't read as a
        // terminated string.
        lastId.assign(id, length);
        ++calls;
        return m_answer;
    }
    std::string lastId;
    int calls = 0;

private:
    SharedImage m_answer;
};

TEST_F(FindImage, ProviderSourcesGoToTheProviderLastRegisteredUnderTheName)
{
    // `older` and `newer` share a name, with another provider registered in between; zero calls on
    // `older` show that the latest registration hides it. The id is what follows the name and its
    // slash, and is empty when there is no slash.
    RecordingProvider older(ImagePrivate::fromRasterBuffer(&a));
    RecordingProvider newer(ImagePrivate::fromRasterBuffer(&b));
    RecordingProvider other(SharedImage{});
    older.registerAs("colors");
    other.registerAs("col");
    newer.registerAs("colors");

    EXPECT_EQ(findImageForString(String("image://colors/red/dark")).rasterBuffer(), &b);
    EXPECT_EQ(newer.lastId, "red/dark");
    EXPECT_EQ(older.calls, 0);
    EXPECT_EQ(findImageForString(String("oxr:/image://colors")).rasterBuffer(), &b);
    EXPECT_EQ(newer.lastId, "");
    findImageForString(String("image://col/x"));
    EXPECT_EQ(other.lastId, "x");
}

TEST_F(FindImage, AnUnregisteredProviderIsFatal)
{
    // This style starts the test binary again for the child and repeats the test up to the death
    // statement, so the provider is registered there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RecordingProvider colors(SharedImage{});
    colors.registerAs("colors");
    // A prefix or an extension of a registered name is another name.
    for (const char *source : {"image://nobody/picture", "image://col/red", "image://colorsx/red"})
        EXPECT_DEATH(findImageForString(String(source)), Testing::fatalReport(93, 51)) << source;
}

TEST(BinarySearch, FindsTheKeyWithinTheInclusiveRangeOnly)
{
    const ImageAssetLookupEntry entries[] = {{2, 0, 0}, {5, 0, 0}, {9, 0, 0}, {9, 1, 0}, {40, 0, 0}};
    EXPECT_EQ(binarySearch(entries, 0, 4, 2), 0);
    EXPECT_EQ(binarySearch(entries, 0, 4, 40), 4);
    // Two entries have the key 9 and either may be found, so the key is compared and not the
    // index.
    EXPECT_EQ(entries[binarySearch(entries, 0, 4, 9)].key, 9);
    EXPECT_EQ(binarySearch(entries, 0, 4, 7), -1);
    // 40 sits at index 4, just outside the range. The last call has its bounds crossed, an empty
    // range, and finds nothing although entry 2 holds the key.
    EXPECT_EQ(binarySearch(entries, 1, 3, 40), -1);
    EXPECT_EQ(binarySearch(entries, 2, 1, 9), -1);
}

} // namespace
} // namespace Oru::Private
