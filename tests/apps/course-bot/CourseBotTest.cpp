// The course bot's run. course-bot plays the course again and must write exactly the committed
// input script (the run is a pure function of the course, the route and the input events); the
// committed script replayed by skyhop-sim against a skyhop-server this test starts then walks the
// whole course: every level in order (one of them by the skip button), a fall, the saves above
// level 2, the finish with the name and the upload, and the new run's board with the bot's row.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/course-bot/Route.h"
#include "engine/scene/SceneLoader.h"
#include "sdk/net/HttpTransport.h"
#include "tests/sdk/ChildProcess.h"
#include "tests/sdk/TempFolder.h"

namespace skytest {
namespace {

using nlohmann::json;
using sky::sdk::test::Binary;
using sky::sdk::test::Child;
using sky::sdk::test::ReadFile;
using sky::sdk::test::TempFolder;
using sky::sdk::test::WriteFile;

// Paths as the README's command gives them (the tests run in the source folder).
const std::string kScene = "assets/scenes/course.json";
const std::string kRoute = "tools/course/route.json";
const std::string kScript = "assets/scenes/course-bot-input.json";
const std::string kBotName = "skyhop-bot";

std::vector<json> Lines(const std::string& out) {
  std::vector<json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

TEST(CourseBot, WritesExactlyTheCommittedScript) {
  TempFolder folder;
  const std::string out = folder / "bot-input.json";
  Child bot({Binary("/apps/course-bot/course-bot"), "--scene", kScene, "--route", kRoute, "--out", out});
  std::string summary;
  ASSERT_EQ(bot.Finish(summary), 0) << summary;
  EXPECT_EQ(ReadFile(out), ReadFile(kScript)) << "the course or the bot changed: run the bot again (README, The course)";
}

class CourseBotOnline : public ::testing::Test {
 protected:
  /// A skyhop-server on a free port; `extra` flags after the test's own.
  void StartServer(std::vector<std::string> extra = {}) {
    // New names unlimited: a test fills the board with other players from this one address.
    std::vector<std::string> command = {Binary("/server/skyhop-server"), "--port", "0", "--db", folder_ / "board.db",
                                        "--name-rate", "0"};
    command.insert(command.end(), extra.begin(), extra.end());
    server_ = std::make_unique<Child>(command);
    ASSERT_TRUE(server_->started());
    const std::string first = server_->ReadLine(10000);
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << "first line: " << first;
    url_ = "http://127.0.0.1:" + first.substr(prefix.size());
  }
  void TearDown() override {
    if (server_) server_->Stop();
  }

  TempFolder folder_;
  std::unique_ptr<Child> server_;
  std::string url_;
};

TEST_F(CourseBotOnline, TheReplayRunsTheWholeCourseAndTheBoardListsTheBot) {
  std::string text, error;
  json shipped;
  ASSERT_TRUE(sky::ReadFileCapped("assets/settings.json", 1u << 16, text, error) && sky::ParseJsonText(text, shipped, error));
  const std::string boardKey = shipped["leaderboardPublicKey"].get<std::string>();
  // The board as `make play` serves it: it takes a time only when the run's re-run makes it.
  // The simulator plays frames far faster than the server's clock runs, so the upload waits for
  // its verdict however long the re-run takes here (a 202 and a try again after a second of game
  // time would land after the bot's last frame).
  StartServer({"--verify-board", boardKey + "=" + kScene, "--verify-wait-ms", "60000", "--verify-nice", "0"});
  if (HasFatalFailure()) return;
  bot::Route route;
  ASSERT_TRUE(bot::LoadRoute(kRoute, route, error)) << error;
  const int levels = static_cast<int>(route.levels.size());  // levels 0..levels-1; pad `levels` ends the course

  // The game as shipped: its settings file, pointed at this test's server.
  const std::string settings = folder_ / "settings.json";
  shipped["leaderboardUrl"] = url_;
  shipped["analyticsEndpoint"] = url_;
  WriteFile(settings, shipped.dump());
  // The script knows its run's length.
  std::vector<std::string> command = {Binary("/apps/skyhop-sim/skyhop-sim"), "--scene", kScene, "--input", kScript,
                                      "--settings", settings, "--prefs", folder_ / "prefs.json", "--trace", "-"};
  for (int row = 0; row < 10; ++row) command.insert(command.end(), {"--watch", "#name" + std::to_string(row) + "/Text.text"});
  command.insert(command.end(), {"--watch", "#endCanvas.active", "--watch", "#namePanel.active"});
  Child sim(command);
  std::string out;
  ASSERT_EQ(sim.Finish(out), 0) << out.substr(0, 2000);
  const std::vector<json> lines = Lines(out);

  // No warning or error anywhere in the run: the course loads and plays cleanly.
  for (const json& l : lines)
    if (l["kind"] == "log") {
      EXPECT_EQ(l["level"], "info") << l.dump();
    }

  // Every level in order, one of them (and only one) by the skip button: its level event comes
  // twice, then the skip's own event.
  std::vector<int> reached;
  int skips = 0, deaths = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const json& l = lines[i];
    if (l["kind"] == "sound" && l["name"] == "DeathSoundEffect") ++deaths;
    if (l["kind"] != "analytics") continue;
    if (l["event"] == "skipped_level_data") {
      ++skips;
      ASSERT_FALSE(reached.empty());
      EXPECT_EQ(l["params"]["new_level"], reached.back());
      ASSERT_GE(reached.size(), 2u);
      EXPECT_EQ(reached[reached.size() - 2], reached.back()) << "a skip logs its level twice";
      reached.pop_back();
    } else if (l["event"] == "level_up") {
      reached.push_back(l["params"]["level"].get<int>());
    }
  }
  std::vector<int> expected;
  for (int level = 0; level < levels; ++level) expected.push_back(level);
  expected.push_back(0);  // the new run after the finish
  EXPECT_EQ(reached, expected);
  EXPECT_EQ(skips, 1);
  EXPECT_GE(deaths, 1) << "the bot falls once on purpose";

  // Above level 2 each level is saved; a level reached by its pad is flushed at once.
  std::vector<int> saved;
  int flushedSaves = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const json& l = lines[i];
    if (l["kind"] != "prefs" || l["op"] != "set" || l["key"] != "LevelPreviousGame" || l["value"] == 0) continue;
    saved.push_back(l["value"].get<int>());
    ASSERT_LT(i + 2, lines.size());
    EXPECT_EQ(lines[i + 1]["key"], "TimePreviousGame");
    if (lines[i + 2]["kind"] == "prefs" && lines[i + 2]["op"] == "flush") ++flushedSaves;
  }
  std::vector<int> savedExpected;
  for (int level = 3; level < levels; ++level) savedExpected.push_back(level);
  EXPECT_EQ(saved, savedExpected);
  EXPECT_EQ(flushedSaves, levels - 3 - skips) << "every save but the skip's is flushed at once";

