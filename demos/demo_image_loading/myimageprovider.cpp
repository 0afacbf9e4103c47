/*
 * Hands out an image that is still being written and fills it from a timer, one band per timeout.
 * After the last band an event carries the image back through the provider's own queue, where the
 * write is ended. A new request restarts the timer and the bands, so an image replaced midway is
 * never completed.
 */
#include "demos/demo_image_loading/myimageprovider.h"

#include <new>

#include "standins/rtos/freertos.h"

namespace {

constexpr int kNamePrefix = 5; // "image"

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

MyImageProvider::~MyImageProvider() = default;

std::uint16_t MyImageProvider::bandColor(int band, int digit)
{
    // A digit above 2 would carry into the next channel: cap at 255.
    int value = digit * 127;
    if (value > 255)
        value = 255;
    // Digit 2 in band 1 gives 254 << 8 = 0xFE00, which packs to 0x07E0, full green.
    const std::uint32_t rgb = std::uint32_t(value) << (8 * band);
    return static_cast<std::uint16_t>(((rgb >> 3) & 0x1Fu) | (((rgb >> 10) & 0x3Fu) << 5) |
                                      (((rgb >> 19) & 0x1Fu) << 11));
}

Oru::SharedImage MyImageProvider::requestImage(const char *name, unsigned length)
{
    // Eight characters are the minimum, which also keeps the digit reads in range. A refused name
    // returns before any member changes, so a write under way goes on.
    if (length <= unsigned(kNamePrefix + 2))
        return Oru::SharedImage();
    // Anything but digits would give negative or spilling channel values.
    for (int i = 0; i < kBands; ++i)
        if (!isDigit(name[kNamePrefix + i]))
            return Oru::SharedImage();
    for (int i = 0; i < kBands; ++i)
        m_digits[i] = name[kNamePrefix + i] - '0';
    m_bandCount = kBands;
    m_nextBand = 0;

    // The previous image, finished or not, is released here.
    m_image = Oru::Image(kSize, kSize, Oru::PixelFormat_RGB565);
    // Begun before the image is returned, so readers take it as unfinished until endWrite.
    m_image.beginWrite();

    m_timer.setInterval(kStepMs);
    m_timer.onTimeout(Timeout{this});
    m_timer.start();
    return m_image;
}

void MyImageProvider::writeNextBand()
{
    const int band = m_nextBand;
    if (band >= m_bandCount)
        return;
    const std::uint16_t color = bandColor(band, m_digits[band]);
    const std::uint32_t size = std::uint32_t(m_image.bytesPerLine()) * std::uint32_t(m_image.height());
    std::uint8_t *bits = m_image.bits();
    // At 256 bytes a line, 30720 bytes split into bands of 10240, or 40 lines. Each band ends
    // where the next begins.
    const std::uint32_t begin = std::uint32_t(band) * size / std::uint32_t(m_bandCount);
    const std::uint32_t end = std::uint32_t(band + 1) * size / std::uint32_t(m_bandCount);
    // Low byte first; this relies on begin being even.
    for (std::uint32_t i = begin; i < end; ++i)
        bits[i] = static_cast<std::uint8_t>(i % 2 == 0 ? color & 0xFFu : color >> 8);

    m_nextBand = band + 1;
    if (m_nextBand < m_bandCount)
        return;
    m_timer.stop();
    void *memory = pvPortMalloc(sizeof(MyImageLoadedEvent));
    if (!memory) {
        // No event: end the write here rather than leave the image unfinished.
        m_image.endWrite();
        return;
    }
    postEvent(new (memory) MyImageLoadedEvent{m_image});
}

void MyImageProvider::finishWrite(MyImageLoadedEvent *event)
{
    // Serves handled and discarded events alike, so a full queue still ends the write. The
    // destructor is called by hand because the event was built in place on the RTOS heap.
    event->image.endWrite();
    event->~MyImageLoadedEvent();
    vPortFree(event);
}
