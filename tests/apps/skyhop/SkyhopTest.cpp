// The desktop game end to end on a private Xvfb display with Mesa's software renderer: a
// screenshot of the character scene shows the sky, the floor and the character, and every level
// of the course, seen from its spawn point, shows the runner on its road under the sky.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include "tests/support/XvfbDisplay.h"

namespace {

std::string Sim() { return std::string(std::getenv("SKYHOP_BIN") ? std::getenv("SKYHOP_BIN") : SKYHOP_BINARY_DIR) + "/apps/skyhop-sim/skyhop-sim"; }

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Skyhop() { return std::string(std::getenv("SKYHOP_BIN") ? std::getenv("SKYHOP_BIN") : SKYHOP_BINARY_DIR) + "/apps/skyhop/skyhop"; }

/// Runs skyhop with the arguments; its exit code, and what it wrote to stderr.
int RunSkyhop(const std::string& arguments, std::string* errors = nullptr) {
  const std::string errorFile = (std::filesystem::temp_directory_path() / ("skyhop-test-" + std::to_string(getpid()) + ".err")).string();
  const int status = std::system((Skyhop() + " " + arguments + " 2>" + errorFile).c_str());
  if (errors) {
    std::FILE* f = std::fopen(errorFile.c_str(), "r");
    char buffer[4096] = {};
    if (f) {
      errors->assign(buffer, std::fread(buffer, 1, sizeof(buffer) - 1, f));
      std::fclose(f);
    }
  }
  std::filesystem::remove(errorFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Rgb {
  double r = 0, g = 0, b = 0;
  double Saturation() const { return std::max({r, g, b}) - std::min({r, g, b}); }
};

class SkyhopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new testsupport::XvfbDisplay("1280x720x24"); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(display_->display().empty()) << "Xvfb did not start (package xvfb)"; }

  /// The mean colour of a rect of the image (x, y from the top left).
  Rgb Mean(int x0, int y0, int x1, int y1) const {
    Rgb sum;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const unsigned char* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
        sum.r += p[0];
        sum.g += p[1];
        sum.b += p[2];
      }
    const double n = static_cast<double>((x1 - x0) * (y1 - y0));
    return {sum.r / n, sum.g / n, sum.b / n};
  }

  /// Loads the PNG into `pixels`; false when it cannot be read.
  bool Load(const std::string& png) {
    int channels = 0;
    pixels = stbi_load(png.c_str(), &width, &height, &channels, 4);
    return pixels != nullptr;
  }
  void TearDown() override {
    if (pixels) stbi_image_free(pixels);
    pixels = nullptr;
  }
  /// How many different colours the rect holds, each channel cut to 8 steps.
  size_t CoarseColours(int x0, int y0, int x1, int y1) const {
    std::set<int> seen;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const unsigned char* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
        seen.insert((p[0] >> 5) << 6 | (p[1] >> 5) << 3 | (p[2] >> 5));
      }
    return seen.size();
  }

  static testsupport::XvfbDisplay* display_;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
};

testsupport::XvfbDisplay* SkyhopTest::display_ = nullptr;

TEST_F(SkyhopTest, TheCharacterSceneRendersSkyFloorAndCharacter) {
  const auto temp = std::filesystem::temp_directory_path();
  const std::string png = (temp / ("skyhop-shot-" + std::to_string(getpid()) + ".png")).string();
  const std::string prefs = (temp / ("skyhop-prefs-" + std::to_string(getpid()) + ".json")).string();
  std::string errors;
  ASSERT_EQ(RunSkyhop("--scene " SKYHOP_SOURCE_DIR "/assets/scenes/character.json --prefs " + prefs +
                          " --offline --size 1280x720 --screenshot " + png + " --frames 30",
                      &errors),
            0)
      << errors;
  std::filesystem::remove(prefs);
  int channels = 0;
  pixels = stbi_load(png.c_str(), &width, &height, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  std::filesystem::remove(png);
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 720);

  const Rgb sky = Mean(540, 10, 740, 60);          // above the horizon
  const Rgb character = Mean(620, 340, 660, 400);  // the player's body, centred ahead of the camera
  const Rgb floor = Mean(200, 620, 1080, 710);     // the floor in front of the player
  // The sky is blue.
  EXPECT_GT(sky.b - sky.r, 30.0) << sky.r << " " << sky.g << " " << sky.b;
  // The character is its orange, not the floor or the sky.
  EXPECT_GT(character.r - character.b, 50.0) << character.r << " " << character.g << " " << character.b;
  // The floor is a lit, greyish surface, darker than the sky and unlike it.
  EXPECT_LT(floor.Saturation(), 60.0);
  EXPECT_GT(floor.r + floor.g + floor.b, 300.0);
  EXPECT_GT((sky.r + sky.g + sky.b) - (floor.r + floor.g + floor.b), 30.0);
  // And the character casts a shadow on it: the floor right of its feet is darker.
  const Rgb shadow = Mean(680, 470, 720, 490);
  EXPECT_LT(shadow.r + shadow.g + shadow.b, (floor.r + floor.g + floor.b) * 0.8);
}

