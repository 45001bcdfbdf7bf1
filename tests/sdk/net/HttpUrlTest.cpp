/*
 * Checks how HttpUrl::Parse splits a URL into host, port, request target and secure flag, which
 * inputs it refuses, and how a parsed URL tells loopback hosts from other machines. Each test
 * walks a table and prints the URL of a failing row. Only strings are parsed here, so no server is
 * needed.
 */
#include "sdk/net/HttpUrl.h"

#include <gtest/gtest.h>

namespace sky::sdk {
namespace {

TEST(HttpUrlTest, SplitsHttpAndHttpsUrls) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* target;
    bool secure = false;
  };
  // A missing port becomes 80 or 443 by scheme, a missing path becomes "/", and a fragment is
  // dropped. The scheme may be in any case, while the host keeps its spelling. Rows that leave out
  // the last field expect secure to be false.
  const Case cases[] = {
      {"https://board.example.org/v1", "board.example.org", 443, "/v1", true},
      {"HTTPS://localhost:8443", "localhost", 8443, "/", true},
      {"http://127.0.0.1:8080/v1/events", "127.0.0.1", 8080, "/v1/events"},
      {"http://localhost/", "localhost", 80, "/"},
      {"http://localhost", "localhost", 80, "/"},
      {"HTTP://Example.org:1/a/b?c=d&e", "Example.org", 1, "/a/b?c=d&e"},
      {"http://host?x=1", "host", 80, "/?x=1"},
      {"http://host:65535/p#fragment", "host", 65535, "/p"},
      {"http://my-host_1.local:81/%20x", "my-host_1.local", 81, "/%20x"},
  };
  for (const Case& c : cases) {
    const auto url = HttpUrl::Parse(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(url->host, c.host) << c.url;
    EXPECT_EQ(url->port, c.port) << c.url;
    EXPECT_EQ(url->target, c.target) << c.url;
    EXPECT_EQ(url->secure, c.secure) << c.url;
  }
}

TEST(HttpUrlTest, OnlyPlainHttpToAnotherMachineCanBeReadOnTheWay) {
  struct Case {
    const char* url;
    bool plainToAnotherMachine;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", false}, {"http://127.10.0.3/", false},   {"http://localhost", false},
      {"https://10.0.0.7", false},      {"https://game.example.org", false}, {"http://10.0.0.7", true},
      {"http://game.example.org", true}, {"http://127.0.0.1.example.org", true}, {"http://localhost.example", true},
  };
  // The result of Parse is dereferenced unchecked, so a row added here must hold a URL that Parse
  // accepts.
  for (const Case& c : cases) EXPECT_EQ(HttpUrl::Parse(c.url)->IsPlainToAnotherMachine(), c.plainToAnotherMachine) << c.url;
}

TEST(HttpUrlTest, RefusesWhatItCannotSendSafely) {
  // Ports run from 1 to 65535, so 0 and 65536 both fail. A space or line break in the target would
  // break up the request line.
  for (const char* url : {"https:/host/", "https://", "ftp://host/", "host:80/", "http://", "http:///path",
                          "http://host:/", "http://host:0/", "http://host:65536/",
                          "http://host:8o/", "http://user@host/", "http://[::1]:80/",
                          "http://host/a b", "http://host/a\r\nX: y", "http://host/\x7f", ""}) {
    EXPECT_FALSE(HttpUrl::Parse(url).has_value()) << url;
  }
}

}  // namespace
}  // namespace sky::sdk
