/*
 * Follows reference counts and property sets of run-time images from creation to their release.
 * makeImage() builds an image the way back-end code does, with its blocks on the test heap and a
 * cleanUp function that counts its calls. Copies, assignments and image properties then add and
 * drop references, and the tests compare the count, the property set and the number of live heap
 * blocks. Compiled images and handles appear as the kinds that carry no count.
 */
#include "runtime/images/sharedimage.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "runtime/platforminterface/orumalloc.h"
#include "tests/runtime/images/lookuptables.h"
#include "tests/runtime/support/testheap.h"
#include "tests/runtime/support/testplatform.h"

namespace Oru::Private {
namespace {

// cleanUp is a plain function pointer and can't carry state, so the count is a global that SetUp
// sets back to zero.
int cleanUps = 0;
void countCleanUp(void *raw)
{
    ++cleanUps;
    oru_free(raw);
}

// A run-time image as back-end code builds it: one reference, pixels pending.
SharedImage makeImage(int width = 4, int height = 2)
{
    // Both blocks come from oru_malloc, so the test heap counts them and a missing release shows
    // up in liveHeapBlocks(). The default 4 x 2 image has 4 * 2 * 4 = 32 bytes of pixels.
    auto *data = new (oru_malloc(sizeof(ImageData))) ImageData{};
    data->rawMemory = oru_malloc(std::size_t(width) * height * 4);
    data->cleanUp = countCleanUp;
    data->texture = Texture{static_cast<const std::uint8_t *>(data->rawMemory),
                            0,
                            1,
                            0,
                            0,
                            static_cast<std::int16_t>(width),
                            static_cast<std::int16_t>(height),
                            static_cast<std::int16_t>(width * 4),
                            PixelFormat_ARGB32_Premultiplied,
                            0,
                            0,
                            0,
                            nullptr};
    data->buffer = RasterBuffer{0xFFFFFFFF, width, height, 1, &data->texture};
    // adoptImageData() takes over this one reference without adding another, so the returned
    // SharedImage is the sole owner.
    data->references = 1;
    return ImagePrivate::adoptImageData(data);
}

class SharedImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::TestPlatform::instance().reset();
        cleanUps = 0;
        // Tests compare against the number of blocks at their start rather than against zero, so
        // blocks that already exist do not matter.
        baseline = Testing::liveHeapBlocks();
    }
    long baseline = 0;
};

// image, copy and assigned make three references. The inner scope drops two of them, and the end
// of the outer scope drops the last, which must run cleanUp once and return both blocks.
TEST_F(SharedImageTest, TheLastReferenceFreesARunTimeImage)
{
    {
        SharedImage image = makeImage();
        ImageData *data = image.imageData();
        ASSERT_NE(data, nullptr);
        {
            SharedImage copy = image;
            SharedImage assigned;
            assigned = copy;
            EXPECT_EQ(data->references, 3);
            assigned = assigned; // self-assignment keeps the count
            EXPECT_EQ(data->references, 3);
        }
        EXPECT_EQ(data->references, 1);
        EXPECT_EQ(cleanUps, 0);
        EXPECT_EQ(image.rasterBuffer(), &data->buffer);
    }
    EXPECT_EQ(cleanUps, 1);
    EXPECT_EQ(Testing::liveHeapBlocks(), baseline);
}

TEST_F(SharedImageTest, CompiledImagesAndHandlesAreNotCounted)
{
    // The buffer is a local variable, so copying or destroying a SharedImage that refers to it
    // must neither count nor free anything.
    RasterBuffer buffer{0xFFFFFFFF, 1, 1, 0, nullptr};
    SharedImage compiled = ImagePrivate::fromRasterBuffer(&buffer);
    SharedImage copy = compiled;
    EXPECT_EQ(copy.rasterBuffer(), &buffer);
    EXPECT_EQ(ImagePrivate::readyRasterBuffer(copy), &buffer);
    EXPECT_FALSE(copy.isImageData());
    // The tagged word is not an address, so rasterBuffer() has to answer null instead of turning
    // the word into a pointer.
    const SharedImage handle = ImagePrivate::fromWord(0x40 | SharedImage::HandleTag);
    EXPECT_TRUE(handle.isHandle());
    EXPECT_EQ(handle.rasterBuffer(), nullptr);
    EXPECT_TRUE(SharedImage().isNull());
}

// A run-time image has a raster buffer from the start, but readyRasterBuffer() withholds it until
// the PixelsComplete bit is set.
TEST_F(SharedImageTest, ARunTimeImageIsReadyOnlyWhileItsPixelsAreComplete)
{
    SharedImage image = makeImage();
    EXPECT_EQ(ImagePrivate::readyRasterBuffer(image), nullptr);
    image.imageData()->propertySet |= ImageData::PixelsComplete;
    EXPECT_EQ(ImagePrivate::readyRasterBuffer(image), image.rasterBuffer());
}

TEST_F(SharedImageTest, DereferencingMoreOftenThanReferencedIsFatal)
{
    EXPECT_DEATH(
        {
            SharedImage image = makeImage();
            image.imageData()->references = 0;
            image.deref();
        },
        Testing::fatalReport(83, 316));
}

