// The one player-name rule of the panel, the back ends and the server.
#include "sdk/leaderboard/PlayerNameRule.h"

#include <gtest/gtest.h>

#include <string>

namespace sky::sdk {
namespace {

// Builds a name of a known number of code points from one multi-byte sequence, which std::string's
// fill constructor cannot do because it repeats a single char.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(PlayerNameRuleTest, CountsCharactersAndRefusesControlsBadUtf8AndSpacesAtTheEdges) {
  using P = PlayerNameProblem;
  struct Case {
    std::string name;
    PlayerNameProblem problem;
    const char* why;
  };
  // The limit counts code points, not bytes: 32 two-byte characters pass at 64 bytes and the 33rd
  // fails. The ideographic space is a literal of its own because a hex escape would swallow the
  // "a" of "ann" as another digit. The NUL row gives its length, since a plain C string would end
  // at the NUL.
  const Case cases[] = {
      {"Ana", P::None, "plain"},
      {"ann x", P::None, "a space inside"},
      {std::string(32, 'x'), P::None, "32 ASCII"},
      {std::string(33, 'x'), P::Length, "33 ASCII"},
      {"", P::Length, "empty"},
      {Repeat("\xC3\xA9", 32), P::None, "32 two-byte code points (64 bytes)"},
      {Repeat("\xC3\xA9", 33), P::Length, "33 two-byte code points"},
      {Repeat("\xF0\x9F\x98\x80", 32), P::None, "32 emoji (128 bytes)"},
      {" ", P::EdgeSpace, "one space"},
      {" ann", P::EdgeSpace, "leading space"},
      {"ann ", P::EdgeSpace, "trailing space"},
      {"ann\xC2\xA0", P::EdgeSpace, "trailing no-break space"},
      {"\xE3\x80\x80" "ann", P::EdgeSpace, "leading ideographic space"},
      {"ann\xE2\x80\x8B", P::EdgeSpace, "trailing zero-width space"},
      {"ann\tx", P::ControlCharacter, "tab"},
      {"a\nb", P::ControlCharacter, "line feed"},
      {std::string("a\0b", 3), P::ControlCharacter, "NUL"},
      {"a\x7F", P::ControlCharacter, "DEL"},
      {"a\xC2\x85", P::ControlCharacter, "C1 control U+0085"},
      {"a\xE2\x80\xA8", P::ControlCharacter, "line separator U+2028"},
      {"a\xFF", P::NotUtf8, "byte that never starts UTF-8"},
      {"\xC0\xAF", P::NotUtf8, "overlong slash"},
      {"\xED\xA0\x80", P::NotUtf8, "surrogate"},
      {"\xF4\x90\x80\x80", P::NotUtf8, "above U+10FFFF"},
      {"ab\xE2\x82", P::NotUtf8, "cut-off sequence"},
  };
  // Both functions run over the same table, so the message has to be empty exactly where the
  // problem is None.
  for (const Case& c : cases) {
    EXPECT_EQ(FindPlayerNameProblem(c.name), c.problem) << c.why;
    EXPECT_EQ(CheckPlayerName(c.name).empty(), c.problem == P::None) << c.why;
  }
  // These texts are compared whole, so a change of wording in the rule has to be made here too.
  EXPECT_EQ(CheckPlayerName(std::string(33, 'x')), "name must be 1 to 32 characters");
  EXPECT_EQ(CheckPlayerName("ann "), "name may not begin or end with a space");
  EXPECT_EQ(CheckPlayerName("ann\tx"), "name contains a control character");
}

}  // namespace
}  // namespace sky::sdk
