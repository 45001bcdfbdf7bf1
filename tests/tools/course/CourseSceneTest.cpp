// assets/scenes/course.json as the game loads it: the file is what tools/course/make_course.py
// writes, it loads without a warning, every spawn point stands on solid ground, nothing catches
// a runner that leaves the road before it falls past -10, and everything solid is drawn with a
// mesh and a material the renderer knows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/anim/HumanoidSkins.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/ObjectPath.h"
#include "engine/scene/SceneLoader.h"
#include "game/run/Respawn.h"
#include "tests/sdk/TempFolder.h"

namespace skytest {
namespace {

using nlohmann::json;

const std::string kSource = SKYHOP_SOURCE_DIR;
const std::string kScene = kSource + "/assets/scenes/course.json";
constexpr float kFallHeight = -10.0f;
constexpr std::uint32_t kGroundLayers = 0b11;  ///< "Default" and "Ground", the course's first two layers

/// The course loaded into a simulator, with the log lines its first frames wrote.
class CourseScene : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::SimOptions options;
    options.scene = kScene;
    options.offline = true;
    simulator_ = std::make_unique<sim::Simulator>(options);
    sink_ = sky::Log::AddSink([this](sky::LogLevel level, std::string_view text) {
      if (level != sky::LogLevel::Info) complaints_.emplace_back(text);
    });
    std::string error;
    ASSERT_TRUE(simulator_->Setup(error)) << error;
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(simulator_->StepFrame(error)) << error;
  }
  void TearDown() override {
    simulator_.reset();
    sky::Log::RemoveSink(sink_);
  }
  sky::Scene& scene() { return simulator_->scene(); }
  sky::PhysicsWorld& physics() { return sky::PhysicsWorld::Of(scene()); }

  std::unique_ptr<sim::Simulator> simulator_;
  std::vector<std::string> complaints_;
  int sink_ = 0;
};

TEST(CourseFile, IsWhatTheGeneratorWrites) {
  const std::string command = "python3 '" + kSource + "/tools/course/make_course.py' --check";
  EXPECT_EQ(std::system(command.c_str()), 0) << "run python3 tools/course/make_course.py, then the bot (README)";
}

TEST_F(CourseScene, LoadsWithoutAWarningAndHasTwelveLevelsAndAFinish) {
  EXPECT_TRUE(complaints_.empty()) << complaints_.front();
  auto* respawn = scene().FindById("respawn")->GetComponent<game::Respawn>();
  ASSERT_NE(respawn, nullptr);
  // N spawn points: levels 0 to N-2 are played, the pad of level N-1 ends the course.
  EXPECT_GE(respawn->GetSpawnPointsAmount(), 13);
}

TEST_F(CourseScene, EverySpawnPointStandsAboveSolidGround) {
  auto* respawn = scene().FindById("respawn")->GetComponent<game::Respawn>();
  ASSERT_NE(respawn, nullptr);
  int n = 0;
  for (const auto& point : respawn->transformSpawnPoints) {
    ASSERT_TRUE(point) << "spawn point " << n;
    const sky::vec3 p = point->position();
    sky::RayHit hit;
    // A respawn puts the runner 2.5 above the point: the ground must be right under it.
    ASSERT_TRUE(physics().Raycast(p + sky::vec3(0, 2.5f, 0), {0, -1, 0}, 3.0f, kGroundLayers,
                                  sky::QueryTriggers::Ignore, hit))
        << "spawn point " << n << " at " << p.x << ", " << p.y << ", " << p.z << " has nothing under it";
    EXPECT_NEAR(hit.point.y, p.y, 0.05f) << "spawn point " << n << " stands on the ground's top";
    // Room to stand: nothing solid in the runner's height above the point.
    EXPECT_FALSE(physics().CheckSphere(p + sky::vec3(0, 1.0f, 0), 0.35f, kGroundLayers, sky::QueryTriggers::Ignore))
        << "spawn point " << n;
    ++n;
  }
}

