// Recorded runs in the simulator: the bot's course run recorded and replayed gives the same
// trace and the same state hash at every frame; the best run beside the store verifies with its
// score, and forged or foreign recordings are refused with the reason. A run during which the
// device changed (the screen turned, a touch screen seen, the network lost and back) replays
// with those changes at their frames.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/replay/Recording.h"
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

const std::string kScene = "assets/scenes/course.json";
const std::string kBotScript = "assets/scenes/course-bot-input.json";
const int kBotScore = 107;  // whole seconds the bot's run uploads

struct Result {
  int exit = -1;
  std::string output;  ///< stdout and stderr
};

Result Sim(const std::vector<std::string>& args) {
  std::string command = Binary("/apps/skyhop-sim/skyhop-sim");
  for (const std::string& a : args) command += " '" + a + "'";
  Child child({"/bin/sh", "-c", command + " 2>&1"});
  Result r;
  r.exit = child.Finish(r.output);
  return r;
}

/// The bot's run, played once for the whole suite: its recording, its trace and its best run.
class BotRecording : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    const Result run = Sim({"--scene", kScene, "--input", kBotScript, "--record", *folder_ / "run.rec", "--prefs",
                            *folder_ / "prefs.json", "--trace", *folder_ / "played.trace", "--hash-every", "1"});
    ASSERT_EQ(run.exit, 0) << run.output;
  }
  static void TearDownTestSuite() { delete folder_; }
  static std::string Path(const std::string& name) { return *folder_ / name; }
  /// The best run with `change` applied and its check made to fit again, as a forger would.
  static std::string Forged(const std::string& name, const std::function<void(json&)>& change) {
    json root = json::parse(ReadFile(Path("prefs.best-run.json")));
    root.erase("check");
    change(root);
    std::string body = root.dump();
    body.pop_back();
    const std::string path = Path(name);
    WriteFile(path, body + ",\"check\":\"" + sky::SceneFileHash(root.dump()) + "\"}");
    return path;
  }
  static TempFolder* folder_;
};
TempFolder* BotRecording::folder_ = nullptr;

TEST_F(BotRecording, ReplaysToTheSameTraceAndStateHashes) {
  const Result replay = Sim({"--scene", kScene, "--replay", Path("run.rec"), "--trace", Path("replayed.trace"),
                             "--hash-every", "1"});
  ASSERT_EQ(replay.exit, 0) << replay.output;
  const std::string played = ReadFile(Path("played.trace"));
  EXPECT_EQ(ReadFile(Path("replayed.trace")), played);
  // One hash per frame, and the states really move.
  std::istringstream lines(played);
  std::vector<std::string> hashes;
  for (std::string line; std::getline(lines, line);) {
    const json j = json::parse(line);
    if (j["kind"] == "hash") hashes.push_back(j["state"]);
  }
  EXPECT_EQ(hashes.size(), 6707u);
  EXPECT_NE(hashes.front(), hashes.back());
}

TEST_F(BotRecording, TheCourseKeepsTheBestRunsGhostWithItsTime) {
  const json best = json::parse(ReadFile(Path("prefs.best-run.json")));
  const json ghost = json::parse(ReadFile(Path("prefs.best-ghost.json")));
  ASSERT_FALSE(ghost["samples"].empty());
  // The ghost's last pose is at exactly the run time the best run finished with.
  EXPECT_EQ(ghost["samples"].back()[0].get<float>(), best["recording"]["time"].get<float>());
  EXPECT_EQ(json::parse(ReadFile(Path("prefs.json")))["entries"]["CurrentTime"]["value"], best["recording"]["time"]);
}

TEST_F(BotRecording, TheBestRunVerifiesWithItsScore) {
  const Result verified = Sim({"--scene", kScene, "--replay", Path("prefs.best-run.json"), "--verify-score",
                               std::to_string(kBotScore)});
  EXPECT_EQ(verified.exit, 0) << verified.output;
  EXPECT_NE(verified.output.find("verified"), std::string::npos);
}

struct Forgery {
  const char* name;
  std::function<void(json&)> change;
  int score;
  const char* reason;
};

