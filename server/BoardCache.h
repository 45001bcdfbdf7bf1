#pragma once
// The fetch answer of a board, rendered once per board version and shared by every answer that
// sends it. A popular board is fetched far more often than it changes, so the JSON is built
// only after an upload changed it.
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

/// Each board's rendered body at the version it was rendered for, so that a fetch touches no
/// database while the board stays as it was. The version to ask for comes from the store, which
/// keeps it in memory and raises it after every committed change, ours or another process's; a
/// body rendered for an older version is simply not found.
class BoardCache {
 public:
  std::size_t maxBytes = 64 * 1024 * 1024;  ///< bytes kept (bodies, keys, bookkeeping); the cache empties past it

  /// The rendered body of this board at this version, or null.
  std::shared_ptr<const std::string> Find(std::string_view publicKey, std::int64_t version);
  void Store(std::string_view publicKey, std::int64_t version,
             std::shared_ptr<const std::string> body);

 private:
  struct Rendered {
    std::int64_t version = 0;
    std::shared_ptr<const std::string> body;
  };
  static std::size_t Cost(std::string_view publicKey, const Rendered& rendered);

  std::mutex mutex_;
  std::unordered_map<std::string, Rendered> boards_;
  std::size_t bytes_ = 0;
};

}  // namespace skyserver