/// The ids of the course's spawn points, level by level, as the respawn lists them.
std::vector<std::string> CourseSpawnIds(const nlohmann::json& course) {
  for (const auto& object : course["objects"])
    if (object.value("id", "") == "respawn")
      for (const auto& component : object["components"])
        if (component["type"] == "Respawn") {
          std::vector<std::string> ids;
          for (const auto& ref : component["transformSpawnPoints"]) ids.push_back(ref.get<std::string>().substr(1));
          return ids;
        }
  return {};
}

const nlohmann::json* FindObject(const nlohmann::json& objects, const std::string& id) {
  for (const auto& object : objects) {
    if (object.value("id", "") == id) return &object;
    if (object.contains("children"))
      if (const nlohmann::json* found = FindObject(object["children"], id)) return found;
  }
  return nullptr;
}

TEST_F(SkyhopTest, EveryLevelOfTheCourseShowsTheRunnerOnItsRoadFromItsSpawn) {
  std::ifstream in(SKYHOP_SOURCE_DIR "/assets/scenes/course.json");
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json course = nlohmann::json::parse(text.str(), nullptr, true, /*ignore_comments=*/true);
  const std::vector<std::string> spawns = CourseSpawnIds(course);
  ASSERT_GE(spawns.size(), 12u);

  const auto temp = std::filesystem::temp_directory_path() / ("skyhop-levels-" + std::to_string(getpid()));
  std::filesystem::create_directories(temp);
  for (size_t level = 0; level < spawns.size(); ++level) {
    SCOPED_TRACE("level " + std::to_string(level) + " (" + spawns[level] + ")");
    // Spawn points lie in the course's root, so their positions are the world's.
    const nlohmann::json* spawn = FindObject(course["objects"], spawns[level]);
    ASSERT_NE(spawn, nullptr);
    // The course with the player standing on the level's spawn and playing that level.
    nlohmann::json scene = course;
    for (auto& object : scene["objects"]) {
      if (object.value("id", "") != "player") continue;
      const auto& at = (*spawn)["position"];
      object["position"] = {at[0], at[1].get<double>() + 0.05, at[2]};
      for (auto& component : object["components"])
        if (component["type"] == "PlayerLevelBehaviour") component["levelPlayer"] = level;
    }
    const std::string sceneFile = (temp / ("level" + std::to_string(level) + ".json")).string();
    const std::string png = (temp / ("level" + std::to_string(level) + ".png")).string();
    std::ofstream(sceneFile) << scene.dump();
    std::string errors;
    ASSERT_EQ(RunSkyhop("--scene " + sceneFile + " --prefs " + (temp / "prefs.json").string() +
                            " --offline --size 640x360 --screenshot " + png + " --frames 5",
                        &errors),
              0)
        << errors;
    ASSERT_TRUE(Load(png));
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 360);
    const Rgb sky = Mean(150, 75, 250, 100);         // between the level text and the clock
    const Rgb runner = Mean(312, 185, 328, 220);     // the player, ahead of the follow camera
    const Rgb road = Mean(225, 270, 265, 285);       // beside the spawn ring, at the player's feet
    EXPECT_GT(sky.b - sky.r, 25.0) << sky.r << " " << sky.g << " " << sky.b;
    EXPECT_GT(runner.r - runner.b, 50.0) << runner.r << " " << runner.g << " " << runner.b;
    // The road is lit ground under the runner, not the sky seen through where it should be.
    EXPECT_GT(road.r + road.g + road.b, 200.0);
    EXPECT_GT(std::abs(road.r - sky.r) + std::abs(road.g - sky.g) + std::abs(road.b - sky.b), 12.0)
        << road.r << " " << road.g << " " << road.b;
    EXPECT_GT(CoarseColours(0, 0, 640, 360), 20u);
    stbi_image_free(pixels);
    pixels = nullptr;
  }
  std::filesystem::remove_all(temp);
}