TEST_F(BotRecording, ForgedRunsAreNotVerified) {
  const Forgery cases[] = {
      {"score_one_lower", [](json&) {}, kBotScore - 1, "different time: the re-run finishes with 107 s"},
      {"score_one_higher", [](json&) {}, kBotScore + 1, "different time"},
      // The start moved by one frame: the runner misses a jump and never reaches the end.
      {"first_stick_event_one_frame_later", [](json& r) { r["events"][1]["frame"] = 2; }, kBotScore, "does not finish"},
      // A late steering event moved: the run ends a little later, within the same second.
      {"late_event_one_frame_later", [](json& r) { r["events"][1000]["frame"] = r["events"][1000]["frame"].get<int>() + 1; },
       kBotScore, "different time: the re-run finishes at"},
      {"claimed_time_changed", [](json& r) { r["recording"]["time"] = r["recording"]["time"].get<double>() - 1.0; },
       kBotScore, "different time"},
  };
  for (const Forgery& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Sim({"--scene", kScene, "--replay", Forged(std::string(c.name) + ".rec", c.change),
                          "--verify-score", std::to_string(c.score)});
    EXPECT_EQ(r.exit, 3) << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
  }
}

TEST_F(BotRecording, RefusesAnotherSceneAnotherBuildAndDamage) {
  const std::string text = ReadFile(Path("run.rec"));
  WriteFile(Path("cut.rec"), text.substr(0, text.size() / 2));
  std::string flipped = text;
  flipped[text.size() / 3] = flipped[text.size() / 3] == '1' ? '2' : '1';
  WriteFile(Path("flipped.rec"), flipped);
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {"other_scene", {"--scene", "assets/scenes/sample.json", "--replay", Path("run.rec")}, "another scene"},
      {"other_build", {"--scene", kScene, "--replay", Forged("build.rec", [](json& r) { r["recording"]["build"] = "old"; })},
       "build \"old\""},
      {"continues_a_saved_run",
       {"--scene", kScene, "--verify-score", std::to_string(kBotScore), "--replay",
        Forged("continued.rec",
               [](json& r) { r["recording"]["prefs"]["entries"]["LevelPreviousGame"] = {{"type", "int"}, {"value", 11}}; })},
       "only a run played from the start verifies"},
      // Script actions no player can send, each able to set the run clock outright.
      {"calls_an_operation",
       {"--scene", kScene, "--verify-score", "1", "--replay",
        Forged("call.rec", [](json& r) {
                 const json call = {{"frame", 1}, {"call", "#clock/Timer.SetCurrentTime(1)"}};
                 r["events"].insert(r["events"].begin(), call);
               })},
       "the event at frame 1 calls an operation directly, which no player can do"},
      {"sets_a_field",
       {"--scene", kScene, "--verify-score", "1", "--replay",
        Forged("set.rec", [](json& r) {
                 const json set = {{"frame", 1}, {"set", "#clock/Timer.currentTime"}, {"value", 1}};
                 r["events"].insert(r["events"].begin(), set);
               })},
       "sets #clock/Timer.currentTime directly"},
      {"truncated", {"--scene", kScene, "--replay", Path("cut.rec")}, "not JSON"},
      {"one_byte_damaged", {"--scene", kScene, "--replay", Path("flipped.rec")}, "at /"},
      {"missing", {"--scene", kScene, "--replay", Path("none.rec")}, "cannot open"},
      {"with_input", {"--scene", kScene, "--replay", Path("run.rec"), "--input", kBotScript}, "leave out --input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Sim(c.args);
    EXPECT_EQ(r.exit, 2) << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
  }
}


