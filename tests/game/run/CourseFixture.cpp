/*
 * Builds a small run-and-jump course as scene JSON and drives it frame by frame for tests,
 * recording what the game does. CourseScene only produces data, so a test can edit the result
 * before handing it to LoadScene, which creates the preferences, analytics and leaderboard
 * services before the objects that use them. Traces, log lines and preference events all land in
 * one list, events_, in the order they happen, and Render turns that list into lines that Story
 * and Count compare. Saved values must be written with Preload after SetUp and before loading. The
 * fixture owns the services and the scene only borrows them, so TearDown drops the scene first.
 */
#include "tests/game/run/CourseFixture.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <variant>

#include "engine/core/SceneObject.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/scene/Trace.h"
#include "engine/ui/Widgets.h"
#include "game/RegisterGame.h"
#include "game/run/SkipLevelScriptBehaviour.h"
#include "sdk/analytics/TraceAnalyticsSink.h"
#include "sdk/leaderboard/FileLeaderboardBackend.h"

namespace skytest {

namespace {
// SpawnPosition, MarkerTop and the floors in CourseScene all step by this length, so they stay
// aligned when it changes.
constexpr float kLevelLength = 20.0f;  ///< units between two spawn points along z

json Ref(const std::string& id) { return "#" + id; }

// Id and name are the same string, so a test can look an object up either way.
json Obj(const std::string& id, json components = json::array(), json children = json::array()) {
  return {{"id", id}, {"name", id}, {"components", std::move(components)}, {"children", std::move(children)}};
}

json TextObj(const std::string& id, const std::string& text = "") {
  return Obj(id, json::array({{{"type", "Text"}, {"text", text}}}));
}

// The binding has the form "#object/Component.Method", for example "#game/GameManager.ResumeGame".
json ButtonObj(const std::string& id, const std::string& binding) {
  return Obj(id, json::array({{{"type", "Image"}}, {{"type", "Button"}, {"onClick", json::array({binding})}}}));
}

// Takes its object by value, so the caller's copy stays active; startPanel relies on this when it
// is pushed either way.
json Hidden(json o) {
  o["active"] = false;
  return o;
}
}  // namespace

// Spawn points lie 20 apart, except that the last one shares the floor of the level before it.
// With 6 levels, level 4 is at z = 80 and level 5 at 80 + 9 = 89, on the floor that ends at 91.5.
// A course of one level has no such floor to share, hence the test for two or more.
sky::vec3 SpawnPosition(int level, int levels) {
  if (level == levels - 1 && levels >= 2) return {0.0f, 0.0f, kLevelLength * static_cast<float>(levels - 2) + 9.0f};
  return {0.0f, 0.0f, kLevelLength * static_cast<float>(level)};
}

// Centre of the top face of the marker that ends level - 1, so levels count from 1 here: marker 1
// is at z = 12, marker 2 at 32. It must agree with the marker position set in CourseScene.
sky::vec3 MarkerTop(int level) { return {0.0f, 0.0f, kLevelLength * static_cast<float>(level - 1) + 12.0f}; }

// Objects refer to each other by "#id", including ones that are added further down, so an id
// renamed here must be renamed in each Ref, button binding and fixture method that uses it.
json CourseScene(const CourseOptions& o) {
  const int n = o.levels;
  json objects = json::array();

  // --- course -------------------------------------------------------------------------------
  json course = json::array();
  json spawnRefs = json::array();
  for (int k = 0; k < n; ++k) {
    const sky::vec3 s = SpawnPosition(k, n);
    json spawn = Obj("spawn" + std::to_string(k));
    spawn["position"] = {s.x, s.y, s.z};
    course.push_back(spawn);
    // Pushed in level order, so an index into Respawn's list is the level number.
    spawnRefs.push_back(Ref("spawn" + std::to_string(k)));
    if (k == n - 1 && n >= 2) break;  // the last spawn point stands on level N-2
    const float z = kLevelLength * static_cast<float>(k);
    // The slab is 1 thick and centred at y = -0.5, which puts its top at 0, the height of the
    // spawn points. Along z it runs from 3 before the spawn point to 11.5 after it: level 1 covers
    // 17 to 31.5.
    json floor = Obj("floor" + std::to_string(k), json::array({{{"type", "BoxCollider"}, {"size", {8, 1, 14.5}}}}));
    floor["position"] = {0, -0.5, z + 4.25};
    course.push_back(floor);
    if (k + 1 < n) {
      // Starts where the floor ends and is 1 long, from z + 11.5 to z + 12.5, with its top level
      // with the floor. The next floor begins at z + 17, leaving a gap of 4.5. Its number is that
      // of the level it leads to.
      json marker = Obj("marker" + std::to_string(k + 1),
                        json::array({{{"type", "BoxCollider"}, {"size", {8, 1, 1}}}, {{"type", "LevelEnd"}, {"level", k + 1}}}));
      marker["position"] = {0, -0.5, z + 12.0};
      marker["tag"] = "LevelEnd";
      course.push_back(marker);
    }
  }
  if (n >= 2) {
    // Fills x from 2.5 to 3.5 at z = 25, so a player of radius 0.4 running along x = 0 passes it;
    // a test has to steer into it. With three or more levels it stands on the floor of level 1.
    json hazard = Obj("hazard", json::array({{{"type", "BoxCollider"}, {"size", {1, 2, 1}}, {"isTrigger", true}}}));
    hazard["position"] = {3, 1, kLevelLength + 5};
    hazard["tag"] = "Enemy";
    course.push_back(hazard);
  }
  objects.push_back(Obj("course", json::array(), course));

  // --- services and run logic ---------------------------------------------------------------
  objects.push_back(Obj("clock", json::array({{{"type", "Timer"}, {"text", Ref("clockText")}}})));
  objects.push_back(Obj("ads", json::array({{{"type", "Ads"}}})));
  objects.push_back(Obj("analytics", json::array({{{"type", "FireBaseSetup"}}})));
  // Only the music loops; the other two entries give just a name and leave the remaining settings
  // to their defaults.
  objects.push_back(Obj("audio", json::array({{{"type", "AudioManager"},
                                               {"sounds", json::array({{{"name", "BackgroundMusic"}, {"loop", true}, {"volume", 0.5}},
                                                                       {{"name", "DeathSoundEffect"}},
                                                                       {{"name", "Jump"}}})}}})));
  objects.push_back(Obj("respawn", json::array({{{"type", "Respawn"}, {"transformSpawnPoints", spawnRefs}, {"ads", Ref("ads")}}})));
  // Added only on request, so an ordinary course has no component that carries a testing level.
  if (o.testingManager)
    objects.push_back(Obj("testing", json::array({{{"type", "TestingManager"}, {"playerLevelBehaviour", Ref("player")},
                                                   {"level", o.testingLevel}}})));
  objects.push_back(Obj("start", json::array({{{"type", "StartGameLogic"},
                                               {"timer", Ref("clock")},
                                               {"playerLevelBehaviour", Ref("player")},
                                               {"startGamePanel", Ref("startPanel")},
                                               {"levelPreviousGame", Ref("prevLevelText")},
                                               {"timePreviousGameText", Ref("prevTimeText")},
                                               {"skipLevelScriptBehaviour", Ref("skip")}}})));
  objects.push_back(Obj("game", json::array({{{"type", "GameManager"},
                                              {"panelRestartGame", {{"panel", Ref("pausePanel")},
                                                                    {"timer", Ref("clock")},
                                                                    {"playerLevelBehaviour", Ref("player")},
                                                                    {"skipLevelScriptBehaviour", Ref("skip")}}},
                                              {"settingsOn", Ref("settingsOn")},
                                              {"settingsOff", Ref("settingsOff")}}})));
  // The record line serves both as the object and as its text, so one id fills two fields.
  objects.push_back(Obj("finish", json::array({{{"type", "EndGameUI"},
                                                {"textCurrentTime", Ref("runTimeText")},
                                                {"timer", Ref("clock")},
                                                {"playerLevelBehaviour", Ref("player")},
                                                {"canvasEndGame", Ref("endCanvas")},
                                                {"previousRecordGameobject", Ref("recordLine")},
                                                {"previousRecordText", Ref("recordLine")},
                                                {"TopBanner", Ref("topBanner")},
                                                {"leaderboard", Ref("board")},
                                                {"playerInputPanel", Ref("namePanel")},
                                                {"playerName", Ref("nameInput")},
                                                {"AlertNameTakenObject", Ref("nameTaken")}}})));

  // --- the player ---------------------------------------------------------------------------
  json player = Obj("player", json::array({{{"type", "CapsuleController"}, {"center", {0, 0.9, 0}}, {"radius", 0.4}, {"height", 1.8}},
                                            {{"type", "PlayerLevelBehaviour"},
                                             {"endGameUI", Ref("finish")},
                                             {"testLevelPanel", Ref("levelText")},
                                             {"timer", Ref("clock")},
                                             {"respawn", Ref("respawn")},
                                             {"fireBaseSetup", Ref("analytics")}}}));
  player["tag"] = "Player";
  // The capsule is 1.8 high with its centre at 0.9, so its lowest point is the object's origin and
  // y = 0 puts it exactly on the floor.
  player["position"] = {0, 0, 0};
  objects.push_back(player);

  // --- user interface -----------------------------------------------------------------------
  json ui = json::array();
  ui.push_back(TextObj("levelText", "Level 0"));
  ui.push_back(TextObj("clockText", "0:00:00"));
  json startPanel = Obj("startPanel", json::array(),
                        json::array({TextObj("prevLevelText"), TextObj("prevTimeText"),
                                     ButtonObj("continueButton", "#start/StartGameLogic.LoadPreviousGame"),
                                     ButtonObj("againButton", "#start/StartGameLogic.LoadGameAgain")}));
  // Both forms contain the same children and bindings; only the active flag differs.
  ui.push_back(o.startPanelShown ? startPanel : Hidden(startPanel));
  ui.push_back(ButtonObj("pauseButton", "#game/GameManager.RestartGame"));
  ui.push_back(Hidden(Obj("pausePanel", json::array(),
                          json::array({ButtonObj("resumeButton", "#game/GameManager.ResumeGame"),
                                       ButtonObj("restartButton", "#game/GameManager.RestartGameConfirm")}))));
  ui.push_back(Obj("settingsOn"));
  ui.push_back(Hidden(Obj("settingsOff")));
  // One option sets three things that must agree: a fill above 0, say 0.5, shows the overlay at
  // that fill and loads the button as not interactable, while 0 hides the overlay and leaves the
  // button usable.
  json overlay = Obj("skipOverlay", json::array({{{"type", "Image"}, {"fillAmount", o.skipFill}, {"fillMethod", "radial"}}}));
  if (o.skipFill <= 0.0f) overlay["active"] = false;
  // The button, its image and the behaviour sit on one object, so skipLevelButton refers back to
  // the object itself, and both image fields name the overlay child.
  json skip = Obj("skip",
                  json::array({{{"type", "Image"}},
                               {{"type", "Button"}, {"interactable", o.skipFill <= 0.0f}, {"onClick", json::array({"#skip/SkipLevelScriptBehaviour.SkipLevel"})}},
                               {{"type", "SkipLevelScriptBehaviour"},
                                {"targetImage", Ref("skipOverlay")},
                                {"skipLevelImage", Ref("skipOverlay")},
                                {"skipLevelButton", Ref("skip")},
                                {"playerLevelBehaviour", Ref("player")}}}),
                  json::array({overlay}));
  ui.push_back(skip);
  ui.push_back(Hidden(Obj("namePanel", json::array(),
                          json::array({Obj("nameInput", json::array({{{"type", "InputField"}, {"placeholder", "Your name"}}})),
                                       ButtonObj("nameConfirm", "#finish/EndGameUI.SavePlayerName"),
                                       Hidden(TextObj("nameTaken", "This name is taken"))}))));
  ui.push_back(Obj("endCanvas", json::array(),
                   json::array({TextObj("runTimeText"), Obj("topBanner"), TextObj("recordLine"),
                                ButtonObj("resetButton", "#finish/EndGameUI.ResetLevel")})));

  json rows = json::array();
  // Parallel lists: index r in each belongs to row r, so they must grow together in the loop
  // below.
  json names = json::array(), times = json::array(), ranks = json::array(), backgrounds = json::array();
  for (int r = 0; r < o.rows; ++r) {
    const std::string i = std::to_string(r);
    // Rank texts count from 1 while ids count from 0: row0 shows rank 1. The background starts
    // with alpha 0, so a row is not highlighted at load.
    rows.push_back(Obj("row" + i, json::array(),
                       json::array({TextObj("name" + i), TextObj("time" + i), TextObj("rank" + i, std::to_string(r + 1)),
                                    Obj("bg" + i, json::array({{{"type", "Image"}, {"color", {1, 0.8, 0.2, 0}}}}))})));
    names.push_back(Ref("name" + i));
    times.push_back(Ref("time" + i));
    ranks.push_back(Ref("rank" + i));
    backgrounds.push_back(Ref("bg" + i));
  }
  // An extra text outside the rank list, which starts with the number of the last row: "3" for
  // three rows.
  rows.push_back(TextObj("rankLast", std::to_string(o.rows)));
  // Loads in its waiting state, with the data panel hidden and the loading panel shown. The
  // loading panel carries both the text and the animator that refers to it.
  json board = Obj("board",
                   json::array({{{"type", "Leaderboard"},
                                 {"names", names},
                                 {"time", times},
                                 {"rank", ranks},
                                 {"backgroundPlayer", backgrounds},
                                 {"leaderboardDataPanel", Ref("dataPanel")},
                                 {"leaderboardLoadPanel", Ref("loadPanel")},
                                 {"playerRankLast", Ref("rankLast")},
                                 {"PublicKey", kTestPublicKey}}}),
                   json::array({Hidden(Obj("dataPanel", json::array(), rows)),
                                Obj("loadPanel", json::array({{{"type", "Text"}, {"text", "Loading"}},
                                                              {{"type", "LoadingDotsAnimator"}, {"loadingText", Ref("loadPanel")}}}))}));
  ui.push_back(board);
  objects.push_back(Obj("ui", json::array({{{"type", "Canvas"}}}), ui));

  // Fixed steps of 0.02 s do not line up with the 1/60 s frames of Step: 6 frames make 0.1 s,
  // which is 5 fixed steps, so some frames run none.
  return {{"fixedDeltaTime", 0.02}, {"objects", objects}};
}

// --- fixture --------------------------------------------------------------------------------

void CourseTest::SetUp() {
  // The process id keeps parallel test processes apart and the counter keeps tests within one
  // process apart. The folder is still emptied first, since a process id can come round again.
  static std::atomic<int> counter{0};
  folder_ = std::filesystem::temp_directory_path() /
            ("skyhop-course-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  prefsPath_ = folder_ / "prefs.json";
  game::RegisterGameTypes();
  sky::RegisterPhysicsTypes();
  // A static flag outlives any scene, so a value left by an earlier test would carry over into
  // this one.
  game::SkipLevelScriptBehaviour::IsGameRunning = true;
  sky::Log::SetStderr(false);
  log_ = std::make_unique<sky::MemoryLog>();
  // Both sinks capture this fixture and append to the same list, which keeps the order between
  // kinds. They are process-wide, so TearDown has to remove them before the fixture goes away.
  sky::Trace::SetSink([this](const std::string& kind, const json& fields) { events_.emplace_back(kind, fields); });
  logSink_ = sky::Log::AddSink([this](sky::LogLevel level, std::string_view text) {
    events_.emplace_back("log", json{{"level", sky::ToString(level)}, {"text", std::string(text)}});
  });
}

void CourseTest::TearDown() {
  // The scene holds plain pointers to the leaderboard client and the preferences, so it goes
  // before them. The sinks come off after all of these, so whatever is traced or logged during
  // their destruction still has a live list to go to.
  scene_.reset();
  leaderboard_.reset();
  // Uninstalled before the client is freed, so the global pointer never refers to a destroyed
  // object.
  sky::sdk::Analytics::Install(nullptr);
  analytics_.reset();
  prefs_.reset();
  sky::Trace::SetSink(nullptr);
  sky::Log::RemoveSink(logSink_);
  log_.reset();
  sky::Log::SetStderr(true);
  // With an error code the removal does not throw, so a folder that cannot be deleted does not
  // fail the test.
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

// Writes through a store of its own, closed again on return, which lacks the observer that
// LoadScene sets.
void CourseTest::Preload(const std::vector<std::pair<std::string, json>>& values) {
  sky::PrefsStore store(prefsPath_);
  for (const auto& [key, value] : values) {
    // Integers are tested first because is_number holds for them too: 3 is stored as an int, 3.0
    // as a float. Anything that is not a number must be a string, as get throws on a bool or null.
    if (value.is_number_integer())
      store.SetInt(key, value.get<int>());
    else if (value.is_number())
      store.SetFloat(key, value.get<float>());
    else
      store.SetString(key, value.get<std::string>());
  }
  store.Flush();
}

// The options are used twice: for the layout of the scene, and in LoadScene for the leaderboard
// backend.
void CourseTest::Load(const CourseOptions& options) { LoadScene(CourseScene(options), options); }

void CourseTest::LoadScene(const json& sceneFile, const CourseOptions& options) {
  options_ = options;
  prefs_ = std::make_unique<sky::PrefsStore>(prefsPath_);
  // Set before the scene exists, so writes made while it loads are recorded as well.
  prefs_->SetObserver([this](const sky::PrefsEvent& e) {
    json j = {{"op", sky::ToString(e.op)}};
    // Only a Set with a value gets key and value fields, always as a pair; other operations are
    // recorded by name alone.
    if (e.op == sky::PrefsOp::Set && e.value) {
      j["key"] = e.key;
      // The visit keeps the stored type, so an int stays a JSON integer and a string stays a
      // string.
      std::visit([&j](const auto& v) { j["value"] = v; }, *e.value);
    }
    events_.emplace_back("prefs", j);
  });
  analytics_ = std::make_unique<sky::sdk::AnalyticsClient>();
  analytics_->AddSink(std::make_unique<sky::sdk::TraceAnalyticsSink>());
  sky::sdk::Analytics::Install(analytics_.get());

  scene_ = std::make_unique<sky::Scene>();
  scene_->SetService<sky::PrefsStore>(prefs_.get());
  std::unique_ptr<sky::sdk::LeaderboardBackend> backend;
  // A test can supply its own backend; otherwise a file backend is filled with the entries in
  // options.board.
  if (options.makeBackend)
    backend = options.makeBackend();
  else
    backend = std::make_unique<sky::sdk::FileLeaderboardBackend>(options.board);
  // Kept before ownership moves into the client, so tests can still reach the backend. It is valid
  // only as long as leaderboard_ lives.
  backend_ = backend.get();
  // Needs the main thread of the scene, which is why the scene is created first, yet the client
  // must be registered before the objects load.
  leaderboard_ = std::make_unique<sky::sdk::LeaderboardClient>(std::move(backend), scene_->mainThread());
  scene_->SetService<sky::sdk::LeaderboardClient>(leaderboard_.get());

  const sky::LoadResult loaded = sky::SceneLoader::LoadText(*scene_, sceneFile.dump(), "course");
  // A fatal assertion leaves only this function; the calling test carries on unless it checks for
  // the failure itself.
  ASSERT_TRUE(loaded.ok) << loaded.error;
}

void CourseTest::Step(int frames) {
  for (int i = 0; i < frames; ++i) scene_->Step(1.0f / 60.0f);
}

// Adding 0.5 rounds to the nearest frame instead of cutting off: 1.01 s is 60.6 frames and runs
// 61. Anything under half a frame runs none.
void CourseTest::RunSeconds(double seconds) {
  const int frames = static_cast<int>(seconds * 60.0 + 0.5);
  Step(frames);
}

// Throws on an unknown id, so a mistyped name fails with its own message instead of a null
// dereference.
sky::SceneObject& CourseTest::Object(const std::string& id) {
  sky::SceneObject* o = scene_->FindById(id);
  if (!o) throw std::runtime_error("no object #" + id);
  return *o;
}

json CourseTest::Read(const std::string& path) {
  json out;
  std::string error;
  if (!sky::ReadPath(*scene_, path, out, error)) throw std::runtime_error(path + ": " + error);
  return out;
}

// Calls the button component directly, without a pointer position or a hit test.
void CourseTest::Click(const std::string& id) { Get<sky::Button>(id).Click(); }

// Writes the transform with the capsule switched off, instead of calling Move, so the player is
// placed rather than carried through whatever lies between.
void CourseTest::Teleport(sky::vec3 position) {
  auto& capsule = Get<sky::CapsuleController>("player");
  capsule.SetEnabled(false);
  Object("player").transform().SetPosition(position);
  capsule.SetEnabled(true);
}

void CourseTest::MovePlayer(sky::vec3 displacement) { Get<sky::CapsuleController>("player").Move(displacement); }

sky::vec3 CourseTest::PlayerPosition() { return Object("player").transform().position(); }

// Starts 0.2 above the marker and moves down 0.5, so the sweep is 0.3 longer than the gap and
// meets the top face. The contact has to come from Move; the teleport alone would leave the player
// hovering. Valid from level 1 to the last level.
void CourseTest::TouchMarker(int level) {
  Teleport(MarkerTop(level) + sky::vec3(0.0f, 0.2f, 0.0f));
  MovePlayer({0.0f, -0.5f, 0.0f});
}

// Keeps x and z and puts the player far below the slabs, whose undersides are at y = -1. A single
// frame of about 0.0167 s could pass without a fixed step, hence two.
void CourseTest::Fall() {
  const sky::vec3 p = PlayerPosition();
  Teleport({p.x, -10.5f, p.z});
  Step(2);  // 1/30 s: at least one fixed step of 0.02 s
}

game::PlayerLevelBehaviour& CourseTest::Player() { return Get<game::PlayerLevelBehaviour>("player"); }

// Opens a fresh store on the file, so it sees what has been flushed and not what the running game
// still holds in memory. An absent key gives nullopt, which keeps it distinct from a stored 0.
std::optional<int> CourseTest::DiskInt(const std::string& key) const {
  sky::PrefsStore disk(prefsPath_);
  if (!disk.HasKey(key)) return std::nullopt;
  return disk.GetInt(key, -12345);
}

std::optional<float> CourseTest::DiskFloat(const std::string& key) const {
  sky::PrefsStore disk(prefsPath_);
  if (!disk.HasKey(key)) return std::nullopt;
  return disk.GetFloat(key, -12345.0f);
}

std::optional<std::string> CourseTest::DiskString(const std::string& key) const {
  sky::PrefsStore disk(prefsPath_);
  if (!disk.HasKey(key)) return std::nullopt;
  return disk.GetString(key, "<absent>");
}

// Starts at index from and keeps only the listed kinds; an empty list keeps all. A leaderboard
// event with op "ghost" and status "sent" becomes "leaderboard ghost sent".
std::vector<std::string> CourseTest::Render(size_t from, const std::vector<std::string>& kinds) const {
  std::vector<std::string> out;
  for (size_t i = from; i < events_.size(); ++i) {
    const auto& [kind, f] = events_[i];
    if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
    std::string line = kind;
    // A missing field yields an empty string but its separating space stays, so such a line can
    // end in a space, which matters when whole lines are compared. Strings come without quotes,
    // other values as JSON.
    const auto str = [&f](const char* k) -> std::string {
      if (!f.contains(k)) return "";
      return f[k].is_string() ? f[k].get<std::string>() : f[k].dump();
    };
    if (kind == "analytics") {
      line += " " + str("event");
      // Parameters appear in alphabetical order of their keys, not in the order they were sent,
      // and string values keep their JSON quotes.
      if (f.contains("params"))
        for (auto it = f["params"].begin(); it != f["params"].end(); ++it) line += " " + it.key() + "=" + it.value().dump();
    } else if (kind == "prefs") {
      line += " " + str("op");
      // Reading value without a check relies on the observer in LoadScene, which records it
      // together with key.
      if (f.contains("key")) line += " " + str("key") + "=" + f["value"].dump();
    } else if (kind == "sound") {
      line += " " + str("op") + " " + str("name");
    } else if (kind == "ads") {
      line += " " + str("op") + " " + str("format");
    } else if (kind == "leaderboard") {
      line += " " + str("op") + " " + str("status");
      if (str("op") == "upload") line += " " + str("name") + " " + str("score");
      if (f.contains("count")) line += " " + str("count");
    } else if (kind == "log") {
      line += " " + str("level") + ": " + str("text");
    } else {
      // Kinds without a format of their own show all their fields as JSON.
      line += " " + f.dump();
    }
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> CourseTest::Story(const std::vector<std::string>& kinds) const { return Render(0, kinds); }

// Covers only events from index mark_ on; reading the story does not move the mark.
std::vector<std::string> CourseTest::StorySinceMark(const std::vector<std::string>& kinds) const {
  return Render(mark_, kinds);
}

// Counts over the whole test, ignoring the mark, and a line must match in full, not in part.
int CourseTest::Count(const std::string& line) const {
  const auto all = Story();
  return static_cast<int>(std::count(all.begin(), all.end(), line));
}

}  // namespace skytest