TEST_F(SkyhopTest, TheFrameLoopRunsNoFasterThanTheRunClockAsks) {
  // The sample scene's run clock asks for 60 frames/s; without a cap this loop runs several
  // times faster. A slower machine only lowers the rate, so the bound cannot fail by chance.
  const auto temp = std::filesystem::temp_directory_path();
  const std::string prefs = (temp / ("skyhop-prefs-rate-" + std::to_string(getpid()) + ".json")).string();
  const std::string out = (temp / ("skyhop-stats-" + std::to_string(getpid()) + ".json")).string();
  ASSERT_EQ(RunSkyhop("--scene " SKYHOP_SOURCE_DIR "/assets/scenes/sample.json --prefs " + prefs + " --offline --frames 60 --stats >" + out), 0);
  std::FILE* f = std::fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[2048] = {};
  const size_t n = std::fread(line, 1, sizeof(line) - 1, f);
  std::fclose(f);
  std::filesystem::remove(out);
  std::filesystem::remove(prefs);
  const std::string stats(line, n);
  const size_t at = stats.find("\"framesPerSecond\":");
  ASSERT_NE(at, std::string::npos) << stats;
  const double rate = std::stod(stats.substr(at + 18));
  EXPECT_GT(rate, 0.0);
  EXPECT_LE(rate, 61.5) << stats;
}

TEST_F(SkyhopTest, AReplayInTheWindowTracesLikeTheSimulatorAndShowsTheRunner) {
  // The bot's course run, recorded by the simulator; the window shows its first 900 frames
  // (15 s: the start plaza, the dunes and the fall the bot takes there on purpose).
  const auto temp = std::filesystem::temp_directory_path() / ("skyhop-replay-" + std::to_string(getpid()));
  std::filesystem::create_directories(temp);
  const std::string course = SKYHOP_SOURCE_DIR "/assets/scenes/course.json";
  const std::string recording = (temp / "run.rec").string();
  ASSERT_EQ(std::system((Sim() + " --scene " + course + " --input " SKYHOP_SOURCE_DIR "/assets/scenes/course-bot-input.json --record " +
                         recording + " 2>/dev/null").c_str()),
            0);
  const std::string frames = " --frames 900 --hash-every 1 --trace ";
  ASSERT_EQ(std::system((Sim() + " --scene " + course + " --replay " + recording + frames + (temp / "sim.trace").string() +
                         " 2>/dev/null").c_str()),
            0);
  const std::string png = (temp / "replay.png").string();
  std::string errors;
  ASSERT_EQ(RunSkyhop("--scene " + course + " --replay " + recording + " --size 640x360 --screenshot " + png + frames +
                          (temp / "window.trace").string(),
                      &errors),
            0)
      << errors;
  const std::string simTrace = ReadText(temp / "sim.trace");
  EXPECT_GT(std::count(simTrace.begin(), simTrace.end(), '\n'), 900);
  EXPECT_EQ(ReadText(temp / "window.trace"), simTrace) << "the window's run is the simulator's, hash for hash";

  // The follow camera looks over the runner's shoulder: the orange runner ahead, under the sky.
  ASSERT_TRUE(Load(png));
  const Rgb sky = Mean(150, 75, 250, 100);
  const Rgb runner = Mean(312, 185, 328, 220);
  EXPECT_GT(sky.b - sky.r, 25.0) << sky.r << " " << sky.g << " " << sky.b;
  EXPECT_GT(runner.r - runner.b, 50.0) << runner.r << " " << runner.g << " " << runner.b;

  // A recording of another scene, or one that is not a recording, is refused with the reason.
  EXPECT_EQ(RunSkyhop("--scene " SKYHOP_SOURCE_DIR "/assets/scenes/sample.json --replay " + recording + " --frames 1", &errors), 2);
  EXPECT_NE(errors.find("another scene"), std::string::npos) << errors;
  EXPECT_EQ(RunSkyhop("--scene " + course + " --replay " + course + " --frames 1", &errors), 2);
  EXPECT_NE(errors.find(course), std::string::npos) << errors;
  EXPECT_EQ(RunSkyhop("--replay " + recording + " --seed 3", &errors), 2);
  EXPECT_NE(errors.find("leave out --seed"), std::string::npos) << errors;
  std::filesystem::remove_all(temp);
}

