#pragma once
// The fetch answer of a board, rendered once per board version and shared by every answer that
// sends it. A popular board is fetched far more often than it changes, so the JSON is built
// only after an upload changed it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/LeaderboardStore.h"

namespace skyserver {

/// JSON array of {"name", "score", "date", "rank"}; date as "2024-05-01T12:34:56Z".
std::string RenderBoardJson(const BoardSnapshot& snapshot);
/// ms since 1970 as ISO-8601 UTC with whole seconds.
std::string FormatUtcIso8601(std::int64_t ms);

/// The current version of each board and its rendered body, kept in memory so that a fetch
/// and a revalidation (304) touch no database. The router forgets a board when an upload
/// changed it; a board is also checked against the store after recheckAfter, so a change
/// made by another process (an operator's tool on the same file) shows within that time.
class BoardCache {
 public:
  using Clock = std::chrono::steady_clock;

  std::size_t maxBytes = 64 * 1024 * 1024;  ///< bytes kept (bodies, keys, bookkeeping); the cache empties past it
  Clock::duration recheckAfter = std::chrono::seconds(1);

  struct Rendered {
    std::int64_t version = 0;
    std::shared_ptr<const std::string> body;
  };

  struct Known {
    Rendered rendered;
    bool fresh = false;  ///< false: due for a check of its version against the store
  };
  /// The board as last rendered, or nothing when it is not known.
  std::optional<Known> Find(std::string_view publicKey, Clock::time_point now);
  /// Taken before reading the store; Store compares it to see whether a change came between.
  std::uint64_t LoadTicket();
  /// Keeps what a load read, unless the board was forgotten since the ticket was taken.
  void Store(std::string_view publicKey, std::uint64_t ticket, Rendered rendered,
             Clock::time_point now);
  /// Called after every committed change of the board.
  void Forget(std::string_view publicKey);

 private:
  struct Slot {
    Rendered rendered;
    Clock::time_point checked;
  };
  static std::size_t Cost(std::string_view publicKey, const Rendered& rendered);

  std::mutex mutex_;
  std::unordered_map<std::string, Slot> boards_;
  /// Bumped by every Forget; a load that started before a Forget must not store its result.
  std::uint64_t changes_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace skyserver