TEST_F(CourseScene, BesideTheRoadARunnerFallsPastMinusTenAndNothingWaitsBelow) {
  float endZ = 0.0f;
  for (const auto& point : scene().FindById("respawn")->GetComponent<game::Respawn>()->transformSpawnPoints)
    endZ = std::max(endZ, point->position().z);
  int onCourse = 0;
  for (float z = -10.0f; z <= endZ + 10.0f; z += 1.0f) {
    for (float x = -16.0f; x <= 16.0f; x += 1.0f) {
      sky::RayHit hit;
      const bool solid =
          physics().Raycast({x, 60.0f, z}, {0, -1, 0}, 200.0f, kGroundLayers, sky::QueryTriggers::Ignore, hit);
      if (std::abs(x) >= 12.0f) {
        EXPECT_FALSE(solid) << "something solid at x " << x << ", z " << z << ", y " << hit.point.y;
      } else if (solid) {
        ++onCourse;
        // The course's surfaces all lie high above the fall height: nothing catches a fall.
        EXPECT_GT(hit.point.y, kFallHeight + 4.0f) << "a surface near the fall height at x " << x << ", z " << z;
      }
    }
  }
  EXPECT_GT(onCourse, 200);
}

// The screens as a player meets them: a saved run offered on the start panel and continued,
// the pause panel with its settings, skins and coins, the skip's cool-down, the name
// panel, the end screen, and the board's loading dots while no board has come (offline).
TEST(CourseScreens, AreWiredAsThePlayerUsesThem) {
  sky::sdk::test::TempFolder folder;
  sim::SimOptions options;
  options.scene = kScene;
  options.offline = true;
  options.prefs = folder / "prefs.json";
  sky::sdk::test::WriteFile(options.prefs, R"({"version": 1, "entries": {
      "FirstGame": {"type": "int", "value": 1}, "LevelPreviousGame": {"type": "int", "value": 5},
      "TimePreviousGame": {"type": "float", "value": 125.5}}})");
  sim::Simulator simulator(options);
  std::string error;
  ASSERT_TRUE(simulator.Setup(error)) << error;
  auto step = [&](int frames = 1) {
    for (int i = 0; i < frames; ++i) ASSERT_TRUE(simulator.StepFrame(error)) << error;
  };
  auto click = [&](const std::string& id) {
    sim::ScriptEvent e;
    e.kind = sim::ScriptEvent::Kind::Click;
    e.target = "#" + id;
    ASSERT_TRUE(simulator.ApplyEvent(e, error)) << error;
    step();
  };
  auto read = [&](const std::string& path) {
    json v;
    EXPECT_TRUE(sky::ReadPath(simulator.scene(), path, v, error)) << path << ": " << error;
    return v;
  };
  step(2);

  EXPECT_EQ(read("#startPanel.active"), true);
  EXPECT_EQ(read("#prevLevelText/Text.text"), "Levels Completed: 5");
  EXPECT_EQ(read("#prevTimeText/Text.text"), "Previous Time: 0:02:05");
  click("continueButton");
  EXPECT_EQ(read("#startPanel.active"), false);
  EXPECT_EQ(read("#player/PlayerLevelBehaviour.levelPlayer"), 5);
  const json spawn = read("#spawn5.position");
  EXPECT_NEAR(read("#player.position")[2].get<double>(), spawn[2].get<double>(), 0.3);

  click("pauseButton");
  EXPECT_EQ(read("#pausePanel.active"), true);
  EXPECT_EQ(read("#settingsOff.active"), true);
  EXPECT_EQ(read("#settingsOn.active"), false);
  EXPECT_EQ(read("#clock/Timer.isGameEnd"), true);
  click("skinNext");
  EXPECT_EQ(read("#preview1.active"), true);
  EXPECT_EQ(read("#preview0.active"), false);
  EXPECT_EQ(read("#player/SkinnedMesh.mesh"), "robot");
  click("coinButton");
  EXPECT_EQ(read("#moneyText/Text.text"), "10");
  // The ghost switch names its choice; offline there is no world record to race, so it goes
  // from the own ghost to none and back.
  EXPECT_EQ(read("#ghostButton/Text.text"), "Ghost: mine");
  click("ghostButton");
  EXPECT_EQ(read("#ghostButton/Text.text"), "Ghost: off");
  EXPECT_EQ(read("#ghost/GhostRunner.ghostChoice"), "Off");
  click("ghostButton");
  EXPECT_EQ(read("#ghost/GhostRunner.ghostChoice"), "Mine");
  click("resumeButton");
  EXPECT_EQ(read("#pausePanel.active"), false);
  EXPECT_EQ(read("#clock/Timer.isGameEnd"), false);

  // A continued run starts the skip's cool-down: the overlay is up and the button does nothing.
  EXPECT_EQ(read("#skipOverlay.active"), true);
  EXPECT_EQ(read("#skip/Button.interactable"), false);
  EXPECT_GT(read("#skipOverlay/Image.fillAmount").get<double>(), 0.9);
  click("skip");
  EXPECT_EQ(read("#player/PlayerLevelBehaviour.levelPlayer"), 5);

  std::string why;
  ASSERT_TRUE(sky::CallOperation(simulator.scene(), "#finish/EndGameUI.ShowPlayerInputPanel", why)) << why;
  step();
  EXPECT_EQ(read("#namePanel.active"), true);
  ASSERT_TRUE(sky::WritePath(simulator.scene(), "#nameInput/InputField.text", "screen-tester", why)) << why;
  click("nameConfirm");
  EXPECT_EQ(read("#namePanel.active"), false);
  EXPECT_EQ(read("#endCanvas.active"), true);
  EXPECT_EQ(read("#runTimeText/Text.text").get<std::string>().rfind("Current Time ", 0), 0u);
  EXPECT_EQ(read("#topBanner.active"), true);
  // Offline: no board comes, the loading text animates its dots.
  EXPECT_EQ(read("#loadPanel.active"), true);
  std::set<std::string> loading;
  for (int i = 0; i < 120; ++i) {
    step();
    loading.insert(read("#loadPanel/Text.text").get<std::string>());
  }
  EXPECT_GE(loading.size(), 2u);
}

