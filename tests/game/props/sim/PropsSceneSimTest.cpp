// The props demo scene run by the built simulator, as a level designer would: watches on the
// transforms of a moving platform, its rider, a turntable's rider and a blend-shape weight.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

std::string SimPath() {
  const char* bin = std::getenv("SKYHOP_BIN");
  return std::string(bin ? bin : SKYHOP_BINARY_DIR) + "/apps/skyhop-sim/skyhop-sim";
}

struct SimRun {
  int exitCode = -1;
  std::string out;
  /// Watch path -> (frame -> value) of the frames where it changed (the first frame included).
  std::map<std::string, std::map<long long, json>> watches;

  /// The watched value in force at `frame`.
  json At(const std::string& path, long long frame) const {
    const auto& changes = watches.at(path);
    auto it = changes.upper_bound(frame);
    if (it == changes.begin()) return nullptr;
    return std::prev(it)->second;
  }
};

SimRun RunSim(const std::string& args) {
  SimRun r;
  FILE* p = popen((SimPath() + " " + args + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    const json j = json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.value("kind", "") == "watch")
      r.watches[j["path"].get<std::string>()][j["frame"].get<long long>()] = j["value"];
  }
  return r;
}

/// Fixed steps of 0.02 s taken by the end of frame f at 60 frames/s.
int StepsBy(long long frame) { return static_cast<int>(std::floor(static_cast<double>(frame) * 5.0 / 6.0 + 1e-6)); }

TEST(PropsScene, WatchesFollowThePlatformTheCarryAndTheTurntable) {
  const std::string scene = std::string(SKYHOP_SOURCE_DIR) + "/assets/scenes/props.json";
  const std::filesystem::path script = std::filesystem::path(::testing::TempDir()) / "props-input.json";
  // At frame 150 the rider is put down off the platform: it leaves the trigger volume.
  std::ofstream(script) << R"({"events": [{"frame": 150, "set": "#riderRoot.position", "value": [0, 0.33, 12]}]})";
  const SimRun r = RunSim("--scene " + scene + " --input " + script.string() + " --frames 240 --trace -" +
                       " --watch '#mover.position' --watch '#riderRoot.parent' --watch '#rider.position'" +
                       " --watch '#spinnerRoot.parent' --watch '#spinner.position' --watch '#spinner.rotation'" +
                       " --watch '#spikes/SkinnedMesh.blendShapes[0].weight'");
  ASSERT_EQ(r.exitCode, 0) << r.out;

  // The platform: a new position at every frame with a fixed step, 0.02 units a step toward +z,
  // set exactly on z = 3 when it gets there (step 150, or 151 if the float sum falls just short),
  // then back.
  float highest = 0.0f;
  for (const auto& [frame, value] : r.watches.at("#mover.position")) {
    const float z = value[2].get<float>();
    highest = std::max(highest, z);
    if (StepsBy(frame) < 150) {
      EXPECT_NEAR(z, 0.02f * static_cast<float>(StepsBy(frame)), 1e-4f) << "frame " << frame;
    }
    EXPECT_EQ(value[0].get<float>(), 0.0f);
  }
  EXPECT_EQ(highest, 3.0f);
  const float lastZ = r.At("#mover.position", 240)[2].get<float>();
  EXPECT_TRUE(std::abs(lastZ - 2.0f) < 1e-3f || std::abs(lastZ - 2.02f) < 1e-3f) << lastZ;
  EXPECT_GE(r.watches.at("#mover.position").size(), 190u);  // 200 steps over 240 frames

  // The carry: on the platform from the first physics step until it is set down at frame 150.
  const auto& parent = r.watches.at("#riderRoot.parent");
  EXPECT_EQ(r.At("#riderRoot.parent", 1), nullptr);
  EXPECT_EQ(r.At("#riderRoot.parent", 2), "#mover");
  EXPECT_EQ(r.At("#riderRoot.parent", 149), "#mover");
  EXPECT_EQ(r.At("#riderRoot.parent", 150), nullptr);
  EXPECT_EQ(parent.size(), 3u) << "one enter and one exit";
  // The platform's first step came before the first trigger pass, so the rider trails it by that
  // one step of 0.02 units.
  for (long long f : {2, 60, 120, 149}) {
    const json rider = r.At("#rider.position", f);
    EXPECT_NEAR(rider[2].get<float>(), r.At("#mover.position", f)[2].get<float>() - 0.02f, 1e-4f) << "frame " << f;
    EXPECT_NEAR(rider[0].get<float>(), 0.0f, 1e-4f);
    EXPECT_NEAR(rider[1].get<float>(), 0.33f, 1e-4f);
  }
  // Set down at the start of frame 150, it still rode that frame's platform step (+0.02) before
  // the trigger pass let it go; then it stays.
  const json setDown = r.At("#rider.position", 240);
  EXPECT_NEAR(setDown[2].get<float>(), 12.02f, 1e-4f);
  EXPECT_EQ(r.At("#rider.position", 151), setDown);

  // The turntable turns its rider 0.6 degrees a step about the table's centre (8, y, 0), for 199
  // of the 200 steps (all but the first): 119.4 degrees, so the rider that started one unit
  // toward +x of the centre is at (8 + cos 119.4°, y, −sin 119.4°) = (7.509, y, −0.871).
  EXPECT_EQ(r.At("#spinnerRoot.parent", 2), "#turntable");
  const json spinner = r.At("#spinner.position", 240);
  EXPECT_NEAR(spinner[0].get<float>(), 7.5090f, 1e-3f);
  EXPECT_NEAR(spinner[2].get<float>(), -0.8712f, 1e-3f);
  EXPECT_NEAR(r.At("#spinner.rotation", 240)[1].get<float>(), 119.4f, 1e-2f);

  // The spikes: half way up the ease-in-out curve at half a second, fully out at one second.
  EXPECT_NEAR(r.At("#spikes/SkinnedMesh.blendShapes[0].weight", 31).get<float>(), 50.0f, 1e-2f);
  EXPECT_NEAR(r.At("#spikes/SkinnedMesh.blendShapes[0].weight", 61).get<float>(), 100.0f, 1e-2f);
}

}  // namespace
