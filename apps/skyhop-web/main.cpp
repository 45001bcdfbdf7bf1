// skyhop.js: the game in a browser page (web/index.html loads it). The page calls the exported
// functions below; tests read and drive the game through SkyhopRead, SkyhopWrite and SkyhopCall
// as skyhop-sim's watches and scripts do.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/skyhop-web/WebGame.h"
#include "engine/scene/ObjectPath.h"

namespace {
// The page picks one of the shipped scenes by name (?scene=character); anything else is the course.
constexpr const char* kCourseScene = "/assets/scenes/course.json";
constexpr const char* kCharacterScene = "/assets/scenes/character.json";
constexpr const char* kSettings = "/assets/settings.json";

std::unique_ptr<web::WebGame> game;

// What the page shows instead of the loading bar (web/index.html sets these).
EM_JS(void, skyhop_started, (), { if (Module.skyhopStarted) Module.skyhopStarted(); });
EM_JS(int, skyhop_page_wants_character_scene, (), {
  return new URLSearchParams(location.search).get("scene") === "character" ? 1 : 0;
});
EM_JS(void, skyhop_failed, (const char* reason), { if (Module.skyhopFailed) Module.skyhopFailed(UTF8ToString(reason)); });

void AnimationFrame() { game->OnAnimationFrame(emscripten_get_now() / 1000.0); }
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void SkyhopPageHidden() {
  if (game) game->OnPageHidden();
}

/// The value at a scene path as JSON ({"error": ...} when it cannot be read). The text lives
/// until the next call.
EMSCRIPTEN_KEEPALIVE const char* SkyhopRead(const char* path) {
  static std::string answer;
  nlohmann::json value;
  std::string error;
  if (!game) {
    answer = R"({"error":"the game has not started"})";
  } else if (sky::ReadPath(game->scene(), path, value, error)) {
    answer = nlohmann::json{{"value", value}, {"frame", game->frames()}}.dump();
  } else {
    answer = nlohmann::json{{"error", error}}.dump();
  }
  return answer.c_str();
}

/// Sets a scene path to a JSON value, as a simulator script's "set" does; empty, or the reason.
EMSCRIPTEN_KEEPALIVE const char* SkyhopWrite(const char* path, const char* json) {
  static std::string error;
  error.clear();
  const nlohmann::json value = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!game)
    error = "the game has not started";
  else if (value.is_discarded())
    error = "not JSON";
  else
    sky::WritePath(game->scene(), path, value, error);
  return error.c_str();
}

/// Runs "#id/Type.Operation" as a button does; empty, or the reason.
EMSCRIPTEN_KEEPALIVE const char* SkyhopCall(const char* binding) {
  static std::string error;
  error.clear();
  if (!game)
    error = "the game has not started";
  else
    sky::CallOperation(game->scene(), binding, error);
  return error.c_str();
}

}  // extern "C"

int main() {
  game = std::make_unique<web::WebGame>();
  std::string error;
  const char* scene = skyhop_page_wants_character_scene() ? kCharacterScene : kCourseScene;
  if (!game->Setup(scene, kSettings, error)) {
    std::fprintf(stderr, "skyhop: %s\n", error.c_str());
    skyhop_failed(error.c_str());
    return 2;
  }
  skyhop_started();
  // The browser calls the frame at each animation frame (none while the tab is hidden).
  emscripten_set_main_loop(AnimationFrame, 0, false);
  return 0;
}
