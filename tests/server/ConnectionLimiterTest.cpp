#include "server/ConnectionLimiter.h"

#include <gtest/gtest.h>

#include <vector>

namespace skyserver {
namespace {

using boost::asio::ip::make_address;

TEST(ConnectionLimiterTest, AddressesAreCountedPerIpv4AddressOrIpv6Network) {
  struct Case {
    const char* address;
    const char* key;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"::ffff:192.0.2.7", "192.0.2.7"},  // an IPv4 client on a dual-stack socket
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConnectionLimiter::AddressKey(make_address(c.address)), c.key) << c.address;
  }
}

TEST(ConnectionLimiterTest, CapsPerAddressAndInTotalAndGivesPlacesBack) {
  ConnectionLimiter limiter(/*maxTotal=*/5, /*maxPerAddress=*/2, {"10.0.0.9"});
  std::vector<Admission> open;
  open.push_back(limiter.TryAdmit(make_address("10.0.0.1")));
  open.push_back(limiter.TryAdmit(make_address("10.0.0.1")));
  EXPECT_FALSE(limiter.TryAdmit(make_address("10.0.0.1")));
  // Another address of the same IPv6 network shares its cap.
  open.push_back(limiter.TryAdmit(make_address("2001:db8::1")));
  open.push_back(limiter.TryAdmit(make_address("2001:db8::2")));
  EXPECT_FALSE(limiter.TryAdmit(make_address("2001:db8::3")));
  // A trusted proxy is only held to the total.
  open.push_back(limiter.TryAdmit(make_address("10.0.0.9")));
  for (const Admission& admission : open) EXPECT_TRUE(admission);
  EXPECT_EQ(limiter.open(), 5u);
  EXPECT_FALSE(limiter.TryAdmit(make_address("10.0.0.2")));  // the total is full

  open.erase(open.begin());  // one of 10.0.0.1's connections closes
  EXPECT_EQ(limiter.open(), 4u);
  EXPECT_TRUE(limiter.TryAdmit(make_address("10.0.0.1")));  // taken and given back at once
  EXPECT_EQ(limiter.open(), 4u);
  open.clear();
  EXPECT_EQ(limiter.open(), 0u);
}

}  // namespace
}  // namespace skyserver
