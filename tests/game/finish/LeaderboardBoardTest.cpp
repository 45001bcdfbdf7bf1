// The leaderboard board: filling the rows in time order, marking the player's row in place or in
// the last row, the empty board, the upload's whole seconds, and the loading text.
#include <gtest/gtest.h>

#include <climits>

#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"
#include "game/finish/Leaderboard.h"
#include "sdk/leaderboard/FileLeaderboardBackend.h"
#include "tests/game/run/CourseFixture.h"

namespace skytest {
namespace {

using Entries = std::vector<sky::sdk::LeaderboardEntry>;

/// p01 (score 101) to p25 (score 125), delivered slowest first so that the board must sort them.
Entries TwentyFive() {
  // RankTest relies on the zero padding and the scores: row r from 0 must show "p0" plus r + 1 for
  // the first nine rows, and p17 with score 117 reads 0:01:57.
  Entries e;
  for (int i = 25; i >= 1; --i) e.push_back({(i < 10 ? "p0" : "p") + std::to_string(i), 100 + i});
  return e;
}

// Helpers that load a course with a given board and read its rows back through object ids such as
// "name0". Rows count from 0, so the tenth row is row 9.
class BoardTest : public CourseTest {
 protected:
  // The name goes into the preferences before the scene loads, so the first fill of the board
  // already sees it. An empty `playerName` stores nothing at all, which is the case of a player
  // who has not typed a name yet.
  void Fill(const Entries& board, const std::string& playerName = "") {
    if (!playerName.empty()) Preload({{"PlayerName", playerName}});
    Load({.board = board});
    Step(3);  // the fetch of Start has answered
  }
  std::string Name(int row) { return Get<sky::Text>("name" + std::to_string(row)).text; }
  std::string Time(int row) { return Get<sky::Text>("time" + std::to_string(row)).text; }
  bool Badge(int row) { return Object("rank" + std::to_string(row)).activeSelf(); }
  float Alpha(int row) { return Get<sky::Image>("bg" + std::to_string(row)).color.a; }
  // Row numbers in rising order whose background alpha is exactly 1. A dimmed row has any other
  // alpha, so the result also shows that no further row was lit by mistake.
  std::vector<int> LitRows() {
    std::vector<int> lit;
    for (int r = 0; r < options_.rows; ++r)
      if (Alpha(r) == 1.0f) lit.push_back(r);
    return lit;
  }
  game::Leaderboard& Board() { return Get<game::Leaderboard>("board"); }
};

TEST_F(BoardTest, ThreeEntriesFillTheFirstRowsInTimeOrder) {
  // Scores are whole seconds and the smallest comes first. 75 s is 0:01:15, and 3725 s is 1 h, 2
  // min and 5 s, so it covers the hour digit and the zero padding of minutes and seconds.
  Fill({{"ann", 90}, {"bob", 75}, {"cy", 3725}});
  EXPECT_EQ(Name(0), "bob");
  EXPECT_EQ(Time(0), "0:01:15");
  EXPECT_EQ(Name(1), "ann");
  EXPECT_EQ(Time(1), "0:01:30");
  EXPECT_EQ(Name(2), "cy");
  EXPECT_EQ(Time(2), "1:02:05");
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(Badge(r)) << r;
  // Rows past the last entry must be blank and lose their rank badge too, or the scene's own
  // contents would pass for results.
  for (int r = 3; r < 10; ++r) {
    EXPECT_EQ(Name(r), "") << r;
    EXPECT_EQ(Time(r), "") << r;
    EXPECT_FALSE(Badge(r)) << r;
  }
  EXPECT_TRUE(LitRows().empty());
  EXPECT_TRUE(Object("dataPanel").activeSelf());
  EXPECT_FALSE(Object("loadPanel").activeSelf());
  EXPECT_FALSE(Board().isPlayerInLeaderboard);
}

TEST_F(BoardTest, ThePlayerAmongThreeIsLitInPlaceAndTheColourKept) {
  // Sorted, bob (75) is row 0 and ann (90) is row 1, so `playerID` is a position from 0, not a
  // rank. Lighting the row changes its alpha and must leave red, green and blue as the scene set
  // them.
  Fill({{"ann", 90}, {"bob", 75}, {"cy", 120}}, "ann");
  EXPECT_EQ(LitRows(), std::vector<int>{1});
  const sky::Color c = Get<sky::Image>("bg1").color;
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 0.8f);
  EXPECT_FLOAT_EQ(c.b, 0.2f);
  EXPECT_TRUE(Board().isPlayerDisplayed);
  EXPECT_EQ(Board().playerID, 1);
}

struct RankCase {
  const char* name;
  std::string player;   ///< "" = no name stored
  std::string lastRow;  ///< name shown in row 10
  std::string rankLast; ///< text of the last row's rank
  bool lit;             ///< row 10 is lit
  bool replaced;        ///< the four information lines were logged
};

// Printed in the test list and failure messages by its name, not as raw bytes.
void PrintTo(const RankCase& c, std::ostream* os) { *os << c.name; }

class RankTest : public BoardTest, public ::testing::WithParamInterface<RankCase> {};

// The first nine rows are the same in every case; only the last row depends on the player. A
// player ranked below it takes that row with their own rank, name and time, so p10 is no longer
// shown.
TEST_P(RankTest, TwentyFiveEntriesOnTenRows) {
  const RankCase c = GetParam();
  Fill(TwentyFive(), c.player);
  for (int r = 0; r < 9; ++r) EXPECT_EQ(Name(r), "p0" + std::to_string(r + 1)) << r;
  EXPECT_EQ(Name(9), c.lastRow);
  EXPECT_EQ(Get<sky::Text>("rankLast").text, c.rankLast);
  EXPECT_EQ(LitRows(), c.lit ? std::vector<int>{9} : std::vector<int>{});
  // The marker is logged only when the last row is replaced. A player who is tenth anyway is lit
  // there without it.
  EXPECT_EQ(log_->Contains("player displayed"), c.replaced);
  if (c.replaced) {
    // Four separate information lines: the marker, the position from 0, the name, the time.
    std::vector<std::string> info;
    // Lines of other levels are left out so that the offsets from the marker stay fixed.
    for (const auto& l : log_->lines())
      if (l.level == sky::LogLevel::Info) info.push_back(l.text);
    const auto at = std::find(info.begin(), info.end(), "player displayed");
    // Guards the reads up to `at + 3`. Without the marker `at` is the end and the distance is 0,
    // so the test stops here.
    ASSERT_GE(std::distance(at, info.end()), 4);
    EXPECT_EQ(*(at + 1), "16");
    EXPECT_EQ(*(at + 2), "p17");
    EXPECT_EQ(*(at + 3), "0:01:57");
    EXPECT_EQ(Time(9), "0:01:57");
  }
}

INSTANTIATE_TEST_SUITE_P(Players, RankTest,
                         ::testing::Values(RankCase{"SeventeenthTakesTheLastRow", "p17", "p17", "17", true, true},
                                           RankCase{"TenthIsInPlace", "p10", "p10", "10", true, false},
                                           RankCase{"AbsentLeavesTheTenthEntry", "zed", "p10", "10", false, false},
                                           RankCase{"NoNameYet", "", "p10", "10", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, EqualScoresKeepTheDeliveredOrderAndTheSlowestDuplicateCounts) {
  // Sorted: me 40, x 50, y 50, me 60. x stays before y because the sort is stable. Both rows named
  // "me" are lit, while `playerID` ends at the later match, 3.
  Fill({{"x", 50}, {"me", 40}, {"y", 50}, {"me", 60}}, "me");
  EXPECT_EQ(Name(0), "me");
  EXPECT_EQ(Name(1), "x");
  EXPECT_EQ(Name(2), "y");
  EXPECT_EQ(Name(3), "me");
  EXPECT_EQ(Board().playerID, 3);
  EXPECT_EQ(LitRows(), (std::vector<int>{0, 3}));
}

TEST_F(BoardTest, WithoutANameOnlyARowNamedWithOneSpaceIsLit) {
  // A missing name behaves like a single space when rows are compared, so the entry " " in row 1
  // is lit although no player is stored.
  Fill({{"ann", 90}, {" ", 95}});
  EXPECT_EQ(LitRows(), std::vector<int>{1});
}

TEST_F(BoardTest, AnEmptyBoardKeepsTheLoadingPanelAndTheRows) {
  Fill({{"ann", 90}});
  ASSERT_EQ(Name(0), "ann");
  // A board that is now empty (another service answers): the rows stay behind the loading panel.
  scene_.reset();
  events_.clear();
  Load({.board = {}});
  // Set after the load but before the fetch answers, and opposite to what is expected: the checks
  // pass only if the empty answer switches both panels and leaves the row text alone.
  Get<sky::Text>("name0").SetText("kept");
  Object("dataPanel").SetActive(true);
  Object("loadPanel").SetActive(false);
  Step(3);
  EXPECT_EQ(Name(0), "kept");
  EXPECT_FALSE(Object("dataPanel").activeSelf());
  EXPECT_TRUE(Object("loadPanel").activeSelf());
}

struct UploadCase {
  const char* name;
  float seconds;
  int sent;
  bool stored;  ///< within the service's limit
};

// Printed in the test list and failure messages by its name, not as raw bytes.
void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

class UploadTest : public BoardTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadTest, TheUploadSendsWholeSecondsSaturatedToThirtyTwoBits) {
  // 125.9 is cut to 125, not rounded to 126. 3.0e9 is above INT_MAX (2147483647), and converting
  // such a float straight to int is undefined in C++, so the value has to be limited before the
  // conversion.
  Fill({});
  Board().SetLeaderboardEntry("ann", GetParam().seconds);
  Step(2);
  // What goes over the wire; the service itself refuses times beyond its own limit.
  EXPECT_EQ(Count("leaderboard upload sent ann " + std::to_string(GetParam().sent)), 1);
  // The cast is unchecked: it holds only while the fixture gives these tests the file backend.
  const auto entries = static_cast<sky::sdk::FileLeaderboardBackend*>(backend_)->entries();
  if (GetParam().stored) {
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].score, GetParam().sent);
  }
}

