/*
 * Checks what a 16-byte BufferedOutput does when it fills: by default the earlier text is dropped,
 * while Overflow::Queue moves it to outgoing data that takeOutgoing hands over and empties.
 */
#include "probeserver/server/output_sinks.h"

#include <gtest/gtest.h>

using quiver::server::BufferedOutput;

namespace {

TEST(BufferedOutputTest, WithoutSocketKeepsOnlyTextAfterTheLastFlush)
{
    BufferedOutput output(16);
    output.write("0123456789");
    output.write("abcdef"); // 10 + 6 reaches the capacity: the first text goes
    EXPECT_EQ(output.text(), "abcdef");
    output.write(std::string(40, 'z'));
    EXPECT_EQ(output.text(), std::string(15, 'z')); // text and terminator fit
}

TEST(BufferedOutputTest, QueuedOutputKeepsEveryByteInOrderForSending)
{
    BufferedOutput output(16, BufferedOutput::Overflow::Queue);
    output.write("0123456789");
    EXPECT_FALSE(output.hasOutgoing());
    output.write("abcdef");
    output.write(std::string(20, 'z'));
    output.write("end");
    // "end" is missing here because its 3 bytes do not fill the buffer; they stay there until
    // flush.
    EXPECT_EQ(output.takeOutgoing(), "0123456789abcdef" + std::string(20, 'z'));
    EXPECT_FALSE(output.hasOutgoing());
    output.flush();
    EXPECT_EQ(output.takeOutgoing(), "end");
    EXPECT_EQ(output.text(), "");
}

} // namespace
