#pragma once
// Sizes one HTTP request may have; beyond them the server answers 413 or 431 without reading on.
#include <cstddef>
#include <cstdint>

#include "server/Validation.h"

namespace skyserver {

struct HttpLimits {
  std::uint32_t maxHeaderBytes = 16 * 1024;  ///< request line and every header field together
  std::size_t maxHeaderFields = 100;         ///< header fields of one request
  std::uint64_t maxBodyBytes = kMaxBodyBytes;
  /// An upload (POST /v1/leaderboards/{key}/entries) carries its run's recording, so its body
  /// may be this large; it still has to arrive within the body deadline.
  std::uint64_t maxUploadBodyBytes = kMaxUploadBodyBytes;
};

}  // namespace skyserver
