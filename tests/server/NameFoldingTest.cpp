// Names on the way in: composed (NFC), and look-alikes meeting on one skeleton, over real HTTP
// where the router takes part (409 for a look-alike, 429 for too many new names per address).
#include "server/NameFolding.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/server/TestServer.h"

namespace skyserver {
namespace {

using test::TestServer;
using Json = nlohmann::json;

// Names are checked at two levels: NormalizeName and NameSkeleton are called directly, then a
// TestServer shows their effect on uploads over HTTP. The normalized form is what gets stored and
// shown, while skeletons serve only to decide whether two names look alike. The last test adds the
// limit on new names for one address, which must not hold back players already on the board.
TEST(NameFoldingTest, DecomposedFormsComposeAndOtherTextStaysAsItIs) {
  EXPECT_EQ(NormalizeName("Zoe\xCC\x81"), "Zo\xC3\xA9");  // e + combining acute -> é
  // A name that is already composed passes through unchanged, so normalizing twice does no harm.
  EXPECT_EQ(NormalizeName("Zo\xC3\xA9"), "Zo\xC3\xA9");
  EXPECT_EQ(NormalizeName("Ana"), "Ana");
  EXPECT_EQ(NormalizeName("J\xC3\xBCrgen \xF0\x9F\x9A\x80"), "J\xC3\xBCrgen \xF0\x9F\x9A\x80");
}

TEST(NameFoldingTest, LookAlikesShareASkeletonAndOtherNamesDoNot) {
  struct Case {
    const char* why;
    std::string a;
    std::string b;
    bool same;
  };
  // The false cases guard against folding too much: a doubled letter, an accent or another digit
  // must still make a different name, although the digit one does fold to a small L.
  const Case cases[] = {
      {"letter case", "Ana", "aNA", true},
      {"trailing and inner white space", "Ana", " A na\xC2\xA0", true},
      {"zero-width space and joiner", "Ana", "A\u200Bn\u200Da", true},
      {"soft hyphen", "Ana", "An\u00ADa", true},
      {"Cyrillic letters", "Ana", "\u0410n\u0430", true},
      {"Greek capital omicron for O", "Otto", "\u039Ftto", true},
      {"digit one for small L", "lol", "1o1", true},
      {"decomposed accent", "Zo\xC3\xA9", "Zoe\xCC\x81", true},
      {"fullwidth letters", "Ana", "\uFF21\uFF4E\uFF41", true},
      {"a different letter", "Ana", "Anna", false},
      {"an accent is not nothing", "Zoe", "Zo\xC3\xA9", false},
      {"another number", "Runner1", "Runner2", false},
  };
  for (const Case& c : cases) {
    // Skeletons are compared only with each other, so their exact form can change without touching
    // this test.
    EXPECT_EQ(NameSkeleton(c.a) == NameSkeleton(c.b), c.same) << c.why;
  }
}

TEST(NameFoldingHttpTest, ANameIsStoredComposedAndALookAlikeOfAnotherDeviceGets409) {
  TestServer server;
  const auto created = server.Upload("Zoe\xCC\x81", 120, "device-zoe-0123456789");
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(Json::parse(created.body)["name"], "Zo\xC3\xA9");
  const Json board = Json::parse(server.client.Get(server.EntriesUrl()).body);
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0]["name"], "Zo\xC3\xA9");
  // The same device with the other form is the same name.
  EXPECT_EQ(Json::parse(server.Upload("Zo\xC3\xA9", 100, "device-zoe-0123456789").body)["outcome"],
            "improved");

  // The three differ by letter case, by a Cyrillic o and by a zero-width space. Their score of 1
  // would beat 100, so only the name can be the reason for the 409.
  for (const std::string& lookAlike : {std::string("zo\xC3\xA9"), std::string("Z\u043E\xC3\xA9"),
                                       std::string("Zo\u200B\xC3\xA9")}) {
    const auto taken = server.Upload(lookAlike, 1, "device-other-0123456789");
    EXPECT_EQ(taken.status, 409) << lookAlike;
    EXPECT_NE(Json::parse(taken.body)["error"].get<std::string>().find("looks like"),
              std::string::npos);
  }
  EXPECT_EQ(Json::parse(server.client.Get(server.EntriesUrl()).body).size(), 1u);
}

TEST(NameFoldingHttpTest, NewNamesPerAddressAreLimitedButKnownNamesStillUpload) {
  ServerSettings settings = TestServer::DefaultSettings();
  // Set before the server is built from these settings. Three new names pass, player0 to player2,
  // and the fourth is refused.
  settings.router.newNamesPerAddress = {0.001, 3};
  TestServer server(settings);
  for (int i = 0; i < 3; ++i) {
    const std::string name = "player" + std::to_string(i);
    // Every name comes from a different device, so what they use up together is the allowance of
    // their shared address.
    ASSERT_EQ(server.Upload(name, 100, "device-" + std::to_string(i) + "-0123456789").status, 200);
  }
  const auto flooded = server.Upload("junk", 100, "device-junk-0123456789");
  EXPECT_EQ(flooded.status, 429);
  EXPECT_NE(flooded.body.find("new names"), std::string::npos) << flooded.body;
  const auto retry = flooded.FindHeader("Retry-After");
  ASSERT_NE(retry, nullptr);
  // A wait of zero would invite the client to retry at once.
  EXPECT_GE(std::stoi(*retry), 1);
  // A player who already has a name is not held back by the flood.
  EXPECT_EQ(server.Upload("player1", 90, "device-1-0123456789").status, 200);
  // The refused name left no row, and player1's better score replaced its old one.
  EXPECT_EQ(Json::parse(server.client.Get(server.EntriesUrl()).body).size(), 3u);
}

}  // namespace
}  // namespace skyserver
