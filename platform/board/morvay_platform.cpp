/*
 * Connects the runtime to the board: start-up of memory protection, clocks, display and touch, the
 * main loop, frame pacing, time, random numbers and console output. One pass of the loop polls the
 * touch controller if its interrupt flagged data, runs the engine update when due and sleeps on
 * the main loop semaphore until the next due time. Drawing goes through beginFrame, endFrame and
 * presentFrame in that order, paced by the frame counter that the display interrupt advances.
 * initializePlatform must have created both semaphores before anything waits on them.
 */
#include "platform/board/morvay_platform.h"

#include "platform/board/board_allocators.h"
#include "platform/board/board_variant.h"
#include "platform/board/display_bring_up.h"
#include "platform/board/display_layer_engine.h"
#include "platform/board/memory_map.h"
#include "platform/board/touch_controller.h"
#include "platform/board/vexa_engine.h"
#include "platform/board/vexa_rotation_cache.h"
#include "runtime/core/application.h"
#include "runtime/items/handletouchevent.h"
#include "runtime/platforminterface/log.h"
#include "runtime/raster/cpudrawingengines.h"
#include "standins/gpu/vexa.h"
#include "standins/mcu/mcu_board.h"
#include "standins/mcu/mcu_display.h"
#include "standins/mcu/mcu_irq.h"
#include "standins/rtos/semphr.h"
#include "standins/rtos/task.h"