// The file itself: every solid object is drawn (a mesh on it or on a child), every mesh is one the
// renderer knows (a drawn figure's, one of the rig's skins) and every material is in the scene's table.
void CheckDrawn(const json& object, const json& materials, const std::string& where, std::vector<std::string>& faults) {
  static const std::set<std::string> meshes = {"box", "cube", "sphere", "capsule", "cylinder", "cone",
                                               "torus", "ramp", "plane"};
  bool solid = false, drawnHere = false, figure = false;
  for (const json& c : object.value("components", json::array())) figure = figure || c["type"] == "ProceduralCharacter";
  for (const json& c : object.value("components", json::array())) {
    const std::string type = c["type"];
    if (type == "BoxCollider" && !c.value("isTrigger", false)) solid = true;
    if (type == "MeshRenderer" || type == "SkinnedMesh") {
      drawnHere = true;
      const std::string mesh = c.value("mesh", "");
      // A figure's mesh names its skin; a skin the selector hands to a figure is a SkinnedMesh too.
      const bool skin = type == "SkinnedMesh" && sky::FindHumanoidSkin(mesh);
      if (figure ? !skin : !(meshes.count(mesh) || skin)) faults.push_back(where + ": unknown mesh " + mesh);
      if (!materials.contains(c.value("material", "")))
        faults.push_back(where + ": unknown material " + c.value("material", ""));
    }
  }
  bool drawnBelow = false;
  for (const json& child : object.value("children", json::array()))
    for (const json& c : child.value("components", json::array()))
      drawnBelow = drawnBelow || c["type"] == "MeshRenderer";
  if (solid && !drawnHere && !drawnBelow) faults.push_back(where + ": solid but not drawn");
  for (const json& child : object.value("children", json::array()))
    CheckDrawn(child, materials, where + "/" + child.value("id", "?"), faults);
}

TEST(CourseFile, EverySolidThingIsDrawnWithAKnownMeshAndANamedMaterial) {
  std::string text, error;
  json root;
  ASSERT_TRUE(sky::ReadFileCapped(kScene, 8u << 20, text, error) && sky::ParseJsonText(text, root, error)) << error;
  const json& materials = root["materials"];
  std::vector<std::string> faults;
  for (const json& o : root["objects"]) CheckDrawn(o, materials, o.value("id", "?"), faults);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
  // Hazards glow.
  EXPECT_GT(materials["hazard"].value("emissive", 0.0), 0.5);
}

}  // namespace
}  // namespace skytest