  // The finish: the name panel, the name stored, the upload accepted; then the new run's fetch
  // puts the bot's row on the board.
  long long uploaded = -1, finishFetch = -1;
  int fetchedCount = -1;
  std::vector<json> ghostAnswers;
  std::vector<long long> ghostRequests;
  for (const json& l : lines) {
    if (l["kind"] == "leaderboard" && l["op"] == "ghost") {
      if (l["status"] == "sent") ghostRequests.push_back(l["frame"]);
      else ghostAnswers.push_back(l);
      continue;
    }
    if (l["kind"] != "leaderboard" || l["status"] == "sent") continue;
    EXPECT_EQ(l["status"], "ok") << l.dump();
    if (l["op"] == "upload") {
      EXPECT_EQ(l["name"], kBotName);
      uploaded = l["frame"];
    } else if (uploaded >= 0 && l["op"] == "fetch") {
      finishFetch = l["frame"];
      fetchedCount = l["count"];
    }
  }
  ASSERT_GE(uploaded, 0) << "the run time was uploaded";
  ASSERT_GT(finishFetch, uploaded) << "the new run fetched the board";
  EXPECT_EQ(fetchedCount, 1);
  bool listed = false;
  for (const json& l : lines)
    if (l["kind"] == "watch" && l["frame"] >= finishFetch && l["value"] == kBotName) listed = true;
  EXPECT_TRUE(listed) << "the board lists " << kBotName << " after the new run's fetch";
  // The world record's ghost: asked for at the start (an empty board has none), and again once
  // the board's best entry became the bot's, whose run the server re-ran and made a ghost of.
  ASSERT_EQ(ghostRequests.size(), 2u);
  EXPECT_EQ(ghostRequests[0], 1);
  EXPECT_GE(ghostRequests[1], finishFetch) << "in the frame the board shows the new best";
  ASSERT_EQ(ghostAnswers.size(), 2u);
  EXPECT_NE(ghostAnswers[0].value("error", "").find("HTTP 404"), std::string::npos) << ghostAnswers[0].dump();
  EXPECT_EQ(ghostAnswers[1]["status"], "ok") << ghostAnswers[1].dump();

