// A board cut to its best entries and the asking player's own one, over real HTTP: the answer's
// shape, the player's rank below the cut, a player without an entry, the tags of each shape,
// and the whole list still served.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/server/TestServer.h"

namespace skyserver {
namespace {

using test::TestServer;
using Json = nlohmann::json;

std::string Device(int i) { return "device-" + std::to_string(i) + "-0123456789abcdef"; }
std::string Player(int i) { return "player " + std::to_string(i); }

/// 25 players, player i with the score 100 + i, so player i ranks i + 1.
class BoardTopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 25; ++i) ASSERT_EQ(server.Upload(Player(i), 100 + i, Device(i)).status, 200) << i;
  }
  Json Fetch(const std::string& query, int expectedStatus = 200) {
    const auto answer = server.client.Get(server.EntriesUrl() + query);
    EXPECT_EQ(answer.status, expectedStatus) << query << ": " << answer.body;
    return Json::parse(answer.body, nullptr, false);
  }
  static std::vector<int> Ranks(const Json& board) {
    std::vector<int> ranks;
    for (const Json& entry : board) ranks.push_back(entry["rank"]);
    return ranks;
  }

  TestServer server;
};

TEST_F(BoardTopTest, TheBestRowsThenTheAskingPlayersOwnEntryWithItsRank) {
  const Json top = Fetch("?top=10");
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(Ranks(top), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(top[0]["name"], Player(0));
  EXPECT_EQ(top[9]["score"], 109);
  EXPECT_TRUE(top[9]["date"].is_string());

  // Ranked 17th: the ten best, then the player's own entry (a space is %20 or '+').
  for (const std::string query : {"?top=10&around=player%2016", "?around=player+16&top=10"}) {
    const Json around = Fetch(query);
    ASSERT_EQ(around.size(), 11u) << query;
    EXPECT_EQ(around[10], (Json{{"name", Player(16)}, {"score", 116}, {"date", around[10]["date"]}, {"rank", 17}}));
  }
  // Within the cut the player is not listed twice; the last of the board ranks 25th.
  EXPECT_EQ(Fetch("?top=10&around=player%209").size(), 10u);
  EXPECT_EQ(Ranks(Fetch("?top=3&around=player%2024")), (std::vector<int>{1, 2, 3, 25}));
  // Equal scores rank by the earlier date: a later 116 comes after player 16.
  ASSERT_EQ(server.Upload("late", 116, Device(99)).status, 200);
  EXPECT_EQ(Fetch("?top=2&around=late")[2]["rank"], 18);
  EXPECT_EQ(Fetch("?top=2&around=player%2017")[2]["rank"], 19);
  // More rows than entries: every entry.
  EXPECT_EQ(Fetch("?top=100").size(), 26u);
}

TEST_F(BoardTopTest, APlayerWithoutAnEntryGetsTheBestRowsOnly) {
  const Json expected = Fetch("?top=10");
  EXPECT_EQ(Fetch("?top=10&around=nobody"), expected);
  // Names the board cannot hold have no entry either, rather than failing the player's board.
  EXPECT_EQ(Fetch("?top=10&around=" + std::string(40, 'x')), expected);
  EXPECT_EQ(Fetch("?top=10&around="), expected);
  // Looked up as uploads store names: a decomposed u-umlaut finds the composed one.
  ASSERT_EQ(server.Upload("J\xC3\xBCrgen", 500, Device(50)).status, 200);
  EXPECT_EQ(Fetch("?top=1&around=Ju%CC%88rgen")[1]["rank"], 26);
  // A board nobody uploaded to.
  EXPECT_EQ(Json::parse(server.client.Get(server.EntriesUrl(test::Key('c')) + "?top=10&around=x").body), Json::array());
}

TEST_F(BoardTopTest, QueriesTheServerDoesNotKnowAreRefused) {
  for (const std::string query : {"?top=0", "?top=101", "?top=-1", "?top=ten", "?top=10x", "?around=x", "?top=1&top=2",
                                  "?top=10&page=2", "?top=10&around=%zz", "?top=10&around=%4"}) {
    const Json error = Fetch(query, 400);
    EXPECT_TRUE(error.contains("error")) << query;
  }
}

TEST_F(BoardTopTest, EachShapeRevalidatesUntilTheBoardChanges) {
  const std::string url = server.EntriesUrl() + "?top=10&around=player%2016";
  const auto first = server.client.Get(url);
  ASSERT_NE(first.FindHeader("ETag"), nullptr);
  const std::string etag = *first.FindHeader("ETag");
  EXPECT_EQ(server.client.Get(url, {{"If-None-Match", etag}}).status, 304);
  // A change below the cut that moves nobody shown: still a new board, a new tag.
  ASSERT_EQ(server.Upload(Player(20), 99, Device(20)).status, 200);
  const auto changed = server.client.Get(url, {{"If-None-Match", etag}});
  ASSERT_EQ(changed.status, 200);
  ASSERT_NE(changed.FindHeader("ETag"), nullptr);
  EXPECT_NE(*changed.FindHeader("ETag"), etag);
  const Json board = Json::parse(changed.body);
  EXPECT_EQ(board[0]["name"], Player(20));
  EXPECT_EQ(board[10]["rank"], 18) << "player 16 moved down one";
  // Two shapes at one version are rendered apart, never one served for the other.
  EXPECT_EQ(Fetch("?top=10&around=player%2016").size(), 11u);
  EXPECT_EQ(Fetch("?top=10").size(), 10u);
  EXPECT_EQ(Fetch("?top=10&around=player%2024")[10]["name"], Player(24));
}

TEST_F(BoardTopTest, TheWholeListStaysAvailable) {
  const Json whole = Fetch("");
  ASSERT_EQ(whole.size(), 25u);
  EXPECT_EQ(whole[24]["rank"], 25);
  Json firstTen = Json::array();
  for (int i = 0; i < 10; ++i) firstTen.push_back(whole[i]);
  EXPECT_EQ(Fetch("?top=10"), firstTen);
}

}  // namespace
}  // namespace skyserver
