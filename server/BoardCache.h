#pragma once
// The fetch answer of a board, rendered once per board version. A popular board is fetched far
// more often than it changes, so the JSON is built only after an upload changed it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/LeaderboardStore.h"

namespace skyserver {

/// JSON array of {"name", "score", "date", "rank"}; date as "2024-05-01T12:34:56Z".
std::string RenderBoardJson(const BoardSnapshot& snapshot);
/// ms since 1970 as ISO-8601 UTC with whole seconds.
std::string FormatUtcIso8601(std::int64_t ms);

class BoardCache {
 public:
  std::size_t maxBytes = 64 * 1024 * 1024;  ///< bytes of JSON kept; the cache empties past it

  /// The rendered body of this board at this version, or null.
  std::shared_ptr<const std::string> Find(std::string_view publicKey, std::int64_t version);
  void Store(std::string_view publicKey, std::int64_t version,
             std::shared_ptr<const std::string> body);

 private:
  struct Rendered {
    std::int64_t version = 0;
    std::shared_ptr<const std::string> body;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Rendered> boards_;
  std::size_t bytes_ = 0;
};

}  // namespace skyserver
