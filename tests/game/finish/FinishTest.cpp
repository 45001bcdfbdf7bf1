// The finish flow: the record cases with upload or not, the name panel, the flush points of a
// finish, and the reset.
#include <gtest/gtest.h>

#include <optional>

#include "engine/ui/Widgets.h"
#include "game/finish/EndGameUI.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/Timer.h"
#include "sdk/leaderboard/FileLeaderboardBackend.h"
#include "tests/game/run/CourseFixture.h"

namespace skytest {
namespace {

using Lines = std::vector<std::string>;

// Lists the board as "name score" strings in the order the backend holds its entries. The downcast
// is unchecked, so the backend passed in must be a FileLeaderboardBackend.
std::vector<std::string> BoardNames(sky::sdk::LeaderboardBackend* backend) {
  std::vector<std::string> out;
  for (const auto& e : static_cast<sky::sdk::FileLeaderboardBackend*>(backend)->entries())
    out.push_back(e.username + " " + std::to_string(e.score));
  return out;
}

// One earlier best time and what the finish must make of it. bestAfter is the value on disk
// afterwards: the run's own 100.5 where uploads is set, otherwise the old best unchanged.
struct RecordCase {
  const char* name;
  std::optional<float> best;  ///< "CurrentTime" before the run
  bool banner;
  std::string recordLine;     ///< "" = the record line is hidden
  bool uploads;
  float bestAfter;
};

// Printed in the test list and failure messages by its name, not as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordTest : public CourseTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordTest, TheFinishComparesWithTheBestTimeAndUploadsAFirstOrBetterTime) {
  const RecordCase c = GetParam();
  // The half second shows that fractions are dropped, not rounded up: the text reads 0:01:40 and
  // the uploaded score is 100, while the saved best keeps 100.5.
  constexpr float kRun = 100.5f;  // 0:01:40
  // With a name already stored the finish goes straight to the end canvas, so the name panel's own
  // writes stay out of the expected story.
  std::vector<std::pair<std::string, json>> saved{{"FirstGame", 1}, {"PlayerName", "ann"}};
  if (c.best) saved.emplace_back("CurrentTime", *c.best);
  Preload(saved);
  Load();
  Step(3);
  Get<game::Timer>("clock").SetCurrentTime(kRun);
  // StorySinceMark reports only what follows, which keeps the preload and start-up writes out of
  // the comparison.
  Mark();
  TouchMarker(5);
  Step(2);  // the upload completes

  EXPECT_TRUE(Get<game::Timer>("clock").isGameEnd);
  EXPECT_EQ(Get<sky::Text>("runTimeText").text, "Current Time 0:01:40");
  EXPECT_EQ(Object("topBanner").activeSelf(), c.banner);
  EXPECT_EQ(Object("recordLine").activeSelf(), !c.recordLine.empty());
  if (!c.recordLine.empty()) {
    EXPECT_EQ(Get<sky::Text>("recordLine").text, c.recordLine);
  }
  EXPECT_TRUE(Object("endCanvas").activeSelf());

  // The order matters: a new best is set and flushed first, and only then is the resumable run
  // cleared and flushed. json(...).dump() writes the number in the same format as the logged
  // story.
  Lines prefsStory;
  if (c.uploads) prefsStory = {"prefs set CurrentTime=" + json(kRun).dump(), "prefs flush"};
  prefsStory.insert(prefsStory.end(), {"prefs set LevelPreviousGame=0", "prefs set TimePreviousGame=0.0", "prefs flush"});
  EXPECT_EQ(StorySinceMark({"prefs"}), prefsStory);
  EXPECT_EQ(Count("leaderboard upload sent ann 100"), c.uploads ? 1 : 0);
  EXPECT_EQ(BoardNames(backend_), c.uploads ? Lines{"ann 100"} : Lines{});
  // FirstRun uploads too but has no earlier time to beat, so the message belongs to Faster alone.
  // Wrapping the name in std::string compares the text instead of the pointers.
  EXPECT_EQ(log_->Contains("current record is better"), std::string(c.name) == "Faster");

