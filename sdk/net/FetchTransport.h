#pragma once
// HTTP for the browser build: requests go through the page's fetch and complete later, from the
// browser's event loop, on the one thread there is. The SDK's back ends post what they learn to
// the scene's main-thread queue, so game code still sees answers at the start of a frame.
//
// A relative URL ("/v1/...") goes to the page's own origin; the browser adds cookies for no one
// (credentials are omitted) and enforces its cross-origin rules on anything else.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "sdk/net/HttpResult.h"

namespace sky::sdk {

class FetchTransport {
 public:
  using Done = std::function<void(HttpResult)>;

  int timeoutMs = 10000;                   ///< ms for the whole request, answer included
  std::size_t maxResponseBytes = 1 << 20;  ///< bytes: a longer answer fails

  /// GET the URL with the extra request headers; `done` runs once, never inside this call.
  void Get(std::string_view url, const HttpHeaders& headers, Done done) const;
  /// POST a JSON body (Content-Type: application/json).
  void PostJson(std::string_view url, std::string_view body, const HttpHeaders& headers, Done done) const;

  /// The browser's idea of whether there is a network at all (navigator.onLine).
  static bool BrowserOnline();

 private:
  void Send(const char* method, std::string_view url, std::string_view body, const HttpHeaders& headers,
            Done done) const;
};

}  // namespace sky::sdk
