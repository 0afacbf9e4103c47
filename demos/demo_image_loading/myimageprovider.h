// The image loading demo's provider ("myimageprovider"): answers
// "image" + three digits with a new 120 x 120 RGB565 image, written in three
// timer steps of 300 ms, one horizontal band per step in a colour from the
// digits (blue, green, red). When the last band is written it posts an
// event to itself; the event's handler, in the next drain of the event
// queues, ends the write and the image shows.
#pragma once

#include <cstdint>

#include "demos/runtime-additions/backend_image.h"
#include "demos/runtime-additions/backend_timer.h"
#include "runtime/core/eventqueue.h"
#include "runtime/images/imageprovider.h"

// On the RTOS heap, holding the finished image until the write ends.
struct MyImageLoadedEvent {
    Oru::Image image;
};

class MyImageProvider : public Oru::ImageProvider, public Oru::EventQueue<MyImageLoadedEvent *, Oru::DiscardNewEvent, 5>
{
public:
    static constexpr int kSize = 120;
    static constexpr int kBands = 3;
    static constexpr int kStepMs = 300;

    MyImageProvider() = default;
    ~MyImageProvider() override;

    // A null image unless the name is "image" and three digits.
    Oru::SharedImage requestImage(const char *name, unsigned length) override;

    void onEvent(MyImageLoadedEvent *const &event) override { finishWrite(event); }
    void onEventDiscarded(MyImageLoadedEvent *const &event) override { finishWrite(event); }

    // The band's RGB565 colour for a digit (band 0 blue, 1 green, 2 red).
    static std::uint16_t bandColor(int band, int digit);

    // The timer's callback.
    struct Timeout {
        MyImageProvider *provider;
        void operator()() const { provider->writeNextBand(); }
    };

    const Oru::Image &currentImage() const { return m_image; }
    int nextBand() const { return m_nextBand; }

private:
    void writeNextBand();
    static void finishWrite(MyImageLoadedEvent *event);

    Oru::Image m_image;
    int m_digits[kBands] = {0, 0, 0};
    int m_bandCount = kBands;
    int m_nextBand = 0;
    Oru::Timer m_timer;
};
