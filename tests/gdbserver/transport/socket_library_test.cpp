/*
 * Checks that a numeric IPv4 host is found in network byte order, that an IPv6-only host is
 * refused, and that error numbers are put into message texts.
 */
#include "gdbserver/session/transport/socket_library.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace gdbstub {
namespace {

// Numeric hosts only, so that no name server is asked.
TEST(Ipv4Lookup, FindsTheIpv4AddressAndRefusesIpv6Only)
{
    in_addr address{};
    ASSERT_EQ(lookup_ipv4("127.0.0.1", &address), Ipv4Lookup::Found);
    EXPECT_EQ(address.s_addr, htonl(INADDR_LOOPBACK));
    in_addr untouched{};
    // A recognisable value shows that a refused lookup leaves the caller's address alone.
    untouched.s_addr = 0x12345678u;
    EXPECT_EQ(lookup_ipv4("::1", &untouched), Ipv4Lookup::NoIpv4);
    EXPECT_EQ(untouched.s_addr, 0x12345678u);
}

TEST(SocketErrorText, PutsTheErrorNumberIn)
{
    EXPECT_EQ(socket_error_text("Cannot open socket: %d\n", 24), "Cannot open socket: 24\n");
    EXPECT_EQ(socket_error_text("connect failed - rc %d", 111), "connect failed - rc 111");
}

} // namespace
} // namespace gdbstub
