#pragma once
// An HTTP answer as the SDK's network back ends read it, whichever transport fetched it (the
// native blocking client or the browser's fetch).
#include <string>
#include <string_view>
#include <vector>

namespace sky::sdk {

struct HttpHeader {
  std::string name;
  std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

struct HttpResult {
  bool ok = false;      ///< a complete answer arrived, whatever its status
  int status = 0;       ///< the HTTP status; 0 when ok is false
  std::string body;     ///< the answer's body (never more than maxResponseBytes)
  HttpHeaders headers;  ///< the answer's headers in arrival order
  std::string error;    ///< why, when ok is false: bad URL, connect, timeout, too large...

  /// ok and a 2xx status.
  bool IsSuccess() const { return ok && status >= 200 && status < 300; }
  /// The first header of that name, compared without regard to case; null when absent.
  const std::string* FindHeader(std::string_view name) const;
};

}  // namespace sky::sdk