INSTANTIATE_TEST_SUITE_P(Seconds, UploadTest,
                         ::testing::Values(UploadCase{"FractionDropped", 125.9f, 125, true}, UploadCase{"Whole", 3725.0f, 3725, true},
                                           UploadCase{"BeyondThirtyTwoBits", 3.0e9f, INT_MAX, false},
                                           UploadCase{"LargestFloat", 3.4e38f, INT_MAX, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, RowListsOfDifferentLengthsLogOneErrorAndLeaveTheBoard) {
  // The "time" list loses its tenth element, so it no longer matches the other row lists. The edit
  // expects the leaderboard to be the first component of "board".
  json file = CourseScene({.board = {{"ann", 90}}});
  for (json& o : file["objects"])
    if (o["id"] == "ui")
      for (json& child : o["children"])
        if (child["id"] == "board") child["components"][0]["time"].erase(9);
  LoadScene(file, {.board = {{"ann", 90}}});
  Step(3);
  // A second request after the one at start: the error count of 1 below shows that the fault is
  // not logged again for each fetch.
  Board().GetLeaderboard();
  Step(2);
  EXPECT_EQ(Name(0), "");
  EXPECT_FALSE(Object("dataPanel").activeSelf());
  EXPECT_EQ(log_->Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_->Contains("#board/Leaderboard.time"));
}

TEST_F(BoardTest, ThePublicKeyComesFromTheSceneSettingsWhenTheFieldIsEmpty) {
  // The key is put in the scene settings and the component's own field is removed, so the board
  // can fill only through the settings.
  json file = CourseScene({.board = {{"ann", 90}}});
  file["settings"] = {{"leaderboardPublicKey", kTestPublicKey}};
  for (json& o : file["objects"])
    if (o["id"] == "ui")
      for (json& child : o["children"])
        if (child["id"] == "board") child["components"][0].erase("PublicKey");
  LoadScene(file, {.board = {{"ann", 90}}});
  Step(3);
  EXPECT_EQ(Name(0), "ann");
  EXPECT_EQ(log_->Count(sky::LogLevel::Error), 0);
}

TEST_F(BoardTest, AMalformedPublicKeyIsASceneError) {
  json file = CourseScene({.board = {{"ann", 90}}});
  for (json& o : file["objects"])
    if (o["id"] == "ui")
      for (json& child : o["children"])
        if (child["id"] == "board") child["components"][0]["PublicKey"] = "ABC";
  LoadScene(file, {.board = {{"ann", 90}}});
  Step(3);
  EXPECT_EQ(Name(0), "");
  // No leaderboard line at all means the bad key is caught before any request goes out.
  EXPECT_TRUE(Story({"leaderboard"}).empty());
  EXPECT_TRUE(log_->Contains("#board/Leaderboard.PublicKey"));
}

TEST_F(BoardTest, LoadingTextCyclesItsDotsAboutOncePerSecond) {
  // An empty board keeps the loading panel up, so its text goes on running. The extra 0.05 s puts
  // each check just after a change: one dot after about 1 s, three after 3 s and none after 4 s, a
  // cycle of four texts.
  Fill({});
  const auto text = [this] { return Get<sky::Text>("loadPanel").text; };
  EXPECT_EQ(text(), "Loading");
  RunSeconds(1.05);
  EXPECT_EQ(text(), "Loading.");
  RunSeconds(2.0);
  EXPECT_EQ(text(), "Loading...");
  RunSeconds(1.0);
  EXPECT_EQ(text(), "Loading");
}

}  // namespace
}  // namespace skytest
