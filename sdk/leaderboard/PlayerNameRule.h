#pragma once
// The one rule for a leaderboard player name, shared by the game's name panel, its leaderboard
// back ends and skyhop-server, so that the panel never stores a name the service would refuse.
// Plain functions with no dependencies: the server and the fuzz targets link this file alone.
#include <cstddef>
#include <string>
#include <string_view>

namespace sky::sdk {

/// A name has 1 to this many characters (Unicode code points).
inline constexpr std::size_t kMaxPlayerNameCharacters = 32;

/// What is wrong with a name, the first problem found in the order listed.
enum class PlayerNameProblem {
  None,
  NotUtf8,           ///< the bytes are not valid UTF-8
  ControlCharacter,  ///< a control character or a line break
  Length,            ///< fewer than 1 or more than 32 characters
  EdgeSpace,         ///< begins or ends with a space (any white space a keyboard can type)
};

/// A name is valid UTF-8 of 1 to 32 characters, all printable, that neither begins nor ends
/// with a space.
PlayerNameProblem FindPlayerNameProblem(std::string_view name);
/// The problem as one short sentence in lower case, starting with "name"; empty for None.
std::string DescribePlayerNameProblem(PlayerNameProblem problem);
/// Why the leaderboard refuses `name` as a player name, or an empty string when it takes it.
std::string CheckPlayerName(std::string_view name);

/// Length of the valid UTF-8 sequence at text[pos] with its code point in `codePoint`, or 0
/// when the bytes there are not valid UTF-8 (overlong forms, surrogates and values above
/// U+10FFFF are invalid).
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& codePoint);

}  // namespace sky::sdk
