#include "sdk/leaderboard/PlayerNameRule.h"

namespace sky::sdk {

namespace {

/// C0 and C1 controls, DEL, and the two Unicode line breaks would let a name break a line in
/// the board's text or in a log.
bool IsNonPrintable(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

/// The space and the Unicode space separators a phone keyboard can type (the control white
/// space is already non-printable): a name padded with them looks like another name.
bool IsSpace(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

}  // namespace

std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& codePoint) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byteAt(pos);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byteAt(pos + i);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) return 0;
  return length;
}

PlayerNameProblem FindPlayerNameProblem(std::string_view name) {
  std::size_t characters = 0;
  char32_t first = 0, last = 0;
  for (std::size_t pos = 0; pos < name.size(); ++characters) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(name, pos, c);
    if (length == 0) return PlayerNameProblem::NotUtf8;
    if (IsNonPrintable(c)) return PlayerNameProblem::ControlCharacter;
    if (characters == 0) first = c;
    last = c;
    pos += length;
  }
  if (characters < 1 || characters > kMaxPlayerNameCharacters) return PlayerNameProblem::Length;
  if (IsSpace(first) || IsSpace(last)) return PlayerNameProblem::EdgeSpace;
  return PlayerNameProblem::None;
}

std::string DescribePlayerNameProblem(PlayerNameProblem problem) {
  switch (problem) {
    case PlayerNameProblem::None: return "";
    case PlayerNameProblem::NotUtf8: return "name is not valid UTF-8";
    case PlayerNameProblem::ControlCharacter: return "name contains a control character";
    case PlayerNameProblem::Length:
      return "name must be 1 to " + std::to_string(kMaxPlayerNameCharacters) + " characters";
    case PlayerNameProblem::EdgeSpace: return "name may not begin or end with a space";
  }
  return "";
}

std::string CheckPlayerName(std::string_view name) { return DescribePlayerNameProblem(FindPlayerNameProblem(name)); }

}  // namespace sky::sdk