TEST_F(SharedImageTest, AReferenceCountThatWouldWrapIsFatal)
{
    SharedImage image = makeImage();
    // Copying raises the count from 0xFFFE to 0xFFFF, the highest 16-bit value, and destroying the
    // copy lowers it again. One more reference on top of 0xFFFF would wrap to 0 and look like an
    // unused image.
    image.imageData()->references = 0xFFFE;
    {
        SharedImage last = image; // 0xFFFF is still a count
    }
    EXPECT_DEATH(
        {
            image.imageData()->references = 0xFFFF;
            SharedImage one = image;
        },
        Testing::fatalReport(83, 317));
    // The death test changed the count only in its child process; here it is still 0xFFFE. With
    // the true count of 1 back in place, the destructor of image frees the memory.
    image.imageData()->references = 1;
}

TEST_F(SharedImageTest, ImagePropertiesKeepTheSetOfPropertiesShowingTheImage)
{
    SharedImage image = makeImage();
    ImageData *data = image.imageData();
    // The completion bit shares propertySet with the set of properties, so it is set first and
    // must survive each time the set grows or shrinks.
    data->propertySet |= ImageData::PixelsComplete;
    {
        Property<SharedImage> first;
        first.setValue(image);
        EXPECT_EQ(data->propertyCount(), 1u);
        EXPECT_EQ(data->propertyAt(0), &first);
        EXPECT_EQ(data->references, 2);

        // The first property and these six make 7 properties and 8 references, one of them held by
        // image itself. Taking out two leaves 5 and 6.
        std::vector<std::unique_ptr<Property<SharedImage>>> more;
        for (int i = 0; i < 6; ++i) {
            more.push_back(std::make_unique<Property<SharedImage>>());
            more.back()->setValue(image);
        }
        EXPECT_EQ(data->propertyCount(), 7u);
        EXPECT_TRUE(data->pixelsComplete()) << "the set keeps the completion bit";

        // Setting another image, or destroying the property, takes it out.
        more[2]->setValue(SharedImage());
        more[4].reset();
        EXPECT_EQ(data->propertyCount(), 5u);
        // The remaining entries must be contiguous, with no null left where a property was
        // removed. The destroyed more[4] can't be compared by address, but it would still show in
        // the count of 5.
        for (unsigned i = 0; i < data->propertyCount(); ++i) {
            EXPECT_NE(data->propertyAt(i), nullptr);
            EXPECT_NE(data->propertyAt(i), static_cast<PropertyBase *>(more[2].get()));
        }
        EXPECT_EQ(data->references, 6);
    }
    EXPECT_EQ(data->propertyCount(), 0u);
    EXPECT_EQ(data->references, 1);
    EXPECT_TRUE(data->pixelsComplete());
}

// Covers the constructor that takes a value, which must enter the property in the set just as
// setValue() does.
TEST_F(SharedImageTest, APropertyBuiltWithAnImageJoinsItsSet)
{
    SharedImage image = makeImage();
    {
        Property<SharedImage> p(image);
        EXPECT_EQ(image.imageData()->propertyCount(), 1u);
        EXPECT_EQ(p.value(), image);
    }
    EXPECT_EQ(image.imageData()->propertyCount(), 0u);
}

// shown = which ? second : first, as a generated binding.
SharedImage boundImages[2];
struct BindingScope;
// The functor needs BindingScope and BindingScope has a member of a type built on the functor, so
// the operator is only declared here and defined once the scope is complete.
struct PickImage {
    SharedImage operator()(BindingScope *scope) const;
};
struct BindingScope {
    Property<int> which{0};
    Property<SharedImage> shown;
    // The binding has to be a member of the scope: the handler is given &BindingScope::pick to get
    // from the binding to the scope that the functor reads.
    Binding<PickImage, 1> pick{&handleInternalCallWithScopeObject<SharedImage, BindingScope, &BindingScope::pick>};
};
SharedImage PickImage::operator()(BindingScope *scope) const
{
    return boundImages[scope->which.value() ? 1 : 0];
}

TEST_F(SharedImageTest, ABindingMovesThePropertyFromImageToImage)
{
    boundImages[0] = makeImage();
    boundImages[1] = makeImage();
    ImageData *first = boundImages[0].imageData();
    ImageData *second = boundImages[1].imageData();
    {
        BindingScope scope;
        scope.shown.setBindingImpl(&scope.pick);
        EXPECT_EQ(scope.shown.value(), boundImages[0]);
        EXPECT_EQ(first->propertyCount(), 1u);
        // Changing which makes the binding out of date. The next read of shown runs it again, and
        // the property has to leave the first image's set as it enters the second's.
        scope.which.setValue(1);
        EXPECT_EQ(scope.shown.value(), boundImages[1]);
        EXPECT_EQ(first->propertyCount(), 0u);
        EXPECT_EQ(second->propertyCount(), 1u);
        // One reference belongs to boundImages[1] and one to the property.
        EXPECT_EQ(second->references, 2);
    }
    EXPECT_EQ(second->propertyCount(), 0u);
    // The global array would keep both images alive beyond the test. Each assignment drops a last
    // reference, which gives the two clean-ups.
    boundImages[0] = SharedImage();
    boundImages[1] = SharedImage();
    EXPECT_EQ(cleanUps, 2);
}

// The first property joins while the heap works, so it is the second that finds no memory for the
// set. The heap is made to fail inside the death statement and so only in the child process.
TEST_F(SharedImageTest, NoMemoryForThePropertyArrayIsFatal)
{
    SharedImage image = makeImage();
    Property<SharedImage> first(image);
    EXPECT_DEATH(
        {
            Testing::setHeapFailing(true);
            Property<SharedImage> second(image);
        },
        Testing::fatalReport(80, 748));
}

} // namespace
} // namespace Oru::Private