  // Exact equality works here because 90 and 100.5 are both represented exactly in a float.
  EXPECT_EQ(DiskFloat("CurrentTime"), c.bestAfter);
  EXPECT_EQ(DiskInt("LevelPreviousGame"), 0);
  EXPECT_EQ(DiskFloat("TimePreviousGame"), 0.0f);
}

// Equal pins the comparison as strict: 100.5 against 100.5 brings no banner and no upload. In
// Faster the record line still shows the beaten time, 120 s as 0:02:00, not the new one.
INSTANTIATE_TEST_SUITE_P(Records, RecordTest,
                         ::testing::Values(RecordCase{"FirstRun", std::nullopt, true, "", true, 100.5f},
                                           RecordCase{"Slower", 90.0f, false, "Record 0:01:30", false, 90.0f},
                                           RecordCase{"Equal", 100.5f, false, "Record 0:01:40", false, 100.5f},
                                           RecordCase{"Faster", 120.0f, true, "Record 0:02:00", true, 100.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A typed name and the panel's reaction. Blank names have both flags false: they are refused
// silently, and the alert is kept for names already on the board.
struct NameCase {
  const char* name;
  std::string typed;
  bool stored;  ///< otherwise the panel stays open
  bool alert;   ///< the name-taken alert is shown
};

// Printed in the test list and failure messages by its name, not as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class NamePanelTest : public CourseTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NamePanelTest, OnlyAFreeNonBlankNameIsStored) {
  const NameCase c = GetParam();
  Load({.board = {{"ann", 90}, {"bob", 75}}});
  Step(3);  // the name fetch has answered
  // The Taken case depends on this list. Until the fetch has filled it, "ann" would be accepted,
  // as BeforeTheNameFetchAnswersEveryNameIsAccepted shows.
  ASSERT_EQ(Get<game::EndGameUI>("finish").allUsernames, (Lines{"ann", "bob"}));
  TouchMarker(5);
  ASSERT_TRUE(Object("namePanel").activeSelf());
  Get<sky::InputField>("nameInput").SetText(c.typed);
  Mark();
  Click("nameConfirm");
  Step(2);
  EXPECT_EQ(Object("nameTaken").activeSelf(), c.alert);
  EXPECT_EQ(Object("namePanel").activeSelf(), !c.stored);
  EXPECT_EQ(Object("endCanvas").activeSelf(), c.stored);
  if (c.stored) {
    EXPECT_EQ(DiskString("PlayerName"), c.typed);
    // The name must be set and flushed before the finish writes anything else. Only the first two
    // entries are checked, since the record and the end of the run add their own after them.
    EXPECT_EQ(StorySinceMark({"prefs"}).at(0), "prefs set PlayerName=" + json(c.typed).dump());
    EXPECT_EQ(StorySinceMark({"prefs"}).at(1), "prefs flush");
    EXPECT_TRUE(log_->Contains("player name is => " + c.typed));
    // The score is the run time cut to whole seconds, so the expected line needs the same int
    // cast.
    EXPECT_EQ(Count("leaderboard upload sent " + c.typed + " " +
                    std::to_string(static_cast<int>(Get<game::Timer>("clock").currentTime))),
              1);
  } else {
    // A refused name stops the whole finish, not just the name's storage: no record is written, no
    // progress is cleared and nothing is uploaded.
    EXPECT_TRUE(StorySinceMark({"prefs", "leaderboard"}).empty());
    EXPECT_FALSE(prefs_->HasKey("PlayerName"));
  }
}

// The comparison with the board is case-sensitive, so "Ann" is free beside "ann". The last case
// expects blank characters outside ASCII to be refused like ordinary spaces.
INSTANTIATE_TEST_SUITE_P(Names, NamePanelTest,
                         ::testing::Values(NameCase{"Free", "cy", true, false}, NameCase{"Taken", "ann", false, true},
                                           NameCase{"DiffersOnlyInCase", "Ann", true, false},
                                           NameCase{"Empty", "", false, false}, NameCase{"Spaces", "   ", false, false},
                                           NameCase{"TabsAndNewline", "\t \n", false, false},
                                           NameCase{"NoBreakSpaces", "\xC2\xA0\xE3\x80\x80", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A refusal must leave the panel usable: the same open panel takes a taken name, a blank one and
// then a free one, and only the last clears the alert.
TEST_F(CourseTest, AfterARefusedNameAFreeOneIsAccepted) {
  Load({.board = {{"ann", 90}}});
  Step(3);
  TouchMarker(5);
  Get<sky::InputField>("nameInput").SetText("ann");
  Click("nameConfirm");
  ASSERT_TRUE(Object("nameTaken").activeSelf());
  Get<sky::InputField>("nameInput").SetText("  ");
  Click("nameConfirm");
  EXPECT_TRUE(Object("nameTaken").activeSelf());  // a blank confirm changes nothing at all
  Get<sky::InputField>("nameInput").SetText("dee");
  Click("nameConfirm");
  EXPECT_FALSE(Object("nameTaken").activeSelf());
  EXPECT_FALSE(Object("namePanel").activeSelf());
  EXPECT_EQ(prefs_->GetString("PlayerName", ""), "dee");
}

TEST_F(CourseTest, BeforeTheNameFetchAnswersEveryNameIsAccepted) {
  Load({.board = {{"ann", 90}}});
  Step(1);  // the fetch is asked for; its answer comes with the next frame
  // Opened directly instead of through a finish, so "ann" is confirmed while the board's names are
  // still unknown.
  Get<game::EndGameUI>("finish").ShowPlayerInputPanel();
  Get<sky::InputField>("nameInput").SetText("ann");
  Click("nameConfirm");
  EXPECT_EQ(prefs_->GetString("PlayerName", ""), "ann");
  EXPECT_FALSE(Object("namePanel").activeSelf());
}

// A stored blank name (an older build accepted one) is no name: the finish asks again and uploads
// nothing.
TEST_F(CourseTest, StoredBlankNameAsksForANameAgain) {
  Preload({{"PlayerName", "  "}});
  Load();
  Step(3);
  TouchMarker(5);
  EXPECT_TRUE(Object("namePanel").activeSelf());
  // Calling this directly goes past the panel, which checks that the upload step refuses a blank
  // name by itself.
  Get<game::EndGameUI>("finish").SpawnEndGameCanvas();
  Step(2);
  // Two fetches go out and both answer with 0 entries. An upload would add its own line to this
  // list and break the equality.
  EXPECT_EQ(Story({"leaderboard"}), (Lines{"leaderboard fetch sent", "leaderboard fetch sent", "leaderboard fetch ok 0",
                                           "leaderboard fetch ok 0"}));
}

// The four flush points of the saved progress, in the order of one run, checked on disk.
TEST_F(CourseTest, ARunFlushesAtTheLevelAboveTwoTheNameTheRecordAndTheEnd) {
  Load();
  Step(3);
  TouchMarker(3);  // 1: level above 2
  EXPECT_EQ(DiskInt("LevelPreviousGame"), 3);
  // From here memory and disk differ: the level is 4 in prefs_ but still 3 on disk.
  Click("skip");  // saved, not flushed
  EXPECT_EQ(prefs_->GetInt("LevelPreviousGame", -1), 4);
  EXPECT_EQ(DiskInt("LevelPreviousGame"), 3);
  RunSeconds(1.0);
  // Read before the finish and later compared exactly with the saved record, so the clock must not
  // advance between this line and the confirm.
  const float runTime = Get<game::Timer>("clock").currentTime;
  TouchMarker(5);
  Get<sky::InputField>("nameInput").SetText("eve");
  // Set after the marker, so the expected list holds only what confirming the name causes: three
  // flushes in all.
  Mark();
  Click("nameConfirm");  // 2: the name, 3: the record, 4: the end
  EXPECT_EQ(StorySinceMark({"prefs"}),
            (Lines{"prefs set PlayerName=\"eve\"", "prefs flush", "prefs set CurrentTime=" + json(runTime).dump(),
                   "prefs flush", "prefs set LevelPreviousGame=0", "prefs set TimePreviousGame=0.0", "prefs flush"}));
  EXPECT_EQ(DiskString("PlayerName"), "eve");
  EXPECT_EQ(DiskFloat("CurrentTime"), runTime);
  EXPECT_EQ(DiskInt("LevelPreviousGame"), 0);
  EXPECT_EQ(DiskFloat("TimePreviousGame"), 0.0f);
  EXPECT_EQ(DiskInt("FirstGame"), 1);  // the unflushed first-launch flag went out with them
}

TEST_F(CourseTest, ResetStartsANewRunAtLevelZeroAndFetchesTheBoardAgain) {
  Preload({{"FirstGame", 1}, {"PlayerName", "ann"}});
  Load({.board = {{"bob", 75}}});
  Step(3);
  // A level and a time other than zero, so that the checks after the reset can tell a real reset
  // from untouched starting values.
  Player().SetLevelPlayer(3);
  RunSeconds(2.0);
  TouchMarker(5);
  // Gives the upload time to complete. Otherwise the fetch after the reset could answer without
  // ann's entry.
  Step(2);
  RunSeconds(1.0);
  EXPECT_TRUE(Get<game::Timer>("clock").isGameEnd);
  // Leaves this finish's own upload out of the story, so only the reset's events are compared.
  Mark();
  Click("resetButton");
  EXPECT_FALSE(Object("endCanvas").activeSelf());
  EXPECT_FALSE(Get<game::Timer>("clock").isGameEnd);
  EXPECT_FLOAT_EQ(Get<game::Timer>("clock").currentTime, 0.0f);
  EXPECT_EQ(Player().levelPlayer, 0);
  EXPECT_TRUE(Player().showOnceCanvas);
  EXPECT_FLOAT_EQ(PlayerPosition().z, 0.0f);
  EXPECT_EQ(Get<sky::Text>("levelText").text, "Level 0");
  Step(2);
  // The reset sends a single fetch, and its 2 entries are the preloaded bob and the ann just
  // uploaded.
  EXPECT_EQ(StorySinceMark({"analytics", "leaderboard"}),
            (Lines{"analytics level_up level=0", "leaderboard fetch sent", "leaderboard fetch ok 2"}));
  // The new fetch shows the upload of this finish.
  EXPECT_EQ(Get<sky::Text>("name0").text, "ann");
  // The shorter time ranks first: ann's run of about 2 seconds stands above bob's 75.
  EXPECT_EQ(Get<sky::Text>("name1").text, "bob");
}

}  // namespace
}  // namespace skytest
