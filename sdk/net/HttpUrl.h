#pragma once
// "http://host[:port][/path][?query]" or "https://..." split into what a request needs.
#include <optional>
#include <string>
#include <string_view>

namespace sky::sdk {

struct HttpUrl {
  bool secure = false;       ///< https: TLS with the server's certificate checked
  std::string host;          ///< name or IPv4 address
  int port = 80;             ///< 80 for http and 443 for https unless the URL names one
  std::string target = "/";  ///< path and query as sent in the request line

  /// Nothing for other schemes, user info, IPv6 literals, a bad port, or spaces and control
  /// characters anywhere (they could split the request line). A fragment is dropped.
  static std::optional<HttpUrl> Parse(std::string_view url);

  /// 127.x.x.x or "localhost": a request that never leaves this machine.
  bool IsLoopback() const;
  /// Plain http to another machine: whatever it carries can be read on the way.
  bool IsPlainToAnotherMachine() const { return !secure && !IsLoopback(); }
};

}  // namespace sky::sdk
