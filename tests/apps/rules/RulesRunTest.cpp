// A scripted simulator run of assets/scenes/rules.json from start to finish: falls, a hazard, a
// restart and a pause from the pause panel, a skip, the name panel, the upload and the board's
// second fetch, read back from the trace in the order the game did them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/prefs/PrefsStore.h"

namespace skytest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Lines = std::vector<std::string>;

const std::string kScene = std::string(SKYHOP_SOURCE_DIR) + "/assets/scenes/rules.json";
const std::string kScript = std::string(SKYHOP_SOURCE_DIR) + "/assets/scenes/rules-input.json";

// The story lines of the kinds the rules of a run produce. Run times vary with the physics, so
// float times other than 0 read as "t".
std::string Render(const json& line) {
  const std::string kind = line["kind"];
  const auto str = [&line](const char* k) -> std::string {
    if (!line.contains(k)) return "";
    return line[k].is_string() ? line[k].get<std::string>() : line[k].dump();
  };
  std::string out = kind;
  if (kind == "analytics") {
    out += " " + str("event");
    for (auto it = line["params"].begin(); it != line["params"].end(); ++it) out += " " + it.key() + "=" + it.value().dump();
  } else if (kind == "prefs") {
    out += " " + str("op");
    if (line.contains("key") && line["key"] == "PendingUploads") {
      // The uploads waiting for the service, by name and score; their run ids are the client's.
      out += " PendingUploads=[";
      const json pending = json::parse(line["value"].get<std::string>());
      for (const json& u : pending["uploads"])
        out += u["name"].get<std::string>() + " " + u["score"].dump() + ";";
      out += "]";
    } else if (line.contains("key")) {
      const json& v = line["value"];
      out += " " + str("key") + "=" + (v.is_number_float() && v.get<double>() != 0.0 ? "t" : v.dump());
    }
  } else if (kind == "sound") {
    out += " " + str("op") + " " + str("name");
  } else if (kind == "leaderboard") {
    out += " " + str("op") + " " + str("status");
    if (str("op") == "upload") out += " " + str("name");
    if (line.contains("count")) out += " " + str("count");
  }
  return out;
}

class RulesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("skyhop-rules-run-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::ofstream(folder_ / "board.json") << R"([{"name": "ann", "score": 300}, {"name": "bob", "score": 200},
                                                 {"name": "cy", "score": 400}])";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  /// Runs the simulator as the command line would; the trace's lines, parsed.
  std::vector<json> Run(std::vector<std::string> watches) {
    sim::SimOptions o;
    o.scene = kScene;
    o.input = kScript;
    o.frames = 1500;
    o.prefs = (folder_ / "prefs.json").string();
    o.leaderboardFile = (folder_ / "board.json").string();
    o.trace = (folder_ / "trace.jsonl").string();
    o.watches = std::move(watches);
    sim::Simulator simulator(o);
    // The simulator registers the game's types when it starts; the mover is this test's own.
    sky::RegisterPhysicsTypes();
    EXPECT_EQ(simulator.Run(), 0);
    std::vector<json> lines;
    std::ifstream in(folder_ / "trace.jsonl");
    for (std::string text; std::getline(in, text);) lines.push_back(json::parse(text));
    return lines;
  }

  /// Frames at which the watched path took each new value.
  static std::vector<std::pair<long long, json>> Changes(const std::vector<json>& lines, const std::string& path) {
    std::vector<std::pair<long long, json>> out;
    for (const json& l : lines)
      if (l["kind"] == "watch" && l["path"] == path) out.emplace_back(l["frame"].get<long long>(), l["value"]);
    return out;
  }

  fs::path folder_;
};