/// The state hashes of a trace, in order.
std::vector<std::string> Hashes(const std::string& trace) {
  std::istringstream lines(trace);
  std::vector<std::string> hashes;
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json j = nlohmann::json::parse(line);
    if (j["kind"] == "hash") hashes.push_back(j["state"]);
  }
  return hashes;
}

/// Plays the script `hand.json` in `folder` on `scene` in a 640x360 window, offline, for `frames`
/// frames, recording the run to `run.rec` and its trace, with a state hash a frame, to
/// `window.trace`; skyhop's exit code, and what it wrote to stderr in `errors`.
int PlayRecorded(const std::filesystem::path& folder, const std::string& scene, int frames, std::string& errors) {
  return RunSkyhop("--scene " + scene + " --prefs " + (folder / "prefs.json").string() + " --offline --size 640x360 --frames " +
                       std::to_string(frames) + " --input " + (folder / "hand.json").string() + " --record " +
                       (folder / "run.rec").string() + " --hash-every 1 --trace " + (folder / "window.trace").string(),
                   &errors);
}

TEST_F(SkyhopTest, APlayedRunIsRecordedAndReRunsHashForHash) {
  // Keys and mouse presses go into SDL's queue as a player's would, while the window keeps real
  // time (frames caught up as they fall due); the simulator re-runs the recording it leaves.
  const auto temp = std::filesystem::temp_directory_path() / ("skyhop-played-" + std::to_string(getpid()));
  std::filesystem::create_directories(temp);
  const std::string course = SKYHOP_SOURCE_DIR "/assets/scenes/course.json";
  {
    std::ofstream input(temp / "hand.json");
    input << R"({"events": [
      {"frame": 5, "key": "w", "down": true}, {"frame": 10, "key": "space", "down": true},
      {"frame": 14, "key": "space", "down": false}, {"frame": 20, "key": "d", "down": true},
      {"frame": 30, "pointer": {"id": -1, "phase": "began", "pos": [300, 200]}},
      {"frame": 34, "pointer": {"id": -1, "phase": "moved", "pos": [340, 210]}},
      {"frame": 38, "pointer": {"id": -1, "phase": "ended", "pos": [360, 210]}},
      {"frame": 45, "key": "d", "down": false}, {"frame": 60, "key": "w", "down": false}]})";
  }
  const std::string recording = (temp / "run.rec").string();
  std::string errors;
  ASSERT_EQ(PlayRecorded(temp, course, 90, errors), 0) << errors;
  const nlohmann::json rec = nlohmann::json::parse(ReadText(recording));
  // The window's screen is in the header; the keys went through at their frames, in order.
  EXPECT_EQ(rec["recording"]["screen"], nlohmann::json::array({640, 360}));
  std::vector<std::string> keys;
  for (const auto& e : rec["events"])
    if (e.contains("key")) keys.push_back(e["key"].get<std::string>() + (e["down"].get<bool>() ? "+" : "-"));
  EXPECT_EQ(keys, (std::vector<std::string>{"w+", "space+", "space-", "d+", "d-", "w-"}));
  ASSERT_EQ(std::system((Sim() + " --scene " + course + " --replay " + recording + " --offline --hash-every 1 --trace " +
                         (temp / "sim.trace").string() + " 2>/dev/null").c_str()),
            0);
  const std::string played = ReadText(temp / "window.trace");
  EXPECT_EQ(ReadText(temp / "sim.trace"), played) << "the re-run is the played run, line for line";
  const std::vector<std::string> hashes = Hashes(played);
  ASSERT_EQ(static_cast<long long>(hashes.size()), rec["frames"].get<long long>());
  EXPECT_NE(hashes.front(), hashes.back());
  std::filesystem::remove_all(temp);
}

