#pragma once
// A small blocking HTTP client for the SDK's network back ends. Each call opens its own
// connection, so one transport may be used from several worker threads at once; it never runs
// on the main thread's frame (the back ends call it from a worker and post the result back).
#include <cstddef>
#include <string_view>

#include "sdk/net/HttpResult.h"

namespace sky::sdk {

class HttpTransport {
 public:
  int connectTimeoutMs = 3000;             ///< ms to establish the connection
  int readTimeoutMs = 10000;               ///< ms without any byte from the server
  int writeTimeoutMs = 10000;              ///< ms the server may stall taking the request
  std::size_t maxResponseBytes = 1 << 20;  ///< bytes: a longer answer is cut off and fails

  /// GET the URL with the extra request headers.
  HttpResult Get(std::string_view url, const HttpHeaders& headers = {}) const;
  /// POST a JSON body (Content-Type: application/json) with the extra request headers.
  HttpResult PostJson(std::string_view url, std::string_view body,
                      const HttpHeaders& headers = {}) const;

 private:
  HttpResult Send(const char* method, std::string_view url, std::string_view body,
                  const HttpHeaders& headers) const;
};

}  // namespace sky::sdk
