// libFuzzer target over scene files: any text goes through the real loader with every engine
// and game type registered. A file that loads runs a few frames with a store in a temporary
// folder and no network, as a scene does in the game. Beyond "no crash, no hang, no sanitizer
// report": a file that fails leaves nothing of it in the scene, and its reason is one line that
// names the file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/scene/SceneLoader.h"
#include "game/RegisterGame.h"
#include "sdk/ads/NetworkReachability.h"

namespace {

constexpr const char* kName = "fuzz.json";
constexpr int kFrames = 3;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

struct Fixture {
  Fixture() {
    sky::Log::SetStderr(false);
    game::RegisterGameTypes();
    sky::RegisterPhysicsTypes();
    std::string pattern = (std::filesystem::temp_directory_path() / "skyhop-fuzz-scene-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr);
    folder = pattern;
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fixture& fixture = TheFixture();
  const std::string text(reinterpret_cast<const char*>(data), size);
  sky::PrefsStore prefs(fixture.folder / "prefs.json");
  {
    sky::Scene scene;
    scene.SetService<sky::PrefsStore>(&prefs);
    auto* network = scene.AddService(std::make_unique<sky::sdk::NetworkReachability>());
    network->Set(sky::sdk::NetworkReachability::Status::NotReachable);
    const sky::LoadResult loaded = sky::SceneLoader::LoadText(scene, text, kName);
    if (!loaded) {
      Require(scene.objectCount() == 0);
      Require(loaded.error.rfind(std::string(kName) + ": ", 0) == 0);
      Require(loaded.error.find('\n') == std::string::npos);  // the simulator's one-line reason
    } else {
      for (int i = 0; i < kFrames; ++i) scene.Step(1.0f / 60.0f);
    }
  }
  prefs.DeleteAll();
  prefs.Flush();
  return 0;
}
