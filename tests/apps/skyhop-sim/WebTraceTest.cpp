// The WebAssembly simulator (skyhop-sim.js under node, from `make web`) and the native one run
// the course bot's recorded run and must print the same trace, byte for byte: a replay recorded
// in a browser is checked on the server by the native build.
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