namespace Oru::Platform {

using namespace PlatformInterface;

namespace {

constexpr OruError GpuBringUpFailed = 100084;
constexpr unsigned kBacklightPort = 1, kBacklightPin = 26;
constexpr std::uint64_t kTouchPollInterval = 20;
constexpr std::uint32_t kSyscallPriority = 0x20;

SemaphoreHandle_t mainloopSemaphore = nullptr;
SemaphoreHandle_t lcdBlitSemaphore = nullptr;

// The next update time and the "due now" mark, under a critical section:
// another task's immediate request must survive the GUI task's later write.
std::uint64_t nextUpdate = 0;
bool updateDueNow = false;

// The 32-bit tick extended monotonically.
std::uint32_t lastTick = 0;
// Holds the wraps counted so far as a multiple of 2^32, ready to be combined with the current
// tick.
std::uint64_t tickHigh = 0;

// Time of the last touch poll, the base of the 20 ms throttle in runLoopOnce.
std::uint64_t lastTimeStamp = 0;
int lastPressed = 0;
int lastX = 0, lastY = 0;
std::uint32_t randomEngine = 1;

bool touchUp = false;
bool layerEngineUp = false;

// Critical sections from tasks and interrupts alike.
class CriticalSection
{
public:
    // The context is determined once and kept, so the destructor leaves by the matching call. From
    // an interrupt the previous mask is saved and restored, which lets sections nest.
    CriticalSection() : m_inInterrupt(xPortIsInsideInterrupt() == pdTRUE)
    {
        if (m_inInterrupt)
            m_saved = taskENTER_CRITICAL_FROM_ISR();
        else
            taskENTER_CRITICAL();
    }
    ~CriticalSection()
    {
        if (m_inInterrupt)
            taskEXIT_CRITICAL_FROM_ISR(m_saved);
        else
            taskEXIT_CRITICAL();
    }
    CriticalSection(const CriticalSection &) = delete;
    CriticalSection &operator=(const CriticalSection &) = delete;

private:
    bool m_inInterrupt;
    UBaseType_t m_saved = 0;
};

Private::DisplayItemLayer *itemLayer(PlatformContext::ItemLayer *layer)
{
    return reinterpret_cast<Private::DisplayItemLayer *>(layer);
}

void postTouch(std::uint64_t now, int x, int y, bool pressed)
{
    // Without a queue the sample is dropped.
    if (touchEventQueue)
        touchEventQueue->postEvent(SinglePointTouchEvent{now, x, y, pressed});
}

} // namespace

SinglePointTouchEventQueue *touchEventQueue = nullptr;

namespace Port {

// Written by the interrupt handlers and read by the GUI task, hence atomic.
std::atomic<int> currentFrame{0};
std::atomic<bool> waitingForVsync{false};
std::atomic<bool> touchDataAvailable{false};

// Returns the state to its start values. The semaphore handles become null, so initializePlatform
// has to run again before the loop or a frame waits on them.
void reset()
{
    mainloopSemaphore = nullptr;
    lcdBlitSemaphore = nullptr;
    nextUpdate = 0;
    updateDueNow = false;
    lastTick = 0;
    tickHigh = 0;
    lastTimeStamp = 0;
    lastPressed = 0;
    lastX = lastY = 0;
    randomEngine = 1;
    TouchController::reset();
    touchUp = false;
    layerEngineUp = false;
    currentFrame = 0;
    waitingForVsync = false;
    touchDataAvailable = false;
}

bool touchAvailable()
{
    return touchUp;
}

// The generator's state runs from 1 to 2147483646, so a seed has to lie in that range.
void seedRand(std::uint32_t seed)
{
    randomEngine = seed;
}

} // namespace Port

// Passes a sample on as a touch point only when it differs from the remembered state: a press at
// the same position is skipped, and a release counts only after a press.
void SinglePointTouchEventQueue::onEvent(const SinglePointTouchEvent &e)
{
    if (e.pressed) {
        if (!(lastPressed && e.x == lastX && e.y == lastY)) {
            TouchPoint point;
            point.id = 0;
            point.x = e.x;
            point.y = e.y;
            point.state = lastPressed ? TouchPoint::Moved : TouchPoint::Pressed;
            point.pressure = 1.0f;
            handleTouchEvent(screen, e.timestamp, &point, 1);
            lastX = e.x;
            lastY = e.y;
        }
    } else if (lastPressed) {
        TouchPoint point;
        point.x = e.x;
        point.y = e.y;
        point.state = TouchPoint::Released;
        handleTouchEvent(screen, e.timestamp, &point, 1);
    }
    lastPressed = e.pressed ? 1 : 0;
}

// Wakes the frame waits for 1 and the main loop for any other value, from a task or an interrupt.
// Before the semaphores exist it does nothing. They are binary, so several gives may merge into
// one; the frame waits therefore test their condition again after each take.
void resume(int which)
{
    SemaphoreHandle_t s = which == 1 ? lcdBlitSemaphore : mainloopSemaphore;
    if (!s)
        return;
    if (xPortIsInsideInterrupt()) {
        BaseType_t woken = pdFALSE;
        xSemaphoreGiveFromISR(s, &woken);
    } else {
        xSemaphoreGive(s);
    }
}

extern "C" void DisplayController_IRQHandler()
{
    if (Mcu::display_status() & Mcu::kStatusVerticalBlank) {
        // Counter and flag change before the semaphore is given, so a woken frame wait already
        // sees the new frame.
        ++Port::currentFrame;
        Port::waitingForVsync = false;
        Mcu::display_clear_status(Mcu::kStatusVerticalBlank);
    }
    resume(1);
}

extern "C" void GPIO3_Combined_16_31_IRQHandler()
{
    Mcu::gpio_clear_interrupt_flags(TouchController::InterruptPort, TouchController::InterruptMask);
    // The flag is set before the wake-up, so the loop finds the data when it runs.
    Port::touchDataAvailable = true;
    resume(0);
}

void MorvayPlatform::initializeHardware()
{
    Mcu::mpu_configure_region(0, 0x30000000u, 0x01000000u, "flash read-only cacheable");
    Mcu::mpu_configure_region(1, 0x80000000u, 0x02000000u, "sdram cacheable write-back");
    // Overlaps the upper 16 MB of region 1 and takes that half out of the cached range, since the
    // GPU memory and frame buffers lie there. The caches are enabled only after the regions are in
    // force.
    Mcu::mpu_configure_region(2, 0x81000000u, 0x01000000u, "non-cacheable normal");
    Mcu::mpu_enable();
    Mcu::icache_enable();
    Mcu::dcache_enable();
    Mcu::board_init_pins();
    Mcu::board_init_clocks();
    const bool hdmi = boardVariant().kind == BoardKind::Hdmi;
    if (hdmi) {
        // The boot clocks of the HDMI build also start the video PLL.
        const Mcu::VideoPllConfig bootPll{41, 1, 960000, 0};
        Mcu::video_pll_init(&bootPll);
    }
    Mcu::sdram_clock_init();
    // The HDMI build has no touch controller on the I2C bus.
    if (!hdmi)
        Mcu::i2c_init(400000);
    Mcu::uart_init(115200);
}

void MorvayPlatform::initializePlatform()
{
    // Binary semaphores start empty, so the first take blocks until something gives them.
    mainloopSemaphore = xSemaphoreCreateBinary();
    lcdBlitSemaphore = xSemaphoreCreateBinary();
    registerCpuDrawingEngines();
    // The images' pixel data sits where the linker put it on the host: the
    // flash-to-SDRAM copy of the board has nothing to do here.
}

void MorvayPlatform::initializeDisplay(const Screen *)
{
    // The HDMI build leaves here, without backlight pin or touch interrupt.
    if (boardVariant().kind == BoardKind::Hdmi) {
        log("Touch is not enabled for the selected display\r\n");
        return;
    }
    Mcu::gpio_pin_init(kBacklightPort, kBacklightPin, Mcu::GpioOutput, true, Mcu::GpioNoInterrupt);
    touchUp = TouchController::start();
    if (!touchUp)
        log("Touch IC (GT911) initialization failed\r\n");
    Mcu::gpio_pin_init(TouchController::InterruptPort, TouchController::InterruptPin, Mcu::GpioInput, false,
                       Mcu::GpioRisingEdge);
    Mcu::gpio_enable_interrupts(TouchController::InterruptPort, TouchController::InterruptMask);
    // The handler is in place before the interrupt is enabled, so the first edge finds it.
    Mcu::irq_set_handler(Mcu::kGpio3Combined16To31Irq, GPIO3_Combined_16_31_IRQHandler);
    // The handler gives a semaphore, so its priority must stay within the range from which
    // FreeRTOS allows FromISR calls.
    Mcu::irq_set_priority(Mcu::kGpio3Combined16To31Irq, kSyscallPriority);
    Mcu::irq_enable(Mcu::kGpio3Combined16To31Irq);
}

LayerEngine *MorvayPlatform::layerEngine()
{
    // The first call brings up display and GPU; later calls only return the engine. The order
    // matters: the GPU clock runs before vexa_init, and premultiplied alpha is enabled on the
    // initialized GPU.
    if (!layerEngineUp) {
        layerEngineUp = true;
        const bool hdmi = boardVariant().kind == BoardKind::Hdmi;
        if (hdmi)
            Private::prepareDisplayController();
        else
            Private::bringUpPanelDisplay();
        Mcu::gpu_clock_enable();
        const MemoryMap::Region gpu = MemoryMap::gpuMemoryRegion();
        if (const vexa_error_t e = vexa_init(gpu.begin, gpu.size())) {
            log("vexa engine init failed: vexa_init() returned error %d\n", static_cast<int>(e));
            error(44, GpuBringUpFailed);
        }
        // The HDMI build has no LED driver to start.
        if (!hdmi)
            Mcu::led_driver_init();
        if (const vexa_error_t e = vexa_enable_premultiply()) {
            log("vexa_enable_premultiply can't enable premultiplied alpha, error %d\n", static_cast<int>(e));
            error(44, GpuBringUpFailed);
        }
    }
    return &Private::displayLayerEngine();
}

std::uint64_t MorvayPlatform::currentTimestamp()
{
    // Reading the tick and updating lastTick must not be split: a newer reading stored in between
    // would make this one look like a wrap and add a false 2^32.
    CriticalSection lock;
    const std::uint32_t tick = xPortIsInsideInterrupt() ? xTaskGetTickCountFromISR() : xTaskGetTickCount();
    // A smaller tick than last time means the counter wrapped: after 0xFFFFFFF0, a tick of 5 gives
    // 2^32 + 5. This needs at least one call per wrap of the counter.
    if (tick < lastTick)
        tickHigh += std::uint64_t(1) << 32;
    lastTick = tick;
    return tickHigh | tick;
}

void MorvayPlatform::scheduleEngineUpdate(std::uint64_t timestamp)
{
    const bool due = currentTimestamp() >= timestamp;
    {
        // Time and mark change in one section, so update never sees one without the other. The
        // loop is woken only after the section ends.
        CriticalSection lock;
        nextUpdate = timestamp;
        if (due)
            updateDueNow = true;
    }
    if (due)
        resume(0);
}

std::uint64_t MorvayPlatform::update()
{
    const std::uint64_t now = currentTimestamp();
    bool due;
    {
        CriticalSection lock;
        due = updateDueNow || now >= nextUpdate;
        // The mark is taken before the engine runs, so a request made during the update sets it
        // again. The return value is then now, and the loop runs another pass without sleeping.
        updateDueNow = false;
    }
    if (due)
        updateEngine(now);
    CriticalSection lock;
    return updateDueNow ? now : nextUpdate;
}

void MorvayPlatform::runLoopOnce()
{
    // The HDMI build has no touch to poll.
    if (Port::touchDataAvailable && boardVariant().kind != BoardKind::Hdmi) {
        const std::uint64_t now = currentTimestamp();
        // The touch interrupt stays off during the poll; both branches turn it on again.
        Mcu::gpio_disable_interrupts(TouchController::InterruptPort, TouchController::InterruptMask);
        // With a finger down and the last poll at 1000, a wake-up at 1012 is too early. The wait
        // below is then cut to end at 1020.
        if (lastPressed == 1 && now < lastTimeStamp + kTouchPollInterval) {
            // Throttled: the data stays flagged and the loop wakes when the
            // 20 ms have passed, so a release in between is not lost.
            Mcu::gpio_enable_interrupts(TouchController::InterruptPort, TouchController::InterruptMask);
        } else {
            lastTimeStamp = now;
            int x = lastX, y = lastY;
            const bool present = touchUp && TouchController::poll(lastPressed == 1, x, y);
            // Cleared after the poll but before the interrupt is enabled again, so an edge that
            // arrives afterwards sets the flag anew and is not wiped out.
            Port::touchDataAvailable = false;
            Mcu::gpio_enable_interrupts(TouchController::InterruptPort, TouchController::InterruptMask);
            if (present) {
                if (!(lastPressed == 1 && x == lastX && y == lastY))
                    postTouch(now, x, y, true);
                lastX = x;
                lastY = y;
                lastPressed = 1;
            } else if (lastPressed == 1) {
                // A release brings no coordinates, so it is posted at the last known position.
                postTouch(now, lastX, lastY, false);
                lastPressed = 0;
            }
        }
    }
    std::uint64_t next = update();
    if (Port::touchDataAvailable && lastPressed == 1 && lastTimeStamp + kTouchPollInterval < next)
        next = lastTimeStamp + kTouchPollInterval;
    // The time is read again because the update may have taken long; a due time already reached
    // skips the sleep. Otherwise resume(0) can end the sleep early.
    const std::uint64_t now = currentTimestamp();
    if (now >= next)
        return;
    const std::uint64_t wait = next - now;
    // A wait beyond 32 bits (all ones: nothing due) has no time limit.
    xSemaphoreTake(mainloopSemaphore, wait >= portMAX_DELAY ? portMAX_DELAY : static_cast<TickType_t>(wait));
}

void MorvayPlatform::exec()
{
    for (;;)
        runLoopOnce();
}

double MorvayPlatform::rand()
{
    // Park-Miller with Schrage's method: no 64-bit product on the board.
    constexpr std::int32_t m = 2147483647, a = 48271, q = 44488, r = 3399;
    std::int32_t s = static_cast<std::int32_t>(randomEngine);
    // Since m = a * q + r, this equals a * s modulo m while both products fit in 32 bits. State 1
    // gives 48271; state 44488 gives 0 - 3399, and adding m makes it 2147480248.
    s = a * (s % q) - r * (s / q);
    if (s <= 0)
        s += m;
    randomEngine = static_cast<std::uint32_t>(s);
    return s / 2147483647.0;
}

DrawingDevice *MorvayPlatform::beginFrame(ItemLayer *handle, const Rect &, int refreshInterval)
{
    if (!handle)
        return nullptr;
    Private::DisplayLayerEngine::releaseRetiredBuffers();
    Private::DisplayItemLayer *layer = itemLayer(handle);
    // A layer presented in the current frame has not been latched yet, so the buffer about to be
    // drawn may still be on screen. The wait ends at the next vertical blank.
    if (layer->presentedFrame == static_cast<std::uint32_t>(Port::currentFrame.load()))
        while (Port::waitingForVsync)
            xSemaphoreTake(lcdBlitSemaphore, portMAX_DELAY);
    // With -1 the target is the next frame; otherwise it counts from the last presentation, so a
    // layer presented in frame 100 with interval 2 aims at 102.
    layer->targetFrame = refreshInterval == -1 ? static_cast<std::uint32_t>(Port::currentFrame.load()) + 1
                                               : layer->presentedFrame + static_cast<std::uint32_t>(refreshInterval);
    // The GPU's render target is one shared pointer, so one layer's drawing has to finish before
    // the next begins. The device bits point at the same back buffer.
    Private::vexaBufferRt = &layer->buffers[layer->backBuffer].descriptor;
    layer->device.bits = const_cast<std::uint8_t *>(layer->data());
    return &layer->device;
}

void MorvayPlatform::endFrame(ItemLayer *handle)
{
    if (!handle)
        return;
    Private::DisplayItemLayer *layer = itemLayer(handle);
    Private::checkedVexaCall("flush", vexa_flush());
    // Waits while the target is 1 to 255 frames ahead. For target 102 the unsigned difference is 1
    // at frame 100 and 0 at 101; at 102 it wraps to 0xFFFFFFFF and the loop ends.
    while (layer->targetFrame - static_cast<std::uint32_t>(Port::currentFrame.load()) - 1u <= 254u)
        xSemaphoreTake(lcdBlitSemaphore, portMAX_DELAY);
    // Must come before the swap: the update takes the address of the buffer just drawn, and the
    // swap then makes the other one the next to draw into.
    layer->driverBufferUpdate();
    layer->backBuffer ^= 1;
}

FrameStatistics MorvayPlatform::presentFrame(const Screen *screen, const Rect &)
{
    // The GPU has to be done before a shadow load is armed, or the controller could scan a
    // half-drawn buffer.
    Private::Vexa::finish();
    // The screen's background shows where no layer covers it.
    if (screen)
        Mcu::display_set_background(screen->backgroundColor.value & 0xFFFFFFu);
    for (Private::DisplayLayer *l = Private::DisplayLayer::_head; l; l = l->next) {
        if (!l->pendingLoad)
            continue;
        l->pendingLoad = 0;
        Mcu::display_layer_arm_shadow_load(l->index);
        Private::DisplayLayerEngine::noteShadowLoadArmed(l->index);
        // beginFrame compares this with the frame counter to see whether the load can have been
        // latched.
        l->presentedFrame = static_cast<std::uint32_t>(Port::currentFrame.load());
    }
    Port::waitingForVsync = true;
    return {0, 0x7FFFFFFF};
}

Screen *MorvayPlatform::availableScreens(unsigned &count)
{
    const DisplayMode &mode = boardVariant().mode;
    // The screen is static, so the returned pointer stays valid between calls; its size is taken
    // from the board variant each time.
    static Screen screen{Size(0, 0), 2, "", 0, Size(-1, -1), Rgba32(0)};
    screen.size = Size(static_cast<std::int16_t>(mode.width), static_cast<std::int16_t>(mode.height));
    count = 1;
    return &screen;
}

int MorvayPlatform::frameBufferingType(ItemLayer *)
{
    // Matches the two buffers of an item layer that endFrame swaps.
    return DoubleBuffering;
}

void MorvayPlatform::waitUntilAsyncReadFinished(const void *begin, const void *)
{
    // Finish first: the GPU may still read the copy being dropped.
    Private::Vexa::finish();
    Private::vexaRotationCache().remove(begin);
}

void MorvayPlatform::flushCachesForAsyncRead(const void *address, unsigned byteCount)
{
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    // Rounds down to the 32-byte cache line. For 40 bytes at 0x80000014 the lines at 0x80000000
    // and 0x80000020 are cleaned, which covers the end at 0x8000003C.
    const std::uintptr_t first = start & ~std::uintptr_t(31);
    const std::int64_t span = static_cast<std::int64_t>(byteCount) + static_cast<std::int64_t>(start - first);
    if (span <= 0)
        return;
    Mcu::data_sync_barrier();
    for (std::uintptr_t line = first; line < start + byteCount; line += 32)
        Mcu::dcache_clean_invalidate_by_address(reinterpret_cast<const void *>(line), 32);
    // The cache work must be complete before the GPU is told to read the memory.
    Mcu::data_sync_barrier();
    Mcu::instruction_sync_barrier();
}

MemoryAllocator *MorvayPlatform::memoryAllocator(MemoryAllocator::AllocationType type)
{
    return boardMemoryAllocator(type);
}

void MorvayPlatform::consoleWrite(char c)
{
    // Output before the UART is ready is dropped instead of waiting forever.
    if (!Mcu::uart_ready())
        return;
    while (!Mcu::uart_transmit_empty()) {
    }
    Mcu::uart_write(c);
    // Also waits until the character has been sent, so the caller is held up for its whole
    // transmission.
    while (!Mcu::uart_transmit_complete()) {
    }
}

} // namespace Oru::Platform
