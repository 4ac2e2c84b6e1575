// The addresses verify does not contact unless told: loopback, private,
// link-local, multicast and unspecified, IPv4-mapped ones by their IPv4.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/host/board_probe.h"

namespace {

bool Internal(const char* text) {
  uint8_t bytes[16];
  int family = std::string_view(text).find(':') == std::string_view::npos ? AF_INET : AF_INET6;
  EXPECT_EQ(inet_pton(family, text, bytes), 1) << text;
  return IsInternalAddress(family, bytes);
}

TEST(BoardProbe, InternalAddresses) {
  const char* internal[] = {"127.0.0.1",   "127.255.255.254", "10.0.0.1",    "172.16.0.1",
                            "172.31.255.255", "192.168.1.1", "169.254.0.1", "100.64.0.1",
                            "100.127.255.255", "0.0.0.0",    "0.1.2.3",     "224.0.0.1",
                            "239.255.255.250", "255.255.255.255", "::1",    "::",
                            "fe80::1",     "febf::1",         "fc00::1",     "fdff::1",
                            "ff02::1",     "fec0::1",         "::ffff:10.0.0.1",
                            "::ffff:127.0.0.1"};
  const char* external[] = {"8.8.8.8",     "172.15.255.255", "172.32.0.1", "192.169.0.1",
                            "100.63.255.255", "100.128.0.1", "169.253.0.1", "223.255.255.255",
                            "11.0.0.1",    "2001:db8::1",    "2a00:1450::1", "fe7f::1",
                            "::2",         "::ffff:8.8.8.8"};
  for (const char* a : internal) EXPECT_TRUE(Internal(a)) << a;
  for (const char* a : external) EXPECT_FALSE(Internal(a)) << a;
}

}  // namespace
