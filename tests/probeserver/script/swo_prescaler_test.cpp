// The SWO rate search: the probe offers 9 MHz / i; rates that divide the core
// clock exactly are passed over.
#include "probeserver/script/probe_commands.h"

#include <gtest/gtest.h>

namespace quiver::script {
namespace {

TEST(SwoPrescalerSearchTest, FirstRateWithinToleranceThatDoesNotDivideTheClock)
{
    struct Case {
        std::int32_t clock;
        std::int32_t baud;
        std::int32_t prescaler;
    };
    const Case cases[] = {
        {72'000'000, 1'285'714, 56}, // 9, 4.5, 3, 2.25, 1.8 and 1.5 MHz divide 72 MHz
        {48'000'000, 2'285'714, 21}, // 9 and 4.5 MHz miss by more than 3 %, 3 MHz divides; 2.25 MHz is met
        {8'000'000, 1'142'857, 7},   // below 9 MHz the search starts at i = 2 and ends at i = 8
        {1'000, 1'000, 1},           // i would be 9,000: no prescaler is ever found
        {0, 0, 1},
    };
    for (const Case &c : cases) {
        const SwoPrescale result = swo_prescaler_search(c.clock);
        EXPECT_EQ(result.baud, c.baud) << c.clock;
        EXPECT_EQ(result.prescaler, c.prescaler) << c.clock;
    }
}

} // namespace
} // namespace quiver::script
