#pragma once
// A small blocking HTTP and HTTPS client for the SDK's network back ends. Each call opens its
// own connection, so one transport may be used from several worker threads at once; it never
// runs on the main thread's frame (the back ends call it from a worker and post the result back).
// An https URL is only ever sent over TLS to a server whose certificate chains to a trusted CA
// and names the URL's host; a server that fails the check fails the request, with no second try
// over plain http.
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
  /// PEM file of the CAs an https server's certificate must chain to; "" = the system's store.
  std::string caFile;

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