TEST_F(SkyhopTest, AWindowTurnedUprightAndAFingerMidRunAreRecordedAndReRunHashForHash) {
  // The window resized to portrait as a phone turns, then a finger on the screen (the first, so
  // the on-screen controls show from then on): both go into the recording at the frames the
  // window took them, and the simulator's re-run lays out and hit-tests as the window did. Played
  // offline: the recording says so, and the re-run is offline without being told.
  const auto temp = std::filesystem::temp_directory_path() / ("skyhop-turned-" + std::to_string(getpid()));
  std::filesystem::create_directories(temp);
  const std::string course = SKYHOP_SOURCE_DIR "/assets/scenes/course.json";
  std::ofstream(temp / "hand.json") << R"({"events": [
      {"frame": 5, "screen": [360, 640]}, {"frame": 10, "key": "w", "down": true},
      {"frame": 40, "pointer": {"id": 0, "phase": "began", "pos": [300, 60]}},
      {"frame": 46, "pointer": {"id": 0, "phase": "ended", "pos": [300, 60]}},
      {"frame": 50, "pointer": {"id": 0, "phase": "began", "pos": [60, 100]}},
      {"frame": 55, "pointer": {"id": 0, "phase": "moved", "pos": [60, 160]}},
      {"frame": 80, "pointer": {"id": 0, "phase": "ended", "pos": [60, 160]}}, {"frame": 90, "key": "w", "down": false}]})";
  const std::string recording = (temp / "run.rec").string();
  std::string errors;
  ASSERT_EQ(PlayRecorded(temp, course, 120, errors), 0) << errors;
  const nlohmann::json rec = nlohmann::json::parse(ReadText(recording));
  EXPECT_EQ(rec["recording"]["screen"], nlohmann::json::array({640, 360}));
  EXPECT_EQ(rec["recording"]["online"], false);
  // In the order the window took them: the new size, then the touch screen just before its finger.
  std::vector<std::string> changes;
  for (const auto& e : rec["events"]) {
    if (e.contains("screen")) changes.push_back("screen " + e["screen"].dump());
    if (e.contains("touch")) changes.push_back("touch");
    if (e.contains("pointer") && e["pointer"]["phase"] == "began") changes.push_back("finger");
  }
  EXPECT_EQ(changes, (std::vector<std::string>{"screen [360,640]", "touch", "finger", "finger"}));
  ASSERT_EQ(std::system((Sim() + " --scene " + course + " --replay " + recording + " --hash-every 1 --trace " +
                         (temp / "sim.trace").string() + " 2>/dev/null").c_str()),
            0);
  EXPECT_EQ(ReadText(temp / "sim.trace"), ReadText(temp / "window.trace")) << "the re-run is the played run, line for line";
  std::filesystem::remove_all(temp);
}

