// The console UART: what the port writes goes to standard output and is kept
// for tests.
#include <cstdio>
#include <string>

#include "standins/mcu/mcu_board.h"
#include "standins/mcu/mcu_state.h"
#include "standins/mcu/sim.h"

namespace {

struct Uart {
    bool ready = false;
    std::string text;
};

Uart &uart()
{
    static Uart u;
    return u;
}

} // namespace

namespace Mcu {

void uart_init(std::uint32_t baud)
{
    uart().ready = true;
    Detail::record("uart %u 8N1", unsigned(baud));
}

bool uart_ready()
{
    return uart().ready;
}
bool uart_transmit_empty()
{
    return true;
}
void uart_write(char c)
{
    if (uart().ready) {
        uart().text += c;
        std::fputc(c, stdout);
        if (c == '\n')
            std::fflush(stdout);
    }
}
bool uart_transmit_complete()
{
    return true;
}

namespace Detail {

void resetUart()
{
    uart() = Uart{};
}

} // namespace Detail

} // namespace Mcu

namespace McuSim {

const std::string &uartOutput()
{
    return uart().text;
}

} // namespace McuSim
