#pragma once
// "http://host[:port][/path][?query]" split into what a request needs. Only plain HTTP: the
// game's back ends talk to skyhop-server, on loopback or behind a TLS-terminating proxy.
#include <optional>
#include <string>
#include <string_view>

namespace sky::sdk {

struct HttpUrl {
  std::string host;          ///< name or IPv4 address
  int port = 80;
  std::string target = "/";  ///< path and query as sent in the request line

  /// Nothing for https, user info, IPv6 literals, a bad port, or spaces and control characters
  /// anywhere (they could split the request line). A fragment is dropped.
  static std::optional<HttpUrl> Parse(std::string_view url);
};

}  // namespace sky::sdk