TEST_F(RulesRun, StartToFinishThroughFallsASkipAndAPause) {
  const auto lines = Run({"#clock/Timer.isGameEnd", "#clockText/Text.text", "#namePanel.active", "#nameTaken.active",
                          "#nameTaken/Text.text", "#endCanvas.active", "#board/Leaderboard.isPlayerDisplayed", "#player/PlayerLevelBehaviour.levelPlayer"});

  Lines story;
  for (const json& l : lines)
    if (l["kind"] == "analytics" || l["kind"] == "sound" || l["kind"] == "prefs" || l["kind"] == "leaderboard")
      story.push_back(Render(l));
  const Lines expected{
      // Start: first launch (the flag waits for the next flush), music, the finish flow's and the
      // board's fetches.
      "prefs set FirstGame=1", "analytics level_up level=0", "sound play BackgroundMusic", "leaderboard fetch sent", "leaderboard fetch sent",
      "leaderboard fetch ok 3", "leaderboard fetch ok 3",
      // Level 1, then the pause panel's restart: level 0.
      "analytics level_up level=1", "analytics level_up level=0",
      // Levels 1 and 2 again, the fall.
      "analytics level_up level=1", "analytics level_up level=2", "sound play DeathSoundEffect",
      // Level 3 is saved and flushed; the hazard.
      "analytics level_up level=3", "prefs set LevelPreviousGame=3", "prefs set TimePreviousGame=t", "prefs flush",
      "sound play DeathSoundEffect",
      // The skip: saved without a flush, two level events, then the skip event.
      "analytics level_up level=4", "prefs set LevelPreviousGame=4", "prefs set TimePreviousGame=t",
      "analytics level_up level=4", "analytics skipped_level_data new_level=4",
      // The name, the first record, the upload, the cleared run.
      // The upload is pending from the moment the record is stored (the same flush) until the
      // board has it.
      "prefs set PlayerName=\"rules-runner\"", "prefs flush", "prefs set PendingUploads=[rules-runner 16;]",
      "prefs set CurrentTime=t", "prefs flush", "leaderboard upload sent rules-runner",
      "prefs set LevelPreviousGame=0", "prefs set TimePreviousGame=0.0", "prefs flush",
      "leaderboard upload ok rules-runner", "prefs set PendingUploads=[]", "prefs flush",
      // The reset: level 0 and the board again, now with the upload.
      "analytics level_up level=0", "leaderboard fetch sent", "leaderboard fetch ok 4"};
  EXPECT_EQ(story, expected);

  // No scene error or warning anywhere in the run.
  for (const json& l : lines) {
    if (l["kind"] == "log") {
      EXPECT_EQ(l["level"], "info") << l.dump();
    }
  }

  // The clock stops at the pause, the restart runs it, the second pause holds it for two
  // seconds, the finish stops it and the reset runs it again.
  const auto clockStops = Changes(lines, "#clock/Timer.isGameEnd");
  std::vector<long long> frames;
  for (const auto& [frame, value] : clockStops) frames.push_back(frame);
  ASSERT_EQ(clockStops.size(), 7u) << json(frames).dump();
  EXPECT_EQ(clockStops[1], (std::pair<long long, json>{150, true}));
  EXPECT_EQ(clockStops[2], (std::pair<long long, json>{180, false}));
  EXPECT_EQ(clockStops[3], (std::pair<long long, json>{960, true}));
  EXPECT_EQ(clockStops[4], (std::pair<long long, json>{1080, false}));
  EXPECT_EQ(clockStops[5].second, true);  // the end of the course
  EXPECT_EQ(clockStops[6], (std::pair<long long, json>{1440, false}));
  for (const auto& [frame, text] : Changes(lines, "#clockText/Text.text"))
    EXPECT_FALSE(frame > 960 && frame <= 1080) << "the clock text changed during the pause at frame " << frame;

  // The name panel: the blank name is refused with the rule's reason, the taken name with the
  // alert's own text, and the free name closes it and opens the end canvas.
  const auto panel = Changes(lines, "#namePanel.active");
  ASSERT_EQ(panel.size(), 3u);
  EXPECT_EQ(panel[1].second, true);
  EXPECT_EQ(panel[2], (std::pair<long long, json>{1360, false}));
  const auto alert = Changes(lines, "#nameTaken.active");
  ASSERT_EQ(alert.size(), 3u);
  EXPECT_EQ(alert[1], (std::pair<long long, json>{1320, true}));
  EXPECT_EQ(alert[2], (std::pair<long long, json>{1360, false}));
  const auto alertText = Changes(lines, "#nameTaken/Text.text");
  EXPECT_EQ(alertText, (std::vector<std::pair<long long, json>>{{1, "This name is taken"},
                                                                 {1320, "Name may not begin or end with a space"},
                                                                 {1340, "This name is taken"}}));

  // The board marks the player's row after the reset's fetch.
  const auto marked = Changes(lines, "#board/Leaderboard.isPlayerDisplayed");
  ASSERT_FALSE(marked.empty());
  EXPECT_EQ(marked.back().second, true);
  EXPECT_GE(marked.back().first, 1440);

  // The levels in order: 0, 1, 0 (restart), 1, 2, 3, 4 (skip), 0 (reset).
  Lines levels;
  for (const auto& [frame, value] : Changes(lines, "#player/PlayerLevelBehaviour.levelPlayer")) levels.push_back(value.dump());
  EXPECT_EQ(levels, (Lines{"0", "1", "0", "1", "2", "3", "4", "0"}));

  // What the run left on disk and on the board.
  sky::PrefsStore disk(folder_ / "prefs.json");
  EXPECT_EQ(disk.GetInt("LevelPreviousGame", -1), 0);
  EXPECT_EQ(disk.GetFloat("TimePreviousGame", -1.0f), 0.0f);
  EXPECT_EQ(disk.GetString("PlayerName", ""), "rules-runner");
  EXPECT_EQ(disk.GetInt("FirstGame", 0), 1);
  const float best = disk.GetFloat("CurrentTime", -1.0f);
  EXPECT_GT(best, 10.0f);
  std::ifstream boardFile(folder_ / "board.json");
  const json board = json::parse(boardFile);
  bool uploaded = false;
  for (const json& e : board)
    if (e["name"] == "rules-runner") {
      uploaded = true;
      EXPECT_EQ(e["score"].get<int>(), static_cast<int>(best));
    }
  EXPECT_TRUE(uploaded) << board.dump();
}

