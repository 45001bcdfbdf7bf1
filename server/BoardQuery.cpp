/*
 * Turns the query string of a board fetch into a BoardQuery, or into a message saying what is
 * wrong with it. ParseBoardQuery walks the pairs from left to right, decodes each value and stops
 * at the first error. CacheKey turns the parsed result back into text, so queries that differ in
 * order or escaping share one key.
 */
#include "server/BoardQuery.h"

#include <charconv>
#include <optional>

#include "server/NameFolding.h"
#include "server/Validation.h"

namespace skyserver {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Form decoding: %XX and '+' for a space; nothing for a broken escape.
std::optional<std::string> DecodeComponent(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded.push_back(' ');
    } else if (text[i] != '%') {
      decoded.push_back(text[i]);
    } else {
      // Two characters must follow the percent sign: %4 is refused, while %41 gives 4 * 16 + 1 =
      // 65, the letter A.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    }
  }
  return decoded;
}

}  // namespace

std::string BoardQuery::CacheKey() const {
  if (whole) return {};
  // The number holds no &, so a name containing one cannot make two different queries share a key.
  return "top=" + std::to_string(top) + "&around=" + around;
}

std::variant<BoardQuery, std::string> ParseBoardQuery(std::string_view query) {
  BoardQuery parsed;
  if (query.empty()) return parsed;
  bool sawTop = false;
  bool sawAround = false;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Doubled or trailing & signs are skipped.
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    const std::string_view key = pair.substr(0, equals);
    const std::string_view rawValue =
        equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    const std::optional<std::string> value = DecodeComponent(rawValue);
    if (!value) return std::string("bad percent escape in the query");
    // A repeated key fails the saw flag and falls through to the last branch. Keys are compared
    // undecoded, so an escaped spelling of top is unknown.
    if (key == "top" && !sawTop) {
      sawTop = true;
      std::size_t top = 0;
      // from_chars takes no sign or leading space and reports overflow; the end check refuses
      // trailing text such as 10x.
      const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), top);
      if (error != std::errc() || end != value->data() + value->size() || top < 1 ||
          top > BoardQuery::kMaxTop) {
        return "top must be a whole number from 1 to " + std::to_string(BoardQuery::kMaxTop);
      }
      parsed.top = top;
    } else if (key == "around" && !sawAround) {
      sawAround = true;
      // A name the board cannot hold simply has no entry: the player's own name may be one
      // whose upload was refused, and their board must still fill.
      if (CheckUserName(*value).empty()) parsed.around = NormalizeName(*value);
    } else {
      return "unknown or repeated query parameter (top and around are known)";
    }
  }
  // Reached by around alone, and by a query made up of & signs.
  if (!sawTop) return std::string("a query needs top");
  parsed.whole = false;
  return parsed;
}

}  // namespace skyserver