TEST_F(SkyhopTest, ABestRunPlayedInTheWindowVerifiesWithItsScore) {
  // The template course with a runner that walks by itself to the finish (7 s); the stored name
  // sends the time to the board at once. The best run's file lands beside the saves.
  const auto temp = std::filesystem::temp_directory_path() / ("skyhop-best-" + std::to_string(getpid()));
  std::filesystem::create_directories(temp);
  std::string text = ReadText(SKYHOP_SOURCE_DIR "/assets/scenes/template-course.json");
  const std::string mover = "{\"type\": \"ScriptedMover\"}";
  ASSERT_NE(text.find(mover), std::string::npos);
  text.replace(text.find(mover), mover.size(), "{\"type\": \"ScriptedMover\", \"velocity\": [0, 0, 6]}");
  const std::string scene = (temp / "walk.json").string();
  std::ofstream(scene) << text;
  std::ofstream(temp / "prefs.json") << R"({"entries": {"PlayerName": {"type": "string", "value": "walker"}}, "version": 1})";
  std::ofstream(temp / "hand.json") << R"({"events": [{"frame": 3, "key": "space", "down": true}, {"frame": 9, "key": "space", "down": false}]})";
  std::string errors;
  ASSERT_EQ(RunSkyhop("--scene " + scene + " --prefs " + (temp / "prefs.json").string() + " --offline --size 320x180 --screenshot " +
                          (temp / "end.png").string() + " --frames 520 --input " + (temp / "hand.json").string(),
                      &errors),
            0)
      << errors;
  const std::filesystem::path best = temp / "prefs.best-run.json";
  ASSERT_TRUE(std::filesystem::exists(best)) << errors;
  const nlohmann::json run = nlohmann::json::parse(ReadText(best));
  const float time = run["recording"]["time"].get<float>();
  EXPECT_GT(time, 5.0f);
  const std::string score = std::to_string(static_cast<long long>(time));
  const std::string verify = Sim() + " --scene " + scene + " --replay " + best.string() + " --verify-score ";
  EXPECT_EQ(std::system((verify + score + " >/dev/null 2>&1").c_str()) >> 8, 0);
  EXPECT_EQ(std::system((verify + std::to_string(static_cast<long long>(time) + 1) + " >/dev/null 2>&1").c_str()) >> 8, 3);

  // Played again against a server whose board re-runs every upload: the best run goes with the
  // time, and the board takes it.
  const std::string server = std::string(std::getenv("SKYHOP_BIN") ? std::getenv("SKYHOP_BIN") : SKYHOP_BINARY_DIR) + "/server/skyhop-server";
  const std::string key(64, 'a');
  ASSERT_EQ(std::system((server + " --host 127.0.0.1 --port 0 --db " + (temp / "board.db").string() + " --access-log off --verify-nice 0 --verify-board " +
                         key + "=" + scene + " --simulator " + Sim() + " >" + (temp / "server.out").string() + " 2>&1 & echo $! >" +
                         (temp / "server.pid").string()).c_str()),
            0);
  std::string port;
  for (int i = 0; i < 100 && port.empty(); ++i) {
    const std::string out = ReadText(temp / "server.out");
    if (const size_t at = out.find("listening on 127.0.0.1:"); at != std::string::npos && out.find('\n', at) != std::string::npos)
      port = out.substr(at + 23, out.find('\n', at) - at - 23);
    else
      std::system("sleep 0.1");
  }
  ASSERT_FALSE(port.empty()) << ReadText(temp / "server.out");
  std::ofstream(temp / "settings.json") << R"({"leaderboardUrl": "http://127.0.0.1:)" << port << R"(", "leaderboardPublicKey": ")" << key
                                         << R"(", "analyticsEndpoint": ""})";
  std::ofstream(temp / "prefs.json") << R"({"entries": {"PlayerName": {"type": "string", "value": "walker"}}, "version": 1})";
  std::filesystem::remove(best);
  const std::string trace = (temp / "online.trace").string();
  EXPECT_EQ(RunSkyhop("--scene " + scene + " --prefs " + (temp / "prefs.json").string() + " --settings " + (temp / "settings.json").string() +
                          " --size 320x180 --frames 560 --input " + (temp / "hand.json").string() + " --trace " + trace,
                      &errors),
            0)
      << errors;
  std::system(("kill $(cat " + (temp / "server.pid").string() + ")").c_str());
  const std::string online = ReadText(trace);
  EXPECT_NE(online.find("\"upload accepted\""), std::string::npos) << online;
  EXPECT_EQ(online.find("\"upload refused\""), std::string::npos) << online;
  std::filesystem::remove_all(temp);
}

TEST_F(SkyhopTest, BadArgumentsAndScenesStopWithTheirReason) {
  std::string errors;
  EXPECT_EQ(RunSkyhop("--size big", &errors), 2);
  EXPECT_NE(errors.find("--size: expected WIDTHxHEIGHT"), std::string::npos) << errors;
  EXPECT_EQ(RunSkyhop("--screenshot x.png", &errors), 2);
  EXPECT_NE(errors.find("--frames"), std::string::npos) << errors;
  EXPECT_EQ(RunSkyhop("--scene /nonexistent/scene.json --frames 1", &errors), 2);
  EXPECT_NE(errors.find("scene.json"), std::string::npos) << errors;
  // No display: SDL would draw off screen, in a window nobody sees, until killed.
  const std::string withoutDisplay = "--scene " SKYHOP_SOURCE_DIR "/assets/scenes/sample.json --offline --frames 1";
  EXPECT_EQ(std::system(("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:no-display " + Skyhop() + " " + withoutDisplay +
                         " 2>/dev/null").c_str()) >> 8,
            2);
}

}  // namespace