// The same run told by the game's own trace lines: each step of the script, in the player's terms.
TEST_F(RulesRun, TheGameLinesTellTheRunStepByStep) {
  const auto lines = Run({});
  Lines story;
  for (const json& l : lines) {
    if (l["kind"] != "game") continue;
    std::string s = std::to_string(l["frame"].get<long long>()) + " " + l["event"].get<std::string>();
    for (const char* key : {"level", "cause", "panel", "name", "reason", "record"})
      if (l.contains(key)) s += " " + (l[key].is_string() ? l[key].get<std::string>() : l[key].dump());
    story.push_back(s);
  }
  ASSERT_GE(story.size(), 2u);
  // Where the runner meets a marker depends on the physics; the script's own steps come at its frames.
  const Lines expected{
      "level reached 1", "150 paused", "180 restarted 0", "level reached 1", "level reached 2",
      "respawned 2 fell", "level reached 3", "900 respawned 3 hazard", "960 paused", "1080 resumed",
      "1100 skipped 4", "end of course 4", "panel shown name", "1320 name refused     blank" /* the typed name is three spaces */, "1340 name refused ann taken",
      "1360 name stored rules-runner", "1360 finished first", "1360 upload sent rules-runner", "1361 upload accepted rules-runner"};
  Lines got = story;
  for (std::string& line : got)
    if (line.find("level reached") != std::string::npos || line.find("fell") != std::string::npos ||
        line.find("end of course") != std::string::npos || line.find("panel shown") != std::string::npos)
      line = line.substr(line.find(' ') + 1);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace skytest
