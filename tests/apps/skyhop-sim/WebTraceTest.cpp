// The WebAssembly simulator (skyhop-sim.js under node, from `make web`) and the native one run
// the course bot's recorded run and must print the same trace, byte for byte: a replay recorded
// in a browser is checked on the server by the native build. The bot's run as a recording,
// replayed by both with a state hash at every frame, must hash alike at every frame.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string WebSimPath() {
  const char* dir = std::getenv("SKYHOP_WEB_BIN");
  return std::string(dir ? dir : SKYHOP_WEB_BINARY_DIR) + "/apps/skyhop-sim/skyhop-sim.js";
}

std::string NativeSimPath() {
  const char* bin = std::getenv("SKYHOP_BIN");
  return std::string(bin ? bin : SKYHOP_BINARY_DIR) + "/apps/skyhop-sim/skyhop-sim";
}

int RunQuietly(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(WebSimulator, CourseRunTracesLikeTheNativeSimulator) {
  if (!fs::exists(WebSimPath())) GTEST_SKIP() << WebSimPath() << " is missing: `make web` builds it";
  if (RunQuietly("node --version") != 0) GTEST_SKIP() << "node is not installed";

  const std::string source = SKYHOP_SOURCE_DIR;
  // Everything the simulation moves, read every frame it changes: the runner, a rival, the
  // camera rig and a moving platform's blend shape would all drift apart at the first
  // differently rounded step.
  const std::string args = " --scene " + source + "/assets/scenes/course.json --input " + source +
                           "/assets/scenes/course-bot-input.json --seed 7"
                           " --watch '#player.position' --watch '#player.rotation' --watch '#rivalA.position'"
                           " --watch '#rivalA.rotation' --watch '#cameraRig.rotation' --watch '#mainCamera.position'"
                           " --watch '#clock/Timer.currentTime' --trace ";
  const fs::path dir = fs::path(::testing::TempDir()) / ("web-trace-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(RunQuietly(NativeSimPath() + args + (dir / "native.trace").string()), 0);
  ASSERT_EQ(RunQuietly("node " + WebSimPath() + args + (dir / "web.trace").string()), 0);

  const std::vector<std::string> native = Lines(dir / "native.trace");
  const std::vector<std::string> web = Lines(dir / "web.trace");
  ASSERT_GT(native.size(), 1000u) << "the run should move a lot";
  for (size_t i = 0; i < std::min(native.size(), web.size()); ++i)
    ASSERT_EQ(web[i], native[i]) << "first difference at line " << i + 1;
  EXPECT_EQ(web.size(), native.size());
  fs::remove_all(dir);
}

TEST(WebSimulator, TheBotsRecordingReplaysWithTheNativeStateHashAtEveryFrame) {
  if (!fs::exists(WebSimPath())) GTEST_SKIP() << WebSimPath() << " is missing: `make web` builds it";
  if (RunQuietly("node --version") != 0) GTEST_SKIP() << "node is not installed";

  const std::string source = SKYHOP_SOURCE_DIR;
  const fs::path dir = fs::path(::testing::TempDir()) / ("web-hashes-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string scene = " --scene " + source + "/assets/scenes/course.json";
  const std::string recording = (dir / "bot.rec").string();
  ASSERT_EQ(RunQuietly(NativeSimPath() + scene + " --input " + source + "/assets/scenes/course-bot-input.json --record " + recording), 0);
  // The whole run, every frame: positions, velocities, states and the clock of every object.
  const std::string replay = scene + " --replay " + recording + " --hash-every 1 --trace ";
  ASSERT_EQ(RunQuietly(NativeSimPath() + replay + (dir / "native.trace").string()), 0);
  ASSERT_EQ(RunQuietly("node " + WebSimPath() + replay + (dir / "web.trace").string()), 0);

  const auto hashes = [](const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
      if (line.find("\"kind\":\"hash\"") != std::string::npos) out.push_back(line);
    return out;
  };
  const std::vector<std::string> native = hashes(Lines(dir / "native.trace"));
  const std::vector<std::string> web = hashes(Lines(dir / "web.trace"));
  ASSERT_EQ(native.size(), 6707u) << "one hash a frame over the bot's whole run";
  ASSERT_EQ(web.size(), native.size());
  for (size_t i = 0; i < native.size(); ++i) ASSERT_EQ(web[i], native[i]) << "first different state at frame " << i + 1;
  // And everything else the run traced.
  EXPECT_EQ(Lines(dir / "web.trace"), Lines(dir / "native.trace"));
  fs::remove_all(dir);
}