  // What the server keeps.
  sky::sdk::HttpTransport http;
  const sky::sdk::HttpResult board =
      http.Get(url_ + "/v1/leaderboards/" + shipped["leaderboardPublicKey"].get<std::string>() + "/entries");
  ASSERT_EQ(board.status, 200);
  const json entries = json::parse(board.body);
  ASSERT_EQ(entries.size(), 1u) << board.body;
  EXPECT_EQ(entries[0]["name"], kBotName);
  // With the run that made the time, as the game kept it beside its saves.
  const sky::sdk::HttpResult recording = http.Get(url_ + "/v1/leaderboards/" + shipped["leaderboardPublicKey"].get<std::string>() +
                                                  "/entries/1/recording");
  ASSERT_EQ(recording.status, 200) << recording.body;
  // The file has gone on since (the flushes after the finish extend the best run), so the
  // upload's copy is the same run cut where the upload was sent.
  const json sent = json::parse(recording.body), kept = json::parse(ReadFile(folder_ / "prefs.best-run.json"));
  EXPECT_EQ(sent["recording"], kept["recording"]);
  ASSERT_LE(sent["frames"].get<long long>(), kept["frames"].get<long long>());
  ASSERT_LE(sent["events"].size(), kept["events"].size());
  for (std::size_t i = 0; i < sent["events"].size(); ++i) EXPECT_EQ(sent["events"][i], kept["events"][i]) << "event " << i;
  // And the server's re-run of it raced as the world record: the same poses the game kept for
  // its own ghost, which the game fetched whole.
  http.maxResponseBytes = 8u << 20;
  const sky::sdk::HttpResult ghost = http.Get(url_ + "/v1/leaderboards/" + boardKey + "/entries/1/ghost");
  ASSERT_EQ(ghost.status, 200);
  EXPECT_EQ(ghost.body, ReadFile(folder_ / "prefs.best-ghost.json"));
  EXPECT_EQ(ghostAnswers[1]["bytes"], ghost.body.size());
}

TEST_F(CourseBotOnline, ABotRankedBelowTheTopRowsSeesItsRankInTheLastRow) {
  // A board that takes plain scores: the twenty players below have no runs to show.
  StartServer();
  if (HasFatalFailure()) return;
  std::string text, error;
  const std::string settings = folder_ / "settings.json";
  json shipped;
  ASSERT_TRUE(sky::ReadFileCapped("assets/settings.json", 1u << 16, text, error) && sky::ParseJsonText(text, shipped, error));
  shipped["leaderboardUrl"] = url_;
  shipped["analyticsEndpoint"] = url_;
  WriteFile(settings, shipped.dump());
  // Twenty players faster than any run of the course: the bot finishes 21st.
  sky::sdk::HttpTransport http;
  const std::string entries = url_ + "/v1/leaderboards/" + shipped["leaderboardPublicKey"].get<std::string>() + "/entries";
  for (int i = 0; i < 20; ++i) {
    const json upload = {{"name", "fast " + std::to_string(i)}, {"score", 1 + i}, {"device", "device-fast-" + std::to_string(i) + "-0123456789"}};
    ASSERT_EQ(http.PostJson(entries, upload.dump()).status, 200) << i;
  }
  std::vector<std::string> command = {Binary("/apps/skyhop-sim/skyhop-sim"), "--scene", kScene, "--input", kScript,
                                      "--settings", settings, "--prefs", folder_ / "prefs.json", "--trace", "-",
                                      "--watch", "#name9/Text.text", "--watch", "#name8/Text.text", "--watch", "#rank9/Text.text"};
  Child sim(command);
  std::string out;
  ASSERT_EQ(sim.Finish(out), 0) << out.substr(0, 2000);
  long long uploaded = -1, finishFetch = -1;
  int fetchedCount = -1;
  std::string lastRowName, ninthRowName, lastRowRank;
  for (const json& l : Lines(out)) {
    if (l["kind"] == "leaderboard" && l["status"] == "ok") {
      if (l["op"] == "upload") uploaded = l["frame"];
      if (l["op"] == "fetch" && uploaded >= 0) {
        finishFetch = l["frame"];
        fetchedCount = l["count"];
      }
    }
    // Watches report changes: the last value of each is what the board shows at the end.
    if (l["kind"] != "watch") continue;
    if (l["path"] == "#name9/Text.text") lastRowName = l["value"];
    if (l["path"] == "#name8/Text.text") ninthRowName = l["value"];
    if (l["path"] == "#rank9/Text.text") lastRowRank = l["value"];
  }
  ASSERT_GT(finishFetch, uploaded) << "the new run fetched the board";
  EXPECT_EQ(fetchedCount, 11) << "the ten best and the bot's own entry, not the whole board";
  EXPECT_EQ(ninthRowName, "fast 8");
  EXPECT_EQ(lastRowName, kBotName);
  EXPECT_EQ(lastRowRank, "21");
}

}  // namespace
}  // namespace skytest
