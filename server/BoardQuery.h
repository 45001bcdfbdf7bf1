#pragma once
// What a board fetch asks for, read from the request's query:
//   (none)                     every entry (small boards)
//   top=N                      the N best entries, 1 <= N <= kMaxTop
//   top=N&around=NAME          the same, then NAME's own entry with its rank when it ranks
//                              below them (nothing more when NAME has no entry, or is
//                              not a name the board could hold)
// NAME is the player's user name, percent-encoded UTF-8 ('+' reads as a space). A name is
// already public on the board, so asking for it reveals nothing, unlike anything made from the
// device secret; and it is what the game marks its own row by.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace skyserver {

struct BoardQuery {
  static constexpr std::size_t kMaxTop = 100;

  bool whole = true;     ///< no query: every entry
  std::size_t top = 0;   ///< entries from the best, when not whole
  std::string around;    ///< in normalisation form C; empty = no own entry asked for

  /// Names this shape within a board, for the cache of rendered answers.
  std::string CacheKey() const;
};

/// The query, or the reason it is refused (400).
std::variant<BoardQuery, std::string> ParseBoardQuery(std::string_view query);

}  // namespace skyserver
