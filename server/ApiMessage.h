#pragma once
// The request and answer as the router sees them, free of any HTTP library, so the same routing
// runs behind the HTTP server, in tests and under the fuzzer.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skyserver {

struct ApiRequest {
  std::string method;         ///< "GET", "HEAD", "POST", ...
  std::string path;           ///< URL path after percent-decoding, without the query
  std::string body;
  std::string remoteAddress;  ///< the peer's IP address: the key of the per-address limit
  std::string ifNoneMatch;    ///< the If-None-Match header, empty when absent
};

struct ApiResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  /// A body shared with a cache instead of body (the board's rendered JSON): when set, it is
  /// what is sent, and nothing is copied per request.
  std::shared_ptr<const std::string> sharedBody;
  std::vector<std::pair<std::string, std::string>> headers;

  std::string_view Body() const { return sharedBody ? std::string_view(*sharedBody) : body; }

  const std::string* FindHeader(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return &value;
    }
    return nullptr;
  }
};

}  // namespace skyserver
