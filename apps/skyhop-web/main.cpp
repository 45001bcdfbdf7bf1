// skyhop.js: the game in a browser page (web/index.html loads it). The page calls the exported
// functions below. SkyhopRead reads the game's state as skyhop-sim's watches do (the browser
// test reads what touches did through it); nothing on the page can write the game's state but
// the player's own input.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "apps/skyhop-web/WebGame.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Platform.h"
#include "engine/scene/ObjectPath.h"
#include "engine/ui/WidgetRect.h"

namespace {
// The page picks one of the shipped scenes by name (?scene=character, ?scene=walk: the template
// course walked by itself); anything else is the course.
constexpr const char* kCourseScene = "/assets/scenes/course.json";
constexpr const char* kCharacterScene = "/assets/scenes/character.json";
constexpr const char* kWalkScene = "/assets/scenes/walk.json";
constexpr const char* kSettings = "/assets/settings.json";

std::unique_ptr<web::WebGame> game;

// What the page shows instead of the loading bar (web/index.html sets these).
EM_JS(void, skyhop_started, (), { if (Module.skyhopStarted) Module.skyhopStarted(); });
// 1 for ?scene=character, 2 for ?scene=walk, 0 otherwise.
EM_JS(int, skyhop_page_scene_choice, (), {
  const scene = new URLSearchParams(location.search).get("scene");
  return scene === "character" ? 1 : scene === "walk" ? 2 : 0;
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

/// Where a widget ("#id", or an object's name for those made in code) is on the canvas, in canvas
/// pixels with y down, as JSON {"left", "top", "width", "height"} ({"error": ...} when it has no
/// place there). The text lives until the next call.
EMSCRIPTEN_KEEPALIVE const char* SkyhopWidgetRect(const char* which) {
  static std::string answer;
  const std::string_view name = which;
  sky::SceneObject* widget = !game ? nullptr
                             : name.starts_with('#') ? game->scene().FindById(name.substr(1))
                                                     : game->scene().Find(name);
  const sky::vec2 screen = sky::Screen::size();
  const std::optional<sky::vec4> rect = widget ? sky::ScreenRectOf(*widget, screen) : std::nullopt;
  if (!rect)
    answer = nlohmann::json{{"error", std::string(name) + " is no widget on the screen"}}.dump();
  else
    answer = nlohmann::json{{"left", rect->x}, {"top", screen.y - rect->y - rect->w}, {"width", rect->z}, {"height", rect->w}}.dump();
  return answer.c_str();
}

}  // extern "C"

int main() {
  game = std::make_unique<web::WebGame>();
  std::string error;
  const int choice = skyhop_page_scene_choice();
  const char* scene = choice == 1 ? kCharacterScene : choice == 2 ? kWalkScene : kCourseScene;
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