/// The template course walked by itself, its name panel's OK button in the top right corner and
/// the on-screen controls there to show, played from a script as a phone would: the network lost
/// at frame 5, the phone turned to portrait at 20, a finger first seen at 30, the name typed at
/// the finish (frame 316) and OK tapped where it is only on the portrait screen, the network back
/// at 360.
class DeviceChanges : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    std::ifstream in(std::string(SKYHOP_SOURCE_DIR) + "/assets/scenes/template-course.json");
    std::string scene((std::istreambuf_iterator<char>(in)), {});
    const std::pair<std::string, std::string> edits[] = {
        {R"({"type": "ScriptedMover"})", R"({"type": "ScriptedMover", "velocity": [0, 0, 6]})"},
        // The name panel covers the screen and its OK button sits in the panel's top right corner.
        {R"({"type": "RectTransform", "sizeDelta": [900, 420]})",
         R"({"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]})"},
        {R"({"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0], "anchoredPosition": [0, 40], "sizeDelta": [320, 100]})",
         R"({"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "sizeDelta": [200, 100]})"},
        {R"("objects": [)", R"("objects": [{"id": "touchControls", "components": [{"type": "TouchControls"}]},)"},
    };
    for (const auto& [from, to] : edits) {
      const std::size_t at = scene.find(from);
      ASSERT_NE(at, std::string::npos) << "the template course no longer holds " << from;
      scene.replace(at, from.size(), to);
    }
    WriteFile(Path("walk.json"), scene);
    WriteFile(Path("phone.json"), R"({"events": [
      {"frame": 5, "online": false},
      {"frame": 20, "screen": [1080, 1920]},
      {"frame": 30, "touch": true},
      {"frame": 320, "set": "#nameInput/InputField.text", "value": "walker"},
      {"frame": 330, "pointer": {"id": 0, "phase": "began", "pos": [1050, 1900]}},
      {"frame": 331, "pointer": {"id": 0, "phase": "ended", "pos": [1050, 1900]}},
      {"frame": 360, "online": true}]})");
    const Result run = Sim({"--scene", Path("walk.json"), "--input", Path("phone.json"), "--frames", "420", "--record",
                            Path("phone.rec"), "--trace", Path("played.trace"), "--hash-every", "1"});
    ASSERT_EQ(run.exit, 0) << run.output;
  }
  static void TearDownTestSuite() { delete folder_; }
  static std::string Path(const std::string& name) { return *folder_ / name; }
  /// The recording without the events `drop` picks, its check made to fit again.
  static std::string Without(const std::string& name, const std::function<bool(const json&)>& drop) {
    json root = json::parse(ReadFile(Path("phone.rec")));
    root.erase("check");
    json kept = json::array();
    for (const json& e : root["events"])
      if (!drop(e)) kept.push_back(e);
    root["events"] = kept;
    std::string body = root.dump();
    body.pop_back();
    WriteFile(Path(name), body + ",\"check\":\"" + sky::SceneFileHash(root.dump()) + "\"}");
    return Path(name);
  }
  static TempFolder* folder_;
};
TempFolder* DeviceChanges::folder_ = nullptr;

TEST_F(DeviceChanges, AreRecordedAtTheirFramesAndReplayToTheSameStateHashes) {
  const json events = json::parse(ReadFile(Path("phone.rec")))["events"];
  for (const json& expected : {json{{"frame", 5}, {"online", false}}, json{{"frame", 20}, {"screen", {1080, 1920}}},
                               json{{"frame", 30}, {"touch", true}}, json{{"frame", 360}, {"online", true}}})
    EXPECT_NE(std::find(events.begin(), events.end(), expected), events.end()) << expected;
  const Result replay = Sim({"--scene", Path("walk.json"), "--replay", Path("phone.rec"), "--trace", Path("replayed.trace"),
                             "--hash-every", "1"});
  ASSERT_EQ(replay.exit, 0) << replay.output;
  const std::string played = ReadFile(Path("played.trace"));
  EXPECT_EQ(ReadFile(Path("replayed.trace")), played);
  // The tap on the turned screen confirmed the name and sent the time, while offline.
  EXPECT_NE(played.find(R"("event":"upload sent","frame":331)"), std::string::npos);
  EXPECT_NE(played.find("the network is not reachable"), std::string::npos);
  const Result verified = Sim({"--scene", Path("walk.json"), "--replay", Path("phone.rec"), "--verify-score", "5"});
  EXPECT_EQ(verified.exit, 0) << verified.output;
}

TEST_F(DeviceChanges, EachChangeLeftOutReplaysDifferently) {
  const std::string played = ReadFile(Path("played.trace"));
  const struct {
    const char* name;
    std::function<bool(const json&)> drop;
    int verifyExit;  ///< of --verify-score 5
  } cases[] = {
      // The tap lands off the landscape screen: no name, no time for the board.
      {"screen", [](const json& e) { return e.contains("screen"); }, 3},
      // The on-screen controls stay hidden.
      {"touch", [](const json& e) { return e.contains("touch"); }, 0},
      // The upload goes through at once.
      {"offline", [](const json& e) { return e.value("online", true) == false; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string without = Without(std::string(c.name) + ".rec", c.drop);
    const Result replay = Sim({"--scene", Path("walk.json"), "--replay", without, "--trace", Path("other.trace"),
                               "--hash-every", "1"});
    ASSERT_EQ(replay.exit, 0) << replay.output;
    EXPECT_NE(ReadFile(Path("other.trace")), played);
    const Result verified = Sim({"--scene", Path("walk.json"), "--replay", without, "--verify-score", "5"});
    EXPECT_EQ(verified.exit, c.verifyExit) << verified.output;
  }
}

}  // namespace
}  // namespace skytest
